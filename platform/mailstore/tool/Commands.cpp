#include "Commands.h"

#include "EntryKind.h"
#include "FileIo.h"
#include "MailMessage.h"
#include "Maildir.h"
#include "Store.h"
#include "StoreError.h"

#include <dlfcn.h>
#include <quillo/component.h>

namespace quillo::mailstore {
namespace {

void RequireStore(const Store& store) {
    if (!store.exists())
        throw StoreError("There is no mail store at '" + store.root().string() +
                         "' (make one with: mailstore init)");
}

fs::path ExistingArchive(const Store& store, const std::string& name) {
    RequireStore(store);
    if (!store.archiveExists(name))
        throw StoreError("There is no archive '" + name + "' in the mail store at '" + store.root().string() +
                         "'");
    return store.archiveFolder(name);
}

// Runs the library's own registration, as any installer of a component library does.
void RegisterComponent(const fs::path& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw StoreError(std::string("Cannot load the store's component library: ") + dlerror());
    const auto registerServer = reinterpret_cast<qc_register_server_fn>(dlsym(handle, "DllRegisterServer"));
    const int32_t result = registerServer ? registerServer() : QC_E_UNKNOWN_MEMBER;
    const std::string reason = registerServer ? qc_registration_error() : "DllRegisterServer is missing";
    dlclose(handle);
    if (result != 0)
        throw StoreError("Cannot register '" + library.string() + "': " + reason);
}

// One line per entry, whatever the subject holds.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

} // namespace

void InitStore(const Store& store, const fs::path& componentLibrary) {
    store.init();
    RegisterComponent(componentLibrary);
}

void MakeArchive(const Store& store, const std::string& name) {
    RequireStore(store);
    store.createArchive(name);
}

void DeliverFiles(const Store& store, const std::string& archive, int kind,
                  const std::vector<fs::path>& files) {
    const fs::path folder = ExistingArchive(store, archive);
    const std::string nameFields = KindField(kind);
    for (const fs::path& file : files) // every file is checked before the first is delivered
        OpenForReading(file);
    for (const fs::path& file : files)
        maildir::Deliver(folder, maildir::Subdir::New, nameFields, maildir::FileCopier(file),
                         maildir::Durability::Now);
}

void ListArchives(const Store& store, std::ostream& out) {
    RequireStore(store);
    for (const std::string& name : store.archives())
        out << name << '\n';
}

void ListEntries(const Store& store, const std::string& archive, std::ostream& out) {
    for (const fs::path& file : maildir::ListMessages(ExistingArchive(store, archive))) {
        const MailMessage message = MailMessage::FromFile(file);
        out << KindOfFile(file.filename().string()) << '\t' << OneLine(message.subject()) << '\t';
        const char* separator = "";
        for (const auto& attachment : message.attachments()) {
            out << separator << attachment.name;
            separator = "; ";
        }
        out << '\n';
    }
}

} // namespace quillo::mailstore
