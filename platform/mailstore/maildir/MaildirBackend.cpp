/*
 * Maps archive names to Maildir++ folders below one root and turns the store's operations into
 * calls of the maildir primitives. A message is passed around as a MessageRef whose location is
 * the path of its file, so move() rewrites the reference it was given. Saves, replacements and
 * plain renames stay unflushed until logoff(), while deliver() has its mails on disk when it
 * returns. A move that must copy is entered in moves_ before the copy and taken out afterwards;
 * entries() finishes moves still entered there before it lists the archive.
 */
#include "MaildirBackend.h"

#include "ArchiveNames.h"
#include "EntryKind.h"
#include "FileIo.h"
#include "Maildir.h"
#include "StoreError.h"
#include "StoreLocation.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {

void MaildirBackend::Create(const fs::path& root) {
    maildir::Create(root, false);
}

// moves_ is built from root_, so root_ has to stay declared before it in the class: members are
// initialised in that order, not in the order written here.
MaildirBackend::MaildirBackend(fs::path root) : root_(std::move(root)), moves_(root_) {
    if (!maildir::IsMaildir(root_))
        throw StoreMissing(NoStoreLine(root_));
}

fs::path MaildirBackend::folder(std::string_view archive) const {
    return root_ / FolderForArchive(archive);
}

fs::path MaildirBackend::existingFolder(std::string_view archive) const {
    const fs::path dir = folder(archive);
    if (!maildir::IsMaildir(dir))
        throw StoreError("There is no archive '" + std::string(archive) + "' in the mail store at '" +
                         root_.string() + "'");
    return dir;
}

// The folder name is dropped; the call is made for the check of the name that comes with it.
void MaildirBackend::checkName(std::string_view archive) const {
    FolderForArchive(archive);
}

// The id is the folder's name below the root. An archive that does not exist gives an empty string
// here, where existingFolder() throws.
std::string MaildirBackend::archiveId(std::string_view archive) {
    const std::string name = FolderForArchive(archive);
    return maildir::IsMaildir(root_ / name) ? name : std::string();
}

void MaildirBackend::createArchive(std::string_view archive) {
    const fs::path target = folder(archive); // validates the whole name first
    // Parents are made before their children: for "a/b/c" the loop makes "a" and "a/b", and the
    // last call makes the whole name.
    for (std::size_t slash = archive.find('/'); slash != std::string_view::npos;
         slash = archive.find('/', slash + 1))
        maildir::Create(folder(archive.substr(0, slash)), true);
    maildir::Create(target, true);
}

std::string MaildirBackend::archiveAtPath(std::string_view folderPath) {
    std::string name = ArchiveAtFolderPath(root_, folderPath);
    if (!maildir::IsMaildir(folder(name)))
        throw StoreError("'" + std::string(folderPath) + "' is not an archive of the store '" +
                         root_.string() + "'");
    return name;
}

