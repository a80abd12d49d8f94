/*
 * Presents an entry's attachments as a counted list and as single items. The objects share
 * ownership of the Entry and ask it again on each read, so they stay usable after the caller has
 * let go of the entry object.
 */
#include "AttachmentObjects.h"

#include "Entry.h"
#include "ItemIndex.h"

namespace quillo::mailstore {

AttachmentListObject::AttachmentListObject(std::shared_ptr<Entry> entry) {
    property("Count", [entry] { return static_cast<int32_t>(entry->attachments().size()); });
    method("Item", [entry](component::Args& args) {
        return component::make<AttachmentObject>(entry, ItemIndex(args, entry->attachments().size()));
    });
}

AttachmentObject::AttachmentObject(std::shared_ptr<Entry> entry, std::size_t index) {
    property("AttachmentName", [entry, index] { return entry->attachments().at(index).name; });
    property("AttachmentText", [entry, index] {
        const MailMessage::Attachment& attachment = entry->attachments().at(index);
        // For a.pdf of 1200 bytes with signature S the result is "a.pdf (1200 Bytes), S"; without
        // a signature the comma goes too.
        const std::string text =
            attachment.name + " (" + std::to_string(entry->attachmentSize(index)) + " Bytes)";
        return attachment.signature.empty() ? text : text + ", " + attachment.signature;
    });
}

} // namespace quillo::mailstore
