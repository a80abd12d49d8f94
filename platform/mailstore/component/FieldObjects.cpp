/*
 * Gives access to an entry's data by numeric field id. Item turns the caller's number into an id
 * and refuses unknown ones, so a FieldObject is made just for ids that Read can answer. The field
 * stores no value: reading and writing go to the shared Entry each time.
 */
#include "FieldObjects.h"

#include "DateValue.h"
#include "Entry.h"

#include <cmath>
#include <cstdio>

namespace quillo::mailstore {
namespace {

// The ids have the top bit set, so they need the unsigned 32-bit base type. A new field needs a
// case both in Read and in FieldListObject's Item.
enum FieldId : uint32_t {
    FieldFileBase = 0x8000803A,
    FieldSender = 0x80008039,
    FieldSentTime = 0x80007007,
    FieldHtmlBody = 0xC0008000,
    FieldTextBody = 0xC000801C,
    FieldLogMark = 0x8000304C,
    FieldMailIdentity = 0x8000F001,
};

std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

// Callers pass the ids as signed 32-bit numbers, as unsigned numbers, or as doubles.
uint32_t FieldIdOf(const component::Args& args) {
    // The id 0x8000803A may arrive as 2147516474 or as -2147450822. The range spans both forms,
    // and the negated test also refuses NaN, for which each comparison is false.
    const double value = std::nearbyint(args.real(0));
    if (!(value >= INT32_MIN && value <= UINT32_MAX))
        throw component::ComponentError(QC_E_OVERFLOW, "Item: " + args.text(0) + " is no field id");
    // The step through int64_t makes negative numbers wrap to the unsigned id; converting a
    // negative double straight to uint32_t is undefined.
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

component::Value Read(Entry& entry, uint32_t id) {
    switch (id) {
    case FieldFileBase:
        return entry.fileBase().string();
    case FieldSender:
        return entry.sender();
    case FieldSentTime: {
        const auto sent = entry.sentTime();
        // A mail without a sent time gives an empty value, not an error or a made-up date.
        return sent ? component::Value(component::Date{DaysFromUnix(*sent)}) : component::Value();
    }
    case FieldHtmlBody:
        return entry.htmlBody();
    case FieldTextBody:
        return entry.textBody();
    case FieldLogMark:
        return static_cast<int32_t>(entry.logMark());
    case FieldMailIdentity:
        return entry.identity();
    default:
        throw component::ComponentError(QC_E_BAD_INDEX, "The entry has no field " + Hex(id));
    }
}

} // namespace

FieldListObject::FieldListObject(std::shared_ptr<Entry> entry) {
    method("Item", [entry](component::Args& args) {
        args.expect(1);
        const uint32_t id = FieldIdOf(args);
        // Checking here reports an unknown id at the lookup instead of at the first read of Value.
        switch (id) {
        case FieldFileBase:
        case FieldSender:
        case FieldSentTime:
        case FieldHtmlBody:
        case FieldTextBody:
        case FieldLogMark:
        case FieldMailIdentity:
            return component::make<FieldObject>(entry, id);
        default:
            throw component::ComponentError(QC_E_BAD_INDEX, "The entry has no field " + Hex(id));
        }
    });
}

FieldObject::FieldObject(std::shared_ptr<Entry> entry, uint32_t id) {
    property(
        "Value", [entry, id] { return Read(*entry, id); },
        [entry, id](const component::Value& value) {
            if (id != FieldLogMark)
                throw component::ComponentError(QC_E_READ_ONLY,
                                                "The field " + Hex(id) + " cannot be written");
            entry->setLogMark(value.toInt32());
        });
}

} // namespace quillo::mailstore