std::vector<std::string> MaildirBackend::archives() {
    std::vector<std::string> names;
    std::error_code error;
    // Opening and advancing both report through `error`, which ends the loop; the check after it
    // then throws, so a listing cut short is not taken for a complete one.
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        if (auto name = ArchiveForFolder(it->path().filename().string());
            name && maildir::IsMaildir(it->path()))
            names.push_back(std::move(*name));
    if (error)
        ThrowSystemError("Cannot list the archives of", root_.string(), error.value());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<MessageRef> MaildirBackend::entries(std::string_view archive) {
    const fs::path dir = existingFolder(archive);
    // Cut moves are finished before the folder is read, or a mail whose copy already lies in the
    // target would be listed here as well. A record ends only after FinishMove returned; if that
    // throws, the record is still there for the next listing.
    for (const MoveRecord::Move& cut : moves_.unfinished(archive)) {
        maildir::FinishMove(cut.location, cut.target);
        moves_.end(cut);
    }
    std::vector<MessageRef> refs;
    for (const fs::path& file : maildir::ListMessages(dir))
        refs.push_back({std::string(archive), file.string(), KindOfFile(file.filename().string())});
    return refs;
}

MailMessage MaildirBackend::load(const MessageRef& message) {
    return MailMessage::FromFile(message.location);
}

// The unique part of the file name: a change of flags keeps it, a move does not.
std::string MaildirBackend::identity(const MessageRef& message) const {
    const std::string name = fs::path(message.location).filename().string();
    // The name "17.a,K=7:2,S" gives "maildir:17.a,K=7": the flags go, the kind field stays.
    // Without a colon find() returns npos and the whole name is kept.
    return "maildir:" + name.substr(0, name.find(':'));
}

void MaildirBackend::checkKind(int kind) const {
    KindField(kind);
}

// The kind travels in the file name, from which entries() reads it back with KindOfFile.
MessageRef MaildirBackend::save(std::string_view archive, int kind, std::string_view bytes) {
    const fs::path file = maildir::Deliver(existingFolder(archive), maildir::Subdir::Cur, KindField(kind),
                                           maildir::TextWriter(bytes), maildir::Durability::Later);
    return {std::string(archive), file.string(), kind};
}

void MaildirBackend::replace(MessageRef& message, std::string_view bytes) {
    maildir::Replace(message.location, maildir::TextWriter(bytes), maildir::Durability::Later);
}

void MaildirBackend::move(MessageRef& message, std::string_view targetArchive) {
    const fs::path target = folder(targetArchive);
    if (!maildir::IsMaildir(target))
        throw StoreError("The target archive folder '" + target.string() + "' does not exist");
    const fs::path moved = maildir::MovedName(message.location, target);
    const MoveRecord::Move record{message.archive, message.location, moved.string()};
    // Set only once begin() has returned, so end() is not called for a record that was never made.
    // A rename within one file system does not run the callback and needs no record.
    bool recorded = false;
    try {
        maildir::Move(message.location, moved, [&] {
            moves_.begin(record);
            recorded = true;
        });
    } catch (const StoreError&) {
        if (recorded) // a failed move leaves the mail where it was: nothing to finish
            moves_.end(record);
        throw;
    }
    if (recorded)
        moves_.end(record);
    // Reached only after a successful move; after a failure the caller's reference still names the
    // file at its old place.
    message.location = moved.string();
    message.archive = targetArchive;
}

void MaildirBackend::deliver(std::string_view archive, int kind, const std::vector<fs::path>& files) {
    const fs::path dir = existingFolder(archive);
    const std::string nameFields = KindField(kind);
    for (const fs::path& file : files) // every file is checked before the first is delivered
        OpenForReading(file);
    // Root delivering into another user's store (an MTA, an administrator) writes files of the
    // store's owner: a root-owned file with mode 0600 would stop every later pass at that mail.
    struct stat folder {};
    if (stat(dir.c_str(), &folder) != 0)
        ThrowSystemError("Cannot read the owner of", dir.string(), errno);
    const bool giveAway = geteuid() == 0 && folder.st_uid != 0;
    for (const fs::path& file : files)
        maildir::Deliver(
            dir, maildir::Subdir::New, nameFields,
            [&, copy = maildir::MailCopier(file)](int fd) {
                // The owner is changed inside the writer, before Deliver renames the file out of
                // tmp/, so a reader does not meet the mail in new/ while it still belongs to root.
                copy(fd);
                if (giveAway && fchown(fd, folder.st_uid, folder.st_gid) != 0)
                    ThrowSystemError("Cannot hand the delivered mail to the store's owner in", dir.string(),
                                     errno);
            },
            maildir::Durability::Now);
}

void MaildirBackend::logoff() {
    const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // One call flushes the whole file system that holds the root, and with it the changes made
        // with Durability::Later and the moves done by rename.
        syncfs(fd);
        close(fd);
    }
}

} // namespace quillo::mailstore
