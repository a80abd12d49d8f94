#pragma once

#include "Backend.h"
#include "Composer.h"
#include "MailMessage.h"

#include <memory>
#include <optional>

namespace quillo::mailstore {

class Session;
struct StagedEntry;

// One entry of an archive: a message of the backend, or a new entry that becomes one at its first
// save. The message is parsed on first use, and again after a move if asked; attachment files are
// materialised once, when the base path is first asked for, and removed when the entry moves or is
// destroyed.
class Entry {
public:
    // An existing message.
    Entry(std::shared_ptr<Session> session, MessageRef message);
    // A new entry of `kind` in the archive; nothing is written before save().
    Entry(std::shared_ptr<Session> session, std::string archive, int kind);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    int kind() const { return ref().kind; }

    std::string subject();
    std::string sender();
    std::optional<std::int64_t> sentTime();
    std::string textBody();
    std::string htmlBody();
    std::string content() { return textBody(); }
    int logMark();
    const std::vector<MailMessage::Attachment>& attachments();

    // Only entries made new can be changed: a received mail is never rewritten.
    void setSubject(std::string subject);
    void setContent(std::string content);
    void setLogMark(int mark);
    // The first save writes a new message, later ones replace it; the backend gets the text at the
    // session's next operation, so saves in a row write once (see Session).
    void save();

    // The backend's lasting name of the message; a new entry has one from its first save.
    std::string identity();
    fs::path fileBase();
    std::uint64_t attachmentSize(std::size_t index);

    // Into the target archive, keeping the flags.
    void moveTo(const std::string& archive);

private:
    const MessageRef& ref() const;
    // The place the backend keeps current: moves and first saves change it.
    MessageRef& placeOnRecord();
    const MailMessage& message();
    Draft& draft();
    void releaseFiles();

    std::shared_ptr<Session> session_;
    MessageRef ref_;                      // a received message
    std::shared_ptr<StagedEntry> staged_; // an entry made new: its place once written, its text till then
    std::optional<MailMessage> parsed_;
    std::optional<Draft> draft_; // only for entries made new
    std::optional<std::int64_t> savedAt_;
    fs::path fileBase_;
};

} // namespace quillo::mailstore
