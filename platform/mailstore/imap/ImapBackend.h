#pragma once

#include "Backend.h"
#include "ImapConnection.h"
#include "MoveRecord.h"
#include "Store.h"

#include <map>
#include <optional>

namespace quillo::mailstore {

// Archives as the mailboxes of one IMAP account; a message's location is "<UIDVALIDITY>:<UID>",
// so a mailbox that was made anew between listing and use is noticed instead of touching
// another mail. Every entry is a mail (kind 2). Messages travel with CR LF line ends and are
// read with LF ones, as a Maildir file holds them, so both backends parse the same bytes.
// Each archive the store makes also gets its local folder under the root (see ArchiveNames.h),
// empty, by which a program given a folder path opens it. The mailbox list is read once per logon
// and kept current with the mailboxes the store makes; a mail is read, logged and moved without
// selecting another mailbox in between. Mails are mostly read in the order listed, so once one is
// read the next is asked for ahead, to arrive while the caller works on this one. Every move is
// recorded before it is sent; one cut short is finished at the next listing of its mailbox: the
// original goes when its copy is in the target (the same size, arrival time and header), else
// it is moved again. A move the server confirms without saying the new place (no COPYUID) counts
// as made; the place is looked up in the target when asked for (settle()). A move, and a mail saved (an
// APPEND with LITERAL+), are sent without waiting for their answers, which a later command reads on its way
// to its own: until then the message's place is "unconfirmed:<n>" (see settle()). A refused move leaves the
// mail where it was, begun in the record, for the next listing to retry; a refused save leaves the entry
// unsaved. A move asked for while the mail saved just before it is on its way (the mail's log entry) waits
// for it: the move goes out only once that is stored, and is refused when that was; a move of this kind that
// was cut short is finished only when that mail's Message-ID is found where it was stored.
class ImapBackend : public Backend {
public:
    // Connects and signs in through `signIn` (a password file or OAuth tokens).
    ImapBackend(const ImapSettings& settings, SignIn& signIn, fs::path root);
    // Answers still on their way are read while the record and the moves they end still exist.
    ~ImapBackend() override { imap_.logout(); }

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
    void settle(MessageRef& message) override;
    void deliver(std::string_view archive, int kind, const std::vector<fs::path>& files) override;

    // A move or save refused and not yet raised by settle() is raised here.
    void logoff() override;

private:
    static constexpr std::string_view UnconfirmedPrefix = "unconfirmed:";
    // A move or a save whose answer is on its way.
    struct OnItsWay {
        MessageRef origin;    // where the message is when it is refused
        int sent = 0;         // a save's command, for ImapConnection::awaitAnswer()
        std::string location; // once confirmed
        std::string refusal;  // the server's, when refused
        bool answered = false;
        std::string target; // a move's target mailbox
        // A move the server confirmed without the new place: what finds the mail there.
        std::optional<ImapConnection::Marks> lookFor;
    };

    std::string mailbox(std::string_view archive) const;
    // The account's mailboxes, listed at the first call of this logon.
    const std::vector<ImapConnection::Mailbox>& mailboxes();
    // Selects the message's mailbox and gives its UID, checking the mailbox is still the same.
    std::uint32_t selectMessage(const MessageRef& message);
    void fetchNextAhead(const std::string& archive, std::uint32_t uid);
    // Finishes the moves out of the selected mailbox that were cut short; drops them from `uids`.
    void finishMoves(std::string_view archive, std::uint32_t validity, std::vector<std::uint32_t>& uids);
    // Keeps the answer to the move or save whose place is "unconfirmed:<number>".
    void answered(std::uint64_t number, const ImapConnection::Outcome& outcome);
    // The place of a mail the server moved without saying where, looked up in its target.
    std::string placeOfMoved(const OnItsWay& move, std::string_view archive);

    fs::path root_;
    std::uint32_t maxMailBytes_;
    ImapConnection imap_;
    MoveRecord moves_;
    char delimiter_;
    std::optional<std::vector<ImapConnection::Mailbox>> mailboxes_;
    std::string listedArchive_; // the archive entries() listed last, and its UIDs
    std::vector<std::uint32_t> listedUids_;
    // The mail saved last, for the move that follows it.
    struct LastSave {
        std::uint64_t number = 0; // its place's
        int sent = 0;             // its command, for ImapConnection::move()
        std::string mailbox;
        std::string messageId;
    };
    LastSave lastSave_;
    std::uint64_t sentLater_ = 0;
    std::map<std::uint64_t, OnItsWay> onTheirWay_; // by the number in their place
};

} // namespace quillo::mailstore
