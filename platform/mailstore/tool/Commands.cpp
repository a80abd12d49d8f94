/*
 * Carries out the mailstore commands on one Store. Init creates the store and registers its
 * component library, signing in first where OAuth settings call for it; the other commands do
 * their work through a backend from OpenBackend. Listing and moving share EntryId: the id that
 * ListEntries prints is the one MoveEntries matches, so both must derive it the same way. Failures
 * leave as StoreError, and archive names, subjects and attachment names pass through
 * EscapeOutsideText before they are printed.
 */
#include "Commands.h"

#include "InitRollback.h"
#include "MailMessage.h"
#include "MailboxNames.h"
#include "OAuthAccount.h"
#include "OpenBackend.h"
#include "StoreError.h"
#include "quillo/OutsideText.h"

#include <dlfcn.h>
#include <quillo/component.h>
#include <set>

namespace quillo::mailstore {
namespace {

// Runs the library's own registration, as any installer of a component library does.
void RegisterComponent(const fs::path& library) {
    // RTLD_NOW resolves the library's symbols here, so an unresolved function fails this load with
    // a reason instead of breaking a later call; RTLD_LOCAL keeps its symbols away from libraries
    // loaded afterwards.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw StoreError(std::string("Cannot load the store's component library: ") + dlerror());
    const auto registerServer = reinterpret_cast<qc_register_server_fn>(dlsym(handle, "DllRegisterServer"));
    const int32_t result = registerServer ? registerServer() : QC_E_UNKNOWN_MEMBER;
    // Copied into a string before dlclose, because text owned by the library may be gone once it
    // is unloaded.
    const std::string reason = registerServer ? qc_registration_error() : "DllRegisterServer is missing";
    dlclose(handle);
    if (result != 0)
        throw StoreError("Cannot register '" + library.string() + "': " + reason);
}

// One line per entry, whatever the subject holds.
std::string OneLine(std::string text) {
    // Tabs separate the columns ListEntries prints and a newline ends an entry, so either one
    // inside a subject would break the layout.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// Short and stable while the mail stays where it is: a Maildir file's unique part, or an IMAP UID.
std::string EntryId(const MessageRef& ref) {
    const std::string& location = ref.location;
    const auto slash = location.rfind('/');
    // Without a slash the id is what follows the first colon: "7:42" gives "42". With no colon,
    // npos + 1 wraps to 0 and the whole location is the id.
    if (slash == std::string::npos)
        return location.substr(location.find(':') + 1);
    const std::string name = location.substr(slash + 1);
    // Cuts a Maildir name at its first comma or colon, so that flag changes, which rename the
    // file's tail, keep the id: "cur/17.M5.host,S=90:2,S" gives "17.M5.host".
    return name.substr(0, name.find_first_of(",:"));
}

void SaveRefreshToken(const oauth::RefreshTokenFile& file, const std::string& token, std::ostream& out) {
    file.save(token);
    out << "Signed in; the refresh token is kept in " << file.path().string() << std::endl;
}

} // namespace

void InitStore(const Store& store, const std::optional<ImapSettings>& imap, const fs::path& componentLibrary,
               int pasteFd, std::ostream& out) {
    // Must come before anything is created, since it records what already exists; an exception
    // from any later step then undoes the new parts.
    InitRollback made(store.root());
    if (imap && imap->oauth) {
        store.requireInitAllowed(imap); // before a sign-in could replace another account's token
        const oauth::RefreshTokenFile tokenFile(store.refreshTokenFile());
        std::error_code error;
        // An existing store that still has its token file skips the sign-in, so running init again
        // asks nothing. A missing store signs in even if a token file lies in the folder.
        if (!store.exists() || !fs::exists(tokenFile.path(), error)) {
            const std::string refreshToken = oauth::SignInInteractively(*imap, pasteFd, out);
            // The token file lives in the store folder, which CreateStore has not made yet at this
            // point. Waiting until the sign-in has succeeded means a refused one creates no
            // folder.
            if (fs::create_directories(store.root(), error); error)
                ThrowSystemError("Cannot create the store folder", store.root().string(), error.value());
            SaveRefreshToken(tokenFile, refreshToken, out);
        }
    }
    CreateStore(store, imap);
    RegisterComponent(componentLibrary);
    // Stays the last step: a failed registration also has to roll the new store back.
    made.keep();
}

void Login(const Store& store, int pasteFd, std::ostream& out) {
    store.requireExisting();
    const StoreSettings settings = store.settings();
    if (!settings.imap || !settings.imap->oauth)
        throw StoreError("The mail store at '" + store.root().string() +
                         "' does not sign in with OAuth; `mailstore login` is for stores made with --oauth");
    // The new token replaces the stored one before the backend is opened, so the logon below is
    // made with it. If that logon fails, the new token stays saved.
    SaveRefreshToken(oauth::RefreshTokenFile(store.refreshTokenFile()),
                     oauth::SignInInteractively(*settings.imap, pasteFd, out), out);
    OpenBackend(store)->logoff();
}

void MakeArchive(const Store& store, const std::string& name) {
    OpenBackend(store)->createArchive(name);
}

void DeliverFiles(const Store& store, const std::string& archive, int kind,
                  const std::vector<fs::path>& files) {
    OpenBackend(store)->deliver(archive, kind, files);
}

void ListArchives(const Store& store, std::ostream& out) {
    for (const std::string& name : OpenBackend(store)->archives())
        out << EscapeOutsideText(name) << '\n'; // a server may send ESC, NUL or LF in a name
}

void ListEntries(const Store& store, const std::string& archive, bool withIds, std::ostream& out) {
    const auto backend = OpenBackend(store);
    for (const MessageRef& ref : backend->entries(archive)) {
        const MailMessage message = backend->load(ref);
        if (withIds)
            out << EntryId(ref) << '\t';
        out << ref.kind << '\t' << EscapeOutsideText(OneLine(message.subject())) << '\t';
        // Empty before the first name and "; " from then on, so a mail without attachments ends in
        // an empty last column.
        const char* separator = "";
        for (const auto& attachment : message.attachments()) {
            out << separator << EscapeOutsideText(attachment.name);
            separator = "; ";
        }
        out << '\n';
    }
}

void MoveEntries(const Store& store, const std::string& source, const std::string& target, bool all,
                 const std::vector<std::string>& ids, std::ostream& out) {
    const auto backend = OpenBackend(store);
    // Both archives are checked before any mail is touched, so a mistyped target cannot stop the
    // command halfway.
    for (const std::string* archive : {&source, &target})
        if (!backend->archiveExists(*archive))
            throw StoreError("There is no archive '" + EscapeOutsideText(*archive) + "' in the store");
    std::vector<MessageRef> chosen;
    // A set, so an id given twice counts once. Each match erases its id, and what remains after
    // the loop was not found. With `all` the ids are not consulted.
    std::set<std::string> missing(ids.begin(), ids.end());
    for (MessageRef& ref : backend->entries(source))
        if (all || missing.erase(EntryId(ref)) > 0)
            chosen.push_back(std::move(ref));
    if (!missing.empty())
        throw StoreError("No mail '" + *missing.begin() + "' in '" + EscapeOutsideText(source) +
                         "' (its ids: mailstore ls --ids " + EscapeOutsideText(source) +
                         "); nothing was moved");
    // Moving starts only after the whole source has been read and the ids matched. A failure in
    // this loop leaves the mails before it already moved.
    for (MessageRef& ref : chosen)
        backend->move(ref, target);
    backend->logoff();
    out << chosen.size() << (chosen.size() == 1 ? " mail" : " mails") << " moved from "
        << EscapeOutsideText(source) << " to " << EscapeOutsideText(target) << std::endl;
}

} // namespace quillo::mailstore
