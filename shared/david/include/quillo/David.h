#pragma once

// The David objects as both programs call them: typed members over late-bound calls by name.
// The objects come from whatever the component runtime registered under DvISEApi::ProgId, so a
// test can register a fake under the same name. Every failure throws DavidError, which carries
// the component's error number and description.

#include <quillo/component.h>

#include <cstdint>
#include <string>

namespace quillo::david {

using DavidError = quillo::component::ComponentError;
using quillo::component::Date;
using quillo::component::Value;

// Field ids, fixed by David.
// Attachment n lies at the field's value + ".$" + n in two upper-case hex digits; the files exist
// while the entry (or an object taken from it) is held, until it moves or the connection logs off.
inline constexpr std::int32_t FieldFileBase = static_cast<std::int32_t>(0x8000803Au);
inline constexpr std::int32_t FieldSender = static_cast<std::int32_t>(0x80008039u);
inline constexpr std::int32_t FieldSentTime = static_cast<std::int32_t>(0x80007007u);
inline constexpr std::int32_t FieldHtmlBody = static_cast<std::int32_t>(0xC0008000u);
inline constexpr std::int32_t FieldTextBody = static_cast<std::int32_t>(0xC000801Cu);
inline constexpr std::int32_t FieldLogMark = static_cast<std::int32_t>(0x8000304Cu);
// The store's lasting name of a mail, which no two mails share; reading it stores a saved entry.
inline constexpr std::int32_t FieldMailIdentity = static_cast<std::int32_t>(0x8000F001u);

inline constexpr std::int32_t EntrySelector = 0x301FF; // every entry of an archive
inline constexpr std::int32_t MailKind = 2;

// Common to every wrapper: the object reference it calls.
class DavidObject {
public:
    DavidObject() = default;
    explicit DavidObject(quillo::component::Object object) : object_(std::move(object)) {}
    const quillo::component::Object& object() const { return object_; }
    explicit operator bool() const { return static_cast<bool>(object_); }

protected:
    quillo::component::Object object_;
};

class DavidField : public DavidObject {
public:
    using DavidObject::DavidObject;
    Value GetValue() const;
    void SetValue(const Value& value) const;
};

class DavidFieldList : public DavidObject {
public:
    using DavidObject::DavidObject;
    DavidField Item(std::int32_t fieldId) const;
};

class DavidAttachment : public DavidObject {
public:
    using DavidObject::DavidObject;
    std::string AttachmentName() const;
    std::string AttachmentText() const;
};

class DavidAttachmentList : public DavidObject {
public:
    using DavidObject::DavidObject;
    std::int32_t Count() const;
    DavidAttachment Item(std::int32_t index) const; // from 0
};

class DavidArchive;

class DavidEntry : public DavidObject {
public:
    using DavidObject::DavidObject;
    std::int32_t Kind() const;
    std::string Subject() const;
    void SetSubject(const std::string& subject) const;
    void SetContent(const std::string& content) const;
    DavidFieldList Fields() const;
    DavidAttachmentList EntryAttachments() const;
    void Save() const;
    void MoveTo(const DavidArchive& target, bool flag = true) const;
};

class DavidEntryList : public DavidObject {
public:
    using DavidObject::DavidObject;
    std::int32_t Count() const;
    DavidEntry Item(std::int32_t index) const; // from 0
};

class DavidArchive : public DavidObject {
public:
    using DavidObject::DavidObject;
    std::string ArchiveId() const;
    std::string ArchiveName() const;
    // nameAndFolder: name "{" folder name "}"
    DavidArchive NewSubArchive(const std::string& nameAndFolder) const;
    void CompleteCreation() const;
    DavidEntryList GetEntries(std::int32_t selector = EntrySelector) const;
    DavidEntry NewEntry(std::int32_t kind = MailKind) const;
};

class DavidConnection : public DavidObject {
public:
    using DavidObject::DavidObject;
    std::string ArchiveRootPath() const;
    DavidArchive OpenArchive(const std::string& name) const; // "name" or "name/sub"
    DavidArchive OpenArchiveByPath(const std::string& folderPath) const;
    void Logoff() const;
};

class DvISEApi : public DavidObject {
public:
    static constexpr const char* ProgId = "DVOBJAPILib.DvISEApi";

    using DavidObject::DavidObject;
    // A new root object, created by ProgId through the component runtime.
    static DvISEApi Create();

    std::int32_t ServerMajorVersion() const;
    std::int32_t ServerMinorVersion() const;
    std::string ServerVersionText() const;
    void SetPreLogonOption(std::int32_t option) const;
    // Five empty texts and "AUTH": the logon of the user who runs the program.
    DavidConnection Logon() const;
};

} // namespace quillo::david
