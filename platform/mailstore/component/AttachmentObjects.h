#pragma once

#include <quillo/component.h>

#include <memory>

namespace quillo::mailstore {

class Entry;

// DavidAttachmentList, in the order of the attachment files' numbers.
class AttachmentListObject : public component::Implementation {
public:
    explicit AttachmentListObject(std::shared_ptr<Entry> entry);
};

// DavidAttachment: its own file name, and "name (size Bytes)" for logs.
class AttachmentObject : public component::Implementation {
public:
    AttachmentObject(std::shared_ptr<Entry> entry, std::size_t index);
};

} // namespace quillo::mailstore
