#pragma once

#include "MailMessage.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mailstore {

constexpr int MailKind = 2;

// Where one message lies in its backend: a message file, or a UID in a mailbox.
struct MessageRef {
    std::string archive;  // display name
    std::string location; // the backend's own address of the message
    int kind = MailKind;
};

// What holds the archives and their messages. Everything above it (entries, fields, attachment
// files, the component objects) is the same whichever backend the store's settings name.
// Every failure throws StoreError naming what failed and where.
class Backend {
public:
    virtual ~Backend() = default;

    // Refuses a display name the backend cannot hold, before anything is done with it.
    virtual void checkName(std::string_view archive) const = 0;
    // The backend's own name of an existing archive, empty when it does not exist.
    virtual std::string archiveId(std::string_view archive) = 0;
    bool archiveExists(std::string_view archive) { return !archiveId(archive).empty(); }
    // Makes the archive and any missing parents; an existing one is kept.
    virtual void createArchive(std::string_view archive) = 0;
    // The display name of an archive given by a local folder path.
    virtual std::string archiveAtPath(std::string_view folderPath) = 0;
    virtual std::vector<std::string> archives() = 0;

    // The messages of an archive at this moment, in delivery order.
    virtual std::vector<MessageRef> entries(std::string_view archive) = 0;
    virtual MailMessage load(const MessageRef& message) = 0;
    // Names the message within the store for as long as it stays where it is, across restarts; two
    // messages never share it, however equal their bytes. Its store's scope goes before it
    // (MailIdentity.h).
    virtual std::string identity(const MessageRef& message) const = 0;
    // Refuses a kind the backend cannot keep.
    virtual void checkKind(int kind) const = 0;
    // A message as a client saves it (seen as an entry of `kind`).
    virtual MessageRef save(std::string_view archive, int kind, std::string_view bytes) = 0;
    // Puts `bytes` in place of the message; readers never see it twice or not at all.
    virtual void replace(MessageRef& message, std::string_view bytes) = 0;
    // Into the target archive, keeping the message's flags; it is never lost or doubled. A backend
    // may return before the move is confirmed: then `message` names the mail again only after
    // settle(), and a refusal is raised there (or at logoff()), leaving the mail where it was.
    virtual void move(MessageRef& message, std::string_view targetArchive) = 0;
    // Waits for the confirmation of the message's move, if one is on its way.
    virtual void settle(MessageRef& message) { (void)message; }
    // Delivers mail files as a mail transfer agent does, each safely stored before the call returns;
    // both backends keep a mail's lines with LF ends, whatever the file had.
    virtual void deliver(std::string_view archive, int kind,
                         const std::vector<std::filesystem::path>& files) = 0;

    // Makes every change so far durable and ends the session.
    virtual void logoff() = 0;
};

} // namespace quillo::mailstore
