/*
 * Turns typed calls into late-bound ones: a method hands its member name as text to the component
 * object and converts the result to text, a number or another wrapper. The way in is Create, then
 * Logon, then an archive, its entry list, an entry and that entry's fields or attachments. Names
 * are resolved when a call runs, so a misspelt one still compiles and fails at run time.
 */
#include "quillo/David.h"

namespace quillo::david {

Value DavidField::GetValue() const {
    return object_.get("Value");
}

// Const although it writes: the change happens in the component's object, while the wrapper's
// reference stays the same. The other setters work alike.
void DavidField::SetValue(const Value& value) const {
    object_.put("Value", value);
}

DavidField DavidFieldList::Item(std::int32_t fieldId) const {
    return DavidField(object_.call("Item", fieldId).toObject());
}

std::string DavidAttachment::AttachmentName() const {
    return object_.get("AttachmentName").toText();
}

std::string DavidAttachment::AttachmentText() const {
    return object_.get("AttachmentText").toText();
}

// Asks the component anew on each call; nothing is cached in the wrapper.
std::int32_t DavidAttachmentList::Count() const {
    return object_.get("Count").toInt32();
}

DavidAttachment DavidAttachmentList::Item(std::int32_t index) const {
    return DavidAttachment(object_.call("Item", index).toObject());
}

std::int32_t DavidEntry::Kind() const {
    return object_.get("Kind").toInt32();
}

std::string DavidEntry::Subject() const {
    return object_.get("Subject").toText();
}

void DavidEntry::SetSubject(const std::string& subject) const {
    object_.put("Subject", subject);
}

void DavidEntry::SetContent(const std::string& content) const {
    object_.put("Content", content);
}

DavidFieldList DavidEntry::Fields() const {
    return DavidFieldList(object_.get("Fields").toObject());
}

DavidAttachmentList DavidEntry::EntryAttachments() const {
    return DavidAttachmentList(object_.get("EntryAttachments").toObject());
}

// The setters and Save are separate calls, so a caller that changes an entry has to call Save
// itself.
void DavidEntry::Save() const {
    object_.call("Save");
}

void DavidEntry::MoveTo(const DavidArchive& target, bool flag) const {
    // Passes the bare component reference, as the component knows nothing of the wrapper classes.
    object_.call("MoveTo", target.object(), flag);
}

std::int32_t DavidEntryList::Count() const {
    return object_.get("Count").toInt32();
}

DavidEntry DavidEntryList::Item(std::int32_t index) const {
    return DavidEntry(object_.call("Item", index).toObject());
}

std::string DavidArchive::ArchiveId() const {
    return object_.get("ArchiveId").toText();
}

std::string DavidArchive::ArchiveName() const {
    return object_.get("ArchiveName").toText();
}

// The returned archive is not finished yet: its ArchiveId stays empty until CompleteCreation is
// called on it.
DavidArchive DavidArchive::NewSubArchive(const std::string& nameAndFolder) const {
    return DavidArchive(object_.call("NewSubArchive", nameAndFolder).toObject());
}

void DavidArchive::CompleteCreation() const {
    object_.call("CompleteCreation");
}

DavidEntryList DavidArchive::GetEntries(std::int32_t selector) const {
    return DavidEntryList(object_.call("GetEntries", selector).toObject());
}

DavidEntry DavidArchive::NewEntry(std::int32_t kind) const {
    return DavidEntry(object_.call("NewEntry", kind).toObject());
}

std::string DavidConnection::ArchiveRootPath() const {
    return object_.get("ArchiveRootPath").toText();
}

DavidArchive DavidConnection::OpenArchive(const std::string& name) const {
    return DavidArchive(object_.call("OpenArchive", name).toObject());
}

DavidArchive DavidConnection::OpenArchiveByPath(const std::string& folderPath) const {
    return DavidArchive(object_.call("OpenArchiveByPath", folderPath).toObject());
}

// No wrapper calls this from a destructor, so a caller that wants the logoff at a certain point
// has to ask for it.
void DavidConnection::Logoff() const {
    object_.call("Logoff");
}

DvISEApi DvISEApi::Create() {
    // The lookup by name happens here, so whatever is registered under ProgId at this moment is
    // what the caller gets.
    return DvISEApi(quillo::component::createObject(ProgId));
}

std::int32_t DvISEApi::ServerMajorVersion() const {
    return object_.get("ServerMajorVersion").toInt32();
}

std::int32_t DvISEApi::ServerMinorVersion() const {
    return object_.get("ServerMinorVersion").toInt32();
}

std::string DvISEApi::ServerVersionText() const {
    return object_.get("ServerVersionText").toText();
}

void DvISEApi::SetPreLogonOption(std::int32_t option) const {
    // Set on the root object, so it has to come before Logon to have a say in it.
    object_.put("PreLogonOption", option);
}

DavidConnection DvISEApi::Logon() const {
    return DavidConnection(object_.call("Logon", "", "", "", "", "", "AUTH").toObject());
}

} // namespace quillo::david
