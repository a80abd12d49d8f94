// Reading answers and handing each to its command by its tag.
#include "ImapAnswers.h"
#include "ImapConnection.h"
#include "StoreError.h"
#include "quillo/OutsideText.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <climits>

namespace quillo::mailstore {
namespace {

// Any word other than OK and NO counts as BAD, an empty or unknown one included, so callers treat
// it as a breach of the protocol and not as a refusal.
int StateOf(const std::string& word) {
    if (word == "OK")
        return MAILIMAP_RESP_COND_STATE_OK;
    return word == "NO" ? MAILIMAP_RESP_COND_STATE_NO : MAILIMAP_RESP_COND_STATE_BAD;
}

// Gives the end of the queue when no command carries the tag. The iterator holds only until the
// queue next changes.
template <typename Sent> auto Carrying(std::deque<Sent>& sent, int tag) {
    return std::find_if(sent.begin(), sent.end(), [tag](const Sent& command) { return command.tag == tag; });
}

} // namespace

// A broken link is tested first, because it explains whatever other error libetpan returned. What
// is left after the parse and protocol cases is taken as the server's refusal.
void ImapConnection::check(int result, const std::string& what) {
    if (result == MAILIMAP_NO_ERROR)
        return;
    if (link_->broken() || result == MAILIMAP_ERROR_STREAM)
        throw StoreError("The connection to the IMAP server " + endpoint_.name() +
                         " failed while trying to " + what + ": " +
                         (link_->broken() ? link_->failure() : "it was lost"));
    if (result == MAILIMAP_ERROR_PARSE)
        throw StoreError("The IMAP server " + endpoint_.name() +
                         " answered in a way that cannot be read when asked to " + what);
    if (result == MAILIMAP_ERROR_PROTOCOL) { // libetpan's own commands: BAD, or another tag
        const TaggedLine end = LastTaggedLine(imap_);
        // This throws, so a breach never falls through to be reported as a refusal below.
        breach(what, {end.tag, StateOf(end.state)});
    }
    throw StoreError(refusal(what));
}

// The words come from the answer read last, so the sentence must be built before another answer is
// read.
std::string ImapConnection::refusal(const std::string& what) const {
    return "The IMAP server " + endpoint_.name() + " refused to " + what + ": " +
           (imap_->imap_response ? EscapeOutsideText(imap_->imap_response) : "no reason given");
}

void ImapConnection::breach(const std::string& what, const Completion& done) {
    const std::string words =
        imap_->imap_response ? EscapeOutsideText(imap_->imap_response) : "no reason given";
    // BAD is reported as such whatever its tag. Otherwise the tag is the fault: "9 OK" read while
    // only 7 is awaited names the tag '9'.
    const std::string why = done.state == MAILIMAP_RESP_COND_STATE_BAD
                                ? "it answered BAD when asked to " + what + ": " + words
                                : "it answered with the tag '" + EscapeOutsideText(done.tag) +
                                      "', which no command carries, while asked to " + what + ": " + words;
    // What the server did with the commands on their way is unknown: the move record finishes them.
    link_->drop("the server broke the protocol (" + why + ")");
    throw StoreError("The IMAP server " + endpoint_.name() + " broke the protocol: " + why +
                     "; the connection is dropped");
}

int ImapConnection::readCompletion(int expected, Completion& done) {
    // New tags are counted up from this field, so it must be put back. With 5, 6 and 7 sent and 5
    // expected, the next command would otherwise go out as a second 6.
    const int latest = imap_->imap_tag;
    imap_->imap_tag = expected; // libetpan reports another tag, and BAD, as a protocol error
    mailimap_response* response = nullptr;
    const int result =
        mailimap_read_line(imap_) ? mailimap_parse_response(imap_, &response) : MAILIMAP_ERROR_STREAM;
    imap_->imap_tag = latest;
    // A server may run a later command beside this one, so a FETCH's mails, or the COPYUID that a
    // MOVE sends ahead of its completion, can come along with another command's answer: all are
    // kept for the command that asked.
    if (FetchedList along = FetchedList::TakeFrom(imap_); !along.empty())
        fetchedAlong_.push_back(std::move(along));
    // merge() does not overwrite: a UID already in the map keeps its earlier mapping.
    copiedAlong_.merge(CopiedTo(imap_));
    if (result == MAILIMAP_NO_ERROR) {
        // Success means the tag was the expected one. The state is copied out before the response
        // that holds it is freed.
        done = {std::to_string(expected),
                response->rsp_resp_done->rsp_data.rsp_tagged->rsp_cond_state->rsp_type};
        mailimap_response_free(response);
        return result;
    }
    if (result != MAILIMAP_ERROR_PROTOCOL)
        return result;
    const TaggedLine end = LastTaggedLine(imap_);
    // Without a tag the answer cannot be given to any command, so it counts as unreadable.
    if (end.tag.empty())
        return MAILIMAP_ERROR_PARSE;
    // Another command's tag, or BAD, is passed on as a completed read; the caller judges it.
    done = {end.tag, StateOf(end.state)};
    return MAILIMAP_NO_ERROR;
}

// Hands nothing to waiting moves, appends or fetches: their answers must have been read before, or
// their tags end in a breach here.
bool ImapConnection::readAnswer(int tag, const std::string& what) {
    Completion done;
    check(readCompletion(tag, done), what);
    if (TagNumber(done.tag) != tag || done.state == MAILIMAP_RESP_COND_STATE_BAD)
        breach(what, done);
    return done.state == MAILIMAP_RESP_COND_STATE_OK;
}

// Tags grow with each command, so the smallest is the oldest, provided both queues stay in sending
// order. A fetch already answered may still be held, and is passed over.
int ImapConnection::oldestUnanswered() const {
    int oldest = ahead_ && !ahead_->answered ? ahead_->tag : INT_MAX;
    if (!sentMoves_.empty())
        oldest = std::min(oldest, sentMoves_.front().tag);
    if (!sentAppends_.empty())
        oldest = std::min(oldest, sentAppends_.front().tag);
    return oldest;
}

void ImapConnection::readAnswersBefore(int tag, const std::string& during) {
    // The oldest is worked out anew each round, since answers may come out of order and a handler
    // may send a further command. With 5 and 6 on their way and `tag` 7, an answer to 6 is handed
    // over first and 5 is still awaited. INT_MAX as `tag` also waits for commands sent meanwhile.
    for (int oldest = oldestUnanswered(); oldest < tag; oldest = oldestUnanswered()) {
        Completion done;
        const int result = readCompletion(oldest, done);
        if (result == MAILIMAP_ERROR_PARSE) // where the next answer starts is lost with it
            link_->drop("it sent an answer that cannot be read");
        check(result, during);
        const int number = TagNumber(done.tag);
        const bool bad = done.state == MAILIMAP_RESP_COND_STATE_BAD;
        if (ahead_ && !ahead_->answered && number == ahead_->tag) {
            if (bad)
                breach("fetch mail UID " + std::to_string(ahead_->uid) + " of '" + selected_ + "'", done);
            fetchAnswered(done);
        } else if (const auto move = Carrying(sentMoves_, number); number != 0 && move != sentMoves_.end()) {
            if (bad)
                breach(move->what, done);
            // Taken out of the queue before its handler runs: the handler may queue the move's
            // next step, which would invalidate the iterator, and an answered command must no
            // longer count as unanswered.
            const SentMove sent = std::move(*move);
            sentMoves_.erase(move);
            moveAnswered(sent, done);
        } else if (const auto append = Carrying(sentAppends_, number);
                   number != 0 && append != sentAppends_.end()) {
            if (bad)
                breach(append->what, done);
            // Removed first here too, so that the append is not awaited again even if its callback
            // throws.
            const SentAppend sent = std::move(*append);
            sentAppends_.erase(append);
            appendAnswered(sent, done);
        } else {
            // No waiting command has this tag, so the failure is named after what the caller was
            // doing.
            breach(during, done);
        }
    }
}

void ImapConnection::appendAnswered(const SentAppend& sent, const Completion& done) {
    if (done.state == MAILIMAP_RESP_COND_STATE_OK) {
        // An empty refusal is what tells the receiver that the mail was stored.
        sent.answered({AppendedAt(imap_), {}});
        return;
    }
    const std::string refused = refusal(sent.what);
    // Kept under the append's tag before the callback runs, so that a move waiting for this append
    // can be refused without being sent. Nothing is thrown: the caller goes on reading towards its
    // own answer.
    refusedAppends_[sent.tag] = refused;
    sent.answered({{}, refused});
}

} // namespace quillo::mailstore
