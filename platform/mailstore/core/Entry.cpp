/*
 * Presents a received mail and a newly made entry through the same accessors. An entry made new
 * has both draft_ and staged_ set, and its accessors answer from the draft; a received one has
 * neither and is parsed when first asked. Saving composes the draft into staged_, which is shared
 * with the session, and the message's place appears there once it is written. Operations that need
 * that place settle it with the backend first and take an empty location to mean not yet saved.
 */
#include "Entry.h"

#include "Session.h"
#include "StoreError.h"

#include <charconv>
#include <chrono>

namespace quillo::mailstore {
namespace {

const std::vector<MailMessage::Attachment> NoAttachments;

// An absent header, or one that does not start with a number in range, gives 0, because from_chars
// leaves `mark` untouched on failure. Text after the digits is ignored: "12 x" gives 12.
int LogMarkOf(const std::optional<std::string>& header) {
    int mark = 0;
    if (header)
        std::from_chars(header->data(), header->data() + header->size(), mark);
    return mark;
}

} // namespace

Entry::Entry(std::shared_ptr<Session> session, MessageRef message)
    : session_(std::move(session)), ref_(std::move(message)) {}

Entry::Entry(std::shared_ptr<Session> session, std::string archive, int kind)
    : session_(std::move(session)),
      staged_(std::make_shared<StagedEntry>(StagedEntry{{std::move(archive), {}, kind}, {}, false})),
      draft_(Draft{}) {
    session_->backend().checkKind(kind); // refuses invalid kinds now, not at the first save
}

Entry::~Entry() {
    releaseFiles();
}

const MessageRef& Entry::ref() const {
    return staged_ ? staged_->ref : ref_;
}

// Hands out the very object that ref() reads, so a place the backend changes through it is seen by
// every later call.
MessageRef& Entry::placeOnRecord() {
    return staged_ ? staged_->ref : ref_;
}

const MailMessage& Entry::message() {
    Backend& backend = session_->backend(); // writes a staged text first
    if (!parsed_) {
        backend.settle(placeOnRecord());
        if (ref().location.empty())
            throw StoreError("The new entry has not been saved yet");
        parsed_.emplace(backend.load(ref()));
    }
    return *parsed_;
}

// The gate for all changes: setters and save() go through it, so a received mail throws before
// anything is touched.
Draft& Entry::draft() {
    if (!draft_)
        throw StoreError("The mail '" + ref().location + "' in '" + ref().archive +
                         "' was received, not made new: it cannot be changed");
    return *draft_;
}

std::string Entry::subject() {
    return draft_ ? draft_->subject : message().subject();
}

std::string Entry::sender() {
    return draft_ ? "Quillo <quillo@localhost>" : message().sender();
}

// For a new entry this is empty until the first save and then the time of the latest one.
std::optional<std::int64_t> Entry::sentTime() {
    return draft_ ? savedAt_ : message().sentTimeUnix();
}

std::string Entry::textBody() {
    return draft_ ? draft_->content : message().textBody();
}

std::string Entry::htmlBody() {
    return draft_ ? std::string{} : message().htmlBody();
}

int Entry::logMark() {
    return draft_ ? draft_->logMark : LogMarkOf(message().header(LogMarkHeader));
}

const std::vector<MailMessage::Attachment>& Entry::attachments() {
    return draft_ ? NoAttachments : message().attachments();
}

void Entry::setSubject(std::string subject) {
    draft().subject = std::move(subject);
}

void Entry::setContent(std::string content) {
    draft().content = std::move(content);
}

void Entry::setLogMark(int mark) {
    draft().logMark = mark;
}

void Entry::save() {
    // Throws for a received mail, which has no staged_ to write into below.
    const Draft& text = draft();
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The text is fixed here: later setter calls reach the message only through another save().
    // The same `now` goes into the Date header and savedAt_, so both name the same second.
    staged_->bytes = ComposeEntry(text, now);
    session_->stage(staged_);
    savedAt_ = now;
}

std::string Entry::identity() {
    // A saved new entry is stored first, and so has its place; a moved one has it once confirmed.
    session_->backend().settle(placeOnRecord());
    if (ref().location.empty())
        throw StoreError("A new entry has no identity before it is saved");
    return session_->mailIdentity(ref());
}

fs::path Entry::fileBase() {
    // An empty path means no files exist yet. If materialising throws, it stays empty and the next
    // call tries again.
    if (fileBase_.empty())
        fileBase_ = session_->files().materialise(message());
    return fileBase_;
}

std::uint64_t Entry::attachmentSize(std::size_t index) {
    // Checked before fileBase(), so a bad index creates no files. A new entry has no attachments
    // and ends here for any index.
    if (index >= attachments().size())
        throw StoreError("The entry has no attachment " + std::to_string(index + 1));
    // Indexes count from 0 but file numbers from 1: index 0 is the file ending in ".$01", index 9
    // the one in ".$0A".
    const fs::path file = fileBase().string() + FileArea::FileSuffix(index + 1);
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error)
        ThrowSystemError("Cannot read the size of", file.string(), error.value());
    return size;
}

void Entry::moveTo(const std::string& archive) {
    Backend& backend = session_->backend(); // writes a staged text first
    backend.settle(placeOnRecord());
    if (ref().location.empty())
        throw StoreError("A new entry must be saved before it can move");
    // The files and the parsed message are dropped only after the move, so a move that throws
    // leaves both usable.
    backend.move(placeOnRecord(), archive);
    releaseFiles();
    parsed_.reset(); // read again from its new place when asked: a pass keeps many moved entries
}

void Entry::releaseFiles() {
    // After log-off the session's file area is left alone, and just the remembered path is
    // cleared.
    if (!fileBase_.empty() && !session_->loggedOff())
        session_->files().release(fileBase_);
    fileBase_.clear();
}

} // namespace quillo::mailstore
