#include "ArchiveObject.h"

#include "ArchiveNames.h"
#include "Entry.h"
#include "EntryObjects.h"
#include "Maildir.h"
#include "Session.h"
#include "StoreError.h"

namespace quillo::mailstore {
namespace {

// "Erledigt{Erledigt}": the display name before the brace. The folder name inside the braces
// is not needed, as the Maildir++ folder follows from the display name.
std::string SubArchiveFromNameAndFolder(const std::string& nameAndFolder) {
    const auto open = nameAndFolder.find('{');
    if (open == std::string::npos)
        return nameAndFolder;
    if (nameAndFolder.back() != '}' || nameAndFolder.find('{', open + 1) != std::string::npos)
        throw StoreError("NewSubArchive: '" + nameAndFolder + "' is not of the form name{folder}");
    return nameAndFolder.substr(0, open);
}

} // namespace

ArchiveObject::ArchiveObject(std::shared_ptr<Session> session, std::string name)
    : session_(std::move(session)), name_(std::move(name)) {
    FolderForArchive(name_); // refuses names that cannot be stored before anything else happens
    property("ArchiveName", [this] { return name_; });
    property("ArchiveId", [this] {
        return session_->store().archiveExists(name_) ? FolderForArchive(name_) : std::string{};
    });
    method("NewSubArchive", [this](component::Args& args) {
        args.expect(1);
        return component::make<ArchiveObject>(
            session_, SubArchiveName(name_, SubArchiveFromNameAndFolder(args.text(0))));
    });
    method("CompleteCreation", [this] { session_->store().createArchive(name_); });
    method("GetEntries", [this](component::Args& args) {
        args.expect(0, 1); // every selector lists every entry
        return component::make<EntryListObject>(session_, maildir::ListMessages(folder()));
    });
    method("NewEntry", [this](component::Args& args) {
        args.expect(0, 1);
        const int32_t kind = args.count() ? args.int32(0) : 2;
        return component::make<EntryObject>(std::make_shared<Entry>(session_, folder(), kind));
    });
}

const ArchiveObject* ArchiveObject::From(const component::Object& object) {
    const qc_object* raw = object.raw();
    if (!raw || raw->vtable != &component::detail::implementationVtable)
        return nullptr;
    return dynamic_cast<const ArchiveObject*>(static_cast<const component::Implementation*>(raw));
}

std::filesystem::path ArchiveObject::folder() const {
    if (!session_->store().archiveExists(name_))
        throw StoreError("The archive '" + name_ + "' does not exist");
    return session_->store().archiveFolder(name_);
}

} // namespace quillo::mailstore
