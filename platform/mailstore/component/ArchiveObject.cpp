/*
 * Gives component callers one archive by name: its id, its sub-archives, its entries and new mail
 * in it. An object holds just the name and the shared session and asks the backend when called, so
 * it can stand for an archive that does not exist yet. NewSubArchive makes such an object and
 * creates nothing in the store; CompleteCreation does that, and NewEntry refuses until the archive
 * exists.
 */
#include "ArchiveObject.h"

#include "Entry.h"
#include "EntryObjects.h"
#include "Session.h"
#include "StoreError.h"

namespace quillo::mailstore {
namespace {

// "Erledigt{Erledigt}": the display name before the brace. The folder name inside the braces
// is not needed, as the backend names its archives after the display name.
std::string SubArchiveFromNameAndFolder(const std::string& nameAndFolder) {
    const auto open = nameAndFolder.find('{');
    if (open == std::string::npos)
        return nameAndFolder;
    // The text holds a '{', so it is not empty and back() is valid. In "Erledigt{Erledigt}" the
    // brace is at 8, so the first eight characters are returned; "a{b" and "a{b}{c}" are refused.
    if (nameAndFolder.back() != '}' || nameAndFolder.find('{', open + 1) != std::string::npos)
        throw StoreError("NewSubArchive: '" + nameAndFolder + "' is not of the form name{folder}");
    return nameAndFolder.substr(0, open);
}

} // namespace

ArchiveObject::ArchiveObject(std::shared_ptr<Session> session, std::string name)
    : session_(std::move(session)), name_(std::move(name)) {
    session_->backend().checkName(name_); // refuses names that cannot be stored before anything else
    property("ArchiveName", [this] { return name_; });
    property("ArchiveId", [this] { return session_->backend().archiveId(name_); });
    method("NewSubArchive", [this](component::Args& args) {
        args.expect(1);
        return component::make<ArchiveObject>(session_,
                                              name_ + "/" + SubArchiveFromNameAndFolder(args.text(0)));
    });
    method("CompleteCreation", [this] { session_->backend().createArchive(name_); });
    method("GetEntries", [this](component::Args& args) {
        args.expect(0, 1); // every selector lists every entry
        return component::make<EntryListObject>(session_, session_->backend().entries(name_));
    });
    method("NewEntry", [this](component::Args& args) {
        args.expect(0, 1);
        const int32_t kind = args.count() ? args.int32(0) : MailKind;
        if (!session_->backend().archiveExists(name_))
            throw StoreError("The archive '" + name_ + "' does not exist");
        return component::make<EntryObject>(std::make_shared<Entry>(session_, name_, kind));
    });
}

const ArchiveObject* ArchiveObject::From(const component::Object& object) {
    const qc_object* raw = object.raw();
    // The vtable address shows that the object is one of this library's implementations; without
    // this test the static_cast below could misread a foreign object. The dynamic_cast then gives
    // null for the library's other classes.
    if (!raw || raw->vtable != &component::detail::implementationVtable)
        return nullptr;
    return dynamic_cast<const ArchiveObject*>(static_cast<const component::Implementation*>(raw));
}

} // namespace quillo::mailstore
