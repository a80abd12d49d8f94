// Fetching a mail in pieces, the next one asked for ahead.
#include "ImapAnswers.h"
#include "ImapConnection.h"
#include "StoreError.h"
#include "quillo/OutsideText.h"

#include <libetpan/libetpan.h>

#include <climits>
#include <vector>

namespace quillo::mailstore {
namespace {

// Fetches a mail piece by piece, with at most one FETCH on its way, described by ahead_. sendFetch
// sends the command and records its tag and arguments, and fetchAnswered notes there how it ended.
// fetchPiece uses the waiting request if its arguments fit or sends its own, reads the answers up
// to that tag, checks them and hands the bytes to the sink. fetchAhead asks for the first piece of
// a mail early.
std::string FetchWhat(std::uint32_t uid, std::uint64_t offset, const std::string& mailbox) {
    return "fetch mail UID " + std::to_string(uid) + " of '" + mailbox + "' from byte " +
           std::to_string(offset);
}

} // namespace

// Needs ahead_ to be still set, which is why fetchPiece gives it up only after reading the
// answers. An OK leaves refusal empty, and that is the sign fetchPiece goes by.
void ImapConnection::fetchAnswered(const Completion& done) {
    ahead_->answered = true;
    if (done.state != MAILIMAP_RESP_COND_STATE_OK)
        ahead_->refusal = imap_->imap_response ? EscapeOutsideText(imap_->imap_response) : "no reason given";
}

ImapConnection::Piece ImapConnection::fetchPiece(std::uint32_t uid, std::uint64_t offset,
                                                 std::uint32_t length, bool askSize,
                                                 const std::function<void(std::string_view)>& sink) {
    const std::string what = FetchWhat(uid, offset, selected_);
    // sendFetch takes 32 bits: offset 4294967296 would be cut to 0 there and fetch the start of
    // the mail again.
    if (offset > UINT32_MAX)
        throw StoreError("The mail UID " + std::to_string(uid) + " of '" + selected_ + "' on " +
                         endpoint_.name() + " is longer than IMAP can fetch in pieces");
    // All four must agree, since an answer of another length or without the size would not fit
    // what the caller expects.
    const bool sentAhead = ahead_ && ahead_->uid == uid && ahead_->offset == offset &&
                           ahead_->length == length && ahead_->askSize == askSize;
    if (!sentAhead) {
        // The tag plus one, so that the answer to the request itself is read too: for tag 12 the
        // bound is 13.
        if (ahead_)
            readAnswersBefore(ahead_->tag + 1, what); // a guess not used is read and dropped
        sendFetch(uid, static_cast<std::uint32_t>(offset), length, askSize);
    }
    // Moves sent after it are answered later still.
    readAnswersBefore(ahead_->tag + 1, what);
    // Taken out of ahead_ before any of the checks below can throw, so a refused answer is not
    // reused for the next piece.
    const std::unique_ptr<Ahead> answer = std::move(ahead_);
    if (!answer->refusal.empty())
        throw StoreError("The IMAP server " + endpoint_.name() + " refused to " + what + ": " +
                         answer->refusal);
    const std::vector<FetchedList> along = std::move(fetchedAlong_);
    // A moved-from vector is valid but not certain to be empty.
    fetchedAlong_.clear();
    std::vector<FetchedItems> fetched;
    for (const FetchedList& list : along)
        for (const FetchedItems& items : list.items())
            fetched.push_back(items);
    for (const FetchedItems& items : fetched) {
        if (!items.body)
            continue; // a flag change another client made, sent along
        if (items.uid != uid)
            throw StoreError("The IMAP server " + endpoint_.name() + " answered with mail UID " +
                             std::to_string(items.uid) + " when asked to " + what +
                             "; the answer is refused");
        if (items.body->sec_origin_octet != offset && !(offset == 0 && items.body->sec_origin_octet == 0))
            throw StoreError("The IMAP server " + endpoint_.name() +
                             " sent another part of the mail when asked to " + what);
        if (items.body->sec_length > length)
            throw StoreError("The IMAP server " + endpoint_.name() + " sent more than asked when asked to " +
                             what);
        Piece piece;
        // A missing body counts as zero bytes; the sink is then not called, and the caller sees
        // length 0.
        piece.length = items.body->sec_body_part ? items.body->sec_length : 0;
        if (askSize && !items.size)
            throw StoreError("The IMAP server " + endpoint_.name() + " did not tell the size when asked to " +
                             what);
        piece.mailSize = items.size;
        if (askSize && offset == 0 &&
            items.arrival) { // to find the mail again after a move that did not say where
            const std::string_view bytes(items.body->sec_body_part ? items.body->sec_body_part : "",
                                         piece.length);
            const std::string_view header = HeaderAtStart(bytes);
            // Only the first piece begins with the header, so the marks are taken here and at no
            // later offset. The key names the mailbox as well, because a UID is unique only within
            // one.
            readMarks_[{selected_, uid}] = {*items.size, *items.arrival, MessageIdOf(header),
                                            HeaderDigest(header)};
        }
        if (piece.length > 0)
            sink(std::string_view(items.body->sec_body_part, piece.length));
        return piece;
    }
    throw StoreError("The IMAP server " + endpoint_.name() + " did not " + what + ": it is no longer there");
}

// An earlier request is read to its end first, since ahead_ describes one at a time. The guess is
// offset 0 with the size asked for, so fetchPiece uses it only when called with these and the same
// length. With no mailbox selected nothing is sent.
void ImapConnection::fetchAhead(std::uint32_t uid, std::uint32_t length) {
    if (ahead_)
        readAnswersBefore(ahead_->tag + 1, FetchWhat(uid, 0, selected_));
    ahead_.reset();
    if (!selected_.empty())
        sendFetch(uid, 0, length, true);
}

void ImapConnection::sendFetch(std::uint32_t uid, std::uint32_t offset, std::uint32_t length, bool askSize) {
    // PEEK keeps the fetch from marking the mail as read. UID 7, offset 0, length 1000 with
    // askSize gives UID FETCH 7 (BODY.PEEK[]<0.1000> RFC822.SIZE INTERNALDATE).
    const std::string command = "UID FETCH " + std::to_string(uid) + " (BODY.PEEK[]<" +
                                std::to_string(offset) + "." + std::to_string(length) + ">" +
                                (askSize ? " RFC822.SIZE INTERNALDATE" : "") + ")\r\n";
    fetchedAlong_.clear(); // what came before cannot answer this
    if (!sendCommand({command}))
        check(MAILIMAP_ERROR_STREAM, FetchWhat(uid, offset, selected_));
    // Set up only after the send, when imap_tag is the tag of this command; a failed send leaves
    // no request to wait for.
    ahead_ = std::make_unique<Ahead>();
    ahead_->tag = imap_->imap_tag;
    ahead_->uid = uid;
    ahead_->offset = offset;
    ahead_->length = length;
    ahead_->askSize = askSize;
}

} // namespace quillo::mailstore
