#pragma once

#include <quillo/component.h>

#include <memory>

namespace quillo::mailstore {

class Entry;

// DavidFieldList: Item(field id) gives the field.
class FieldListObject : public component::Implementation {
public:
    explicit FieldListObject(std::shared_ptr<Entry> entry);
};

// DavidField: Value by field id; only the log mark can be written.
class FieldObject : public component::Implementation {
public:
    FieldObject(std::shared_ptr<Entry> entry, uint32_t id);
};

} // namespace quillo::mailstore
