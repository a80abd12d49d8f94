/*
 * Lets callers walk a fixed list of messages and read, change, save or move each one. The list
 * turns a message reference into an Entry on demand, and EntryObject forwards to that Entry, which
 * the field and attachment objects made from it share. A change made through one of these objects
 * is therefore seen through the others.
 */
#include "EntryObjects.h"

#include "ArchiveObject.h"
#include "AttachmentObjects.h"
#include "Entry.h"
#include "FieldObjects.h"
#include "ItemIndex.h"
#include "Session.h"

namespace quillo::mailstore {
// entries_ takes its size from messages_, not from the moved-from parameter, which relies on
// messages_ being declared before entries_ in the class.
EntryListObject::EntryListObject(std::shared_ptr<Session> session, std::vector<MessageRef> messages)
    : session_(std::move(session)), messages_(std::move(messages)), entries_(messages_.size()) {
    property("Count", [this] { return static_cast<int32_t>(messages_.size()); });
    method("Item", [this](component::Args& args) {
        const std::size_t index = ItemIndex(args, messages_.size());
        // The weak pointer lets the list find an entry that a caller still holds without keeping
        // every opened mail in memory. Once the last holder is gone, lock() gives null and the
        // entry is built again from its reference.
        std::shared_ptr<Entry> entry = entries_[index].lock();
        if (!entry) {
            entry = std::make_shared<Entry>(session_, messages_[index]);
            entries_[index] = entry;
        }
        return component::make<EntryObject>(entry);
    });
}

EntryObject::EntryObject(std::shared_ptr<Entry> entry) {
    property("Kind", [entry] { return static_cast<int32_t>(entry->kind()); });
    property(
        "Subject", [entry] { return entry->subject(); },
        [entry](const component::Value& value) { entry->setSubject(value.toText()); });
    property(
        "Content", [entry] { return entry->content(); },
        [entry](const component::Value& value) { entry->setContent(value.toText()); });
    property("Fields", [entry] { return component::make<FieldListObject>(entry); });
    property("EntryAttachments", [entry] { return component::make<AttachmentListObject>(entry); });
    method("Save", [entry](component::Args& args) {
        args.expect(0, 2); // the two optional arguments change nothing here
        entry->save();
    });
    method("MoveTo", [entry](component::Args& args) {
        args.expect(1, 2); // the flag is accepted; every move takes the entry out of its archive
        const ArchiveObject* target = ArchiveObject::From(args.object(0));
        // From gives null for a foreign object as well as for another class of this library, such
        // as an entry, so both end in a type mismatch.
        if (!target)
            throw component::ComponentError(QC_E_TYPE_MISMATCH,
                                            "MoveTo: the target is no archive of this mail store");
        entry->moveTo(target->name());
    });
}

} // namespace quillo::mailstore
