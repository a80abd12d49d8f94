#pragma once

#include "Backend.h"
#include "MoveRecord.h"

namespace quillo::mailstore {

// Archives as Maildir++ folders below the store's root (see ArchiveNames.h); a message is a file,
// its location the file's path. Saves and moves are flushed to disk together at logoff(). A move
// gives the mail a new unique name part, so its identity ends with the hand-over that moved it; a
// move across file systems (a copy, then the original removed) is recorded and, when cut short,
// finished at the next listing of its archive.
class MaildirBackend : public Backend {
public:
    // Makes the root mailbox; an existing one is kept.
    static void Create(const fs::path& root);
    // Throws when the root holds no Maildir++ tree.
    explicit MaildirBackend(fs::path root);

    void checkName(std::string_view archive) const override;
    std::string archiveId(std::string_view archive) override;
    void createArchive(std::string_view archive) override;
    std::string archiveAtPath(std::string_view folderPath) override;
    std::vector<std::string> archives() override;

    std::vector<MessageRef> entries(std::string_view archive) override;
    MailMessage load(const MessageRef& message) override;
    std::string identity(const MessageRef& message) const override;
    void checkKind(int kind) const override;
    MessageRef save(std::string_view archive, int kind, std::string_view bytes) override;
    void replace(MessageRef& message, std::string_view bytes) override;
    void move(MessageRef& message, std::string_view targetArchive) override;
    void deliver(std::string_view archive, int kind, const std::vector<fs::path>& files) override;

    void logoff() override;

private:
    fs::path folder(std::string_view archive) const;
    fs::path existingFolder(std::string_view archive) const;

    fs::path root_;
    MoveRecord moves_;
};

} // namespace quillo::mailstore
