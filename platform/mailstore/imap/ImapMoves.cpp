// Moving mails, and finding the copy a move cut short left in its target.
#include "ImapAnswers.h"
#include "ImapConnection.h"
#include "MailboxNames.h"
#include "StoreError.h"
#include "quillo/OutsideText.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <strings.h>
#include <utility>

namespace quillo::mailstore {
namespace {

using Set = std::unique_ptr<mailimap_set, Freer<mailimap_set, mailimap_set_free>>;
using StoreFlags =
    std::unique_ptr<mailimap_store_att_flags, Freer<mailimap_store_att_flags, mailimap_store_att_flags_free>>;

// The original's marks: its arrival time and its header as sent.
struct Arrival {
    std::uint32_t uid = 0;
    // Size and date are optional because an answer may lack them; holdsCopy gives up without them,
    // and in findCopy an empty one equals no mark.
    std::optional<std::uint64_t> size;
    std::optional<std::string> date;
    std::string header;
};

// Copies the header bytes out of the answers, so the result does not depend on the lists it was
// read from. Items without a UID are left out, as they cannot be tied to a mail.
std::vector<Arrival> ArrivalsIn(const std::vector<FetchedList>& answers) {
    std::vector<Arrival> arrivals;
    for (const FetchedList& answer : answers)
        for (const FetchedItems& items : answer.items()) {
            Arrival arrival{items.uid, items.size, items.arrival, {}};
            if (items.body && items.body->sec_body_part)
                arrival.header.assign(items.body->sec_body_part, items.body->sec_length);
            if (arrival.uid != 0)
                arrivals.push_back(std::move(arrival));
        }
    return arrivals;
}

// What tells a mail from others: its size, arrival time and header.
constexpr const char* MarksItems = "(RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])\r\n";

std::string MoveWhat(std::uint32_t uid, const std::string& source, const std::string& target) {
    return "move mail UID " + std::to_string(uid) + " of '" + source + "' to '" + target + "'";
}

// Gives the UIDs as an IMAP set: 4, 9 and 12 become 4,9,12. No moves give an empty text, which no
// command accepts, so callers pass at least one.
template <typename Moves> std::string UidsOf(const Moves& moves) {
    std::string uids;
    for (const auto& move : moves)
        uids += (uids.empty() ? "" : ",") + std::to_string(move.uid);
    return uids;
}

} // namespace

// Works in one of two ways. If the target's name can be written as a quoted string, the move is
// only gathered here, and answered is called later, when the server's answer is read. Otherwise it
// is carried out at once through libetpan, and answered is called before this returns, unless an
// error is thrown.
void ImapConnection::move(std::uint32_t uid, const std::string& target, Answered answered, int afterAppend) {
    const std::string what = MoveWhat(uid, selected_, target);
    if (!QuotedMailbox(target).empty()) {
        // One command names one target, so moves gathered for another mailbox go out before this
        // one is added.
        if (!gathered_.empty() && gatheredTarget_ != target)
            sendGatheredMoves(what);
        gatheredTarget_ = target;
        gathered_.push_back({uid, std::move(answered), afterAppend});
        if (gathered_.size() >= MovesPerCommand)
            sendGatheredMoves(what);
        return;
    }
    // The libetpan calls below wait for their own answer, so the answers to commands sent earlier
    // must be read first.
    readAnswersBefore(INT_MAX, what);
    // answered is copied here, not moved, since it is needed again at the end when nothing was
    // refused.
    if (refusedBefore({uid, answered, afterAppend}, what))
        return;
    if (beforeMovesGo_)
        beforeMovesGo_();
    copiedAlong_.clear(); // what came before cannot answer this
    Set set(mailimap_set_new_single(uid));
    std::uint32_t validity = 0;
    mailimap_set* source = nullptr;
    mailimap_set* destination = nullptr;
    const int result =
        hasMove_
            ? mailimap_uidplus_uid_move(imap_, set.get(), target.c_str(), &validity, &source, &destination)
            : mailimap_uidplus_uid_copy(imap_, set.get(), target.c_str(), &validity, &source, &destination);
    // Takes ownership of the sets libetpan handed out, so they are freed on every way out, also
    // when check throws.
    Set ownedSource(source), ownedDestination(destination);
    copiedAlong_.merge(CopiedBetween(validity, source, destination));
    const int refused = hasMove_ ? MAILIMAP_ERROR_UID_MOVE : MAILIMAP_ERROR_UID_COPY;
    // A refusal of the move or copy is an outcome for the caller to hear; other results go to
    // check.
    if (result != refused)
        check(result, what);
    Outcome outcome;
    // After a refusal the place is not taken from the map; dropForeignCopies then clears it away.
    if (const auto copy = copiedAlong_.find(uid); copy != copiedAlong_.end() && result != refused) {
        outcome.placed = copy->second;
        copiedAlong_.erase(copy);
    }
    dropForeignCopies(what);
    // Without MOVE the original is removed only once the server has named the copy's UID. A copy
    // that is not confirmed becomes a refusal, so the mail is not lost from both mailboxes.
    if (result == refused)
        outcome.refusal = refusal(what);
    else if (!hasMove_ && outcome.placed.uid == 0)
        outcome.refusal = "The IMAP server " + endpoint_.name() + " did not confirm the copy when asked to " +
                          what + "; the mail stays where it was";
    else if (!hasMove_)
        remove(uid);
    // Marks are needed only for a mail that moved to an unnamed place. In the other cases they are
    // erased, so that they do not pile up.
    if (outcome.refusal.empty() && outcome.placed.uid == 0)
        outcome.marks = takeMarks(uid);
    else
        readMarks_.erase({selected_, uid});
    answered(outcome);
}

// Answers the move itself and returns true when the APPEND it waits for was refused; the caller
// must then drop it. An afterAppend of 0 means it waits for none. The outcome has sent set to
// false, which sets it apart from a move the server refused.
bool ImapConnection::refusedBefore(const Move& move, const std::string& what) {
    const auto refused = refusedAppends_.find(move.afterAppend);
    if (move.afterAppend == 0 || refused == refusedAppends_.end())
        return false;
    Outcome outcome;
    outcome.sent = false;
    outcome.refusal = "Did not " + what + ", since the mail stored before it was refused: " + refused->second;
    move.answered(outcome);
    return true;
}

void ImapConnection::sendGatheredMoves(const std::string& during) {
    if (gathered_.empty())
        return;
    // A move that waits for an APPEND goes out only once that is stored.
    int after = 0;
    // Waiting for the highest tag covers the lower ones: with 0, 12 and 15 the answers before 16
    // are read. If all are 0, nothing is waited for.
    for (const Move& move : gathered_)
        after = std::max(after, move.afterAppend);
    if (after != 0)
        readAnswersBefore(after + 1, during);
    std::vector<Move> going;
    // gathered_ is emptied before refusedBefore calls back, so a move added during a callback goes
    // into a new batch and does not disturb this loop.
    for (Move& move : std::exchange(gathered_, {}))
        if (!refusedBefore(move, MoveWhat(move.uid, selected_, gatheredTarget_)))
            going.push_back(std::move(move));
    if (going.empty())
        return;
    if (beforeMovesGo_)
        beforeMovesGo_();
    sendStep(hasMove_ ? SentMove::Step::Move : SentMove::Step::Copy, gatheredTarget_, std::move(going));
}

// Sends one command for all the moves and files it in sentMoves_ under its tag, where the moves
// wait for the answer. Without MOVE a batch passes through here three times, as Copy, Flag and
// Expunge, each sent only after the step before was answered.
void ImapConnection::sendStep(SentMove::Step step, const std::string& target, std::vector<Move> moves) {
    using Step = SentMove::Step;
    const std::string uids = UidsOf(moves);
    const std::string mails =
        "mail" + std::string(moves.size() > 1 ? "s" : "") + " UID " + uids + " of '" + selected_ + "'";
    std::string what = "move " + mails + " to '" + target + "'";
    // Holds for Move and Copy; Flag and Expunge replace both texts below. UIDs 4 and 9 to Archive
    // might give UID COPY 4,9 "Archive".
    std::string command =
        (step == Step::Move ? "UID MOVE " : "UID COPY ") + uids + " " + QuotedMailbox(target);
    if (step == Step::Flag) {
        what = "mark " + mails + " as deleted, once copied to '" + target + "'";
        command = "UID STORE " + uids + " +FLAGS.SILENT (\\Deleted)";
    } else if (step == Step::Expunge) {
        what = "expunge " + mails + ", once copied to '" + target + "'";
        // UID EXPUNGE removes only the named mails, where a plain EXPUNGE would also take others
        // that are marked as deleted.
        command = "UID EXPUNGE " + uids;
    }
    if (!sendCommand({command + "\r\n"}))
        check(MAILIMAP_ERROR_STREAM, what);
    // Must follow the send directly, while imap_tag is still the tag of this command.
    sentMoves_.push_back({imap_->imap_tag, step, target, std::move(what), std::move(moves)});
}

// Move and Expunge are last steps, so here each mail gets its final outcome. Copy and Flag may
// lead to a further step and are handled by copyStepAnswered.
void ImapConnection::moveAnswered(const SentMove& sent, const Completion& done) {
    if (sent.step == SentMove::Step::Copy || sent.step == SentMove::Step::Flag) {
        copyStepAnswered(sent, done);
        return;
    }
    const std::string refused =
        done.state == MAILIMAP_RESP_COND_STATE_OK ? std::string() : refusal(sent.what);
    for (const Move& move : sent.moves) {
        Outcome outcome;
        outcome.refusal = refused;
        if (sent.step == SentMove::Step::Expunge) {
            // The place was learned from the answer to the copy and carried along in the move, as
            // an expunge names none.
            if (refused.empty())
                outcome.placed = move.copy;
        } else if (const auto found = copiedAlong_.find(move.uid); found != copiedAlong_.end()) {
            if (refused.empty())
                outcome.placed = found->second;
            // Erased after a refusal too, or the entry would be left for a later command with the
            // same UID.
            copiedAlong_.erase(found);
        }
        // Moved, but the server did not say where: it is looked for when its place is asked.
        if (refused.empty() && outcome.placed.uid == 0)
            outcome.marks = takeMarks(move.uid);
        else
            readMarks_.erase({selected_, move.uid});
        move.answered(outcome);
    }
    dropForeignCopies(sent.what);
}

// Sorts the moves of a Copy or Flag step into those that go on and those that end here. If 4 and 9
// were copied but only 4 got a place, 9 is answered with a refusal and stays in the source, while
// 4 alone goes on to be flagged. After a refused command none go on.
void ImapConnection::copyStepAnswered(const SentMove& sent, const Completion& done) {
    const bool copied = sent.step == SentMove::Step::Copy;
    const std::string refused =
        done.state == MAILIMAP_RESP_COND_STATE_OK ? std::string() : refusal(sent.what);
    std::vector<Move> confirmed;
    for (const Move& move : sent.moves) {
        // A copy, because sent is const and the place found must travel with the move to the next
        // step.
        Move next = move;
        if (copied) {
            if (const auto found = copiedAlong_.find(move.uid); found != copiedAlong_.end()) {
                next.copy = found->second;
                copiedAlong_.erase(found);
            }
            readMarks_.erase({selected_, move.uid}); // its copy is named, or it is not moved
        }
        // In the Flag step copy.uid was already set by the Copy step, so there only the refusal
        // decides.
        if (refused.empty() && next.copy.uid != 0) {
            confirmed.push_back(std::move(next));
            continue;
        }
        // The original stays: the move record finishes the move at the next listing.
        Outcome outcome;
        outcome.refusal =
            !refused.empty()
                ? refused
                : "The IMAP server " + endpoint_.name() + " did not confirm the copy when asked to " +
                      MoveWhat(move.uid, selected_, sent.target) + "; the mail stays where it was";
        move.answered(outcome);
    }
    if (copied)
        dropForeignCopies(sent.what);
    // An empty batch would make a command without UIDs.
    if (!confirmed.empty())
        sendStep(copied ? SentMove::Step::Flag : SentMove::Step::Expunge, sent.target, std::move(confirmed));
}

// Hands the marks over and forgets them, so a second call for the same mail gives nothing. Marks
// exist only if fetchPiece read the start of the mail with its size. The source mailbox must still
// be selected, as it is half of the key.
std::optional<ImapConnection::Marks> ImapConnection::takeMarks(std::uint32_t uid) {
    const auto found = readMarks_.find({selected_, uid});
    if (found == readMarks_.end())
        return std::nullopt;
    Marks marks = std::move(found->second);
    readMarks_.erase(found);
    return marks;
}

// Clears copiedAlong_ of places that belong to no move still in sentMoves_. Only Move and Copy
// count, since Flag and Expunge do not wait for a place. Callers take their own entries out first;
// what is left over is reported on stderr and dropped.
void ImapConnection::dropForeignCopies(const std::string& after) {
    std::string foreign;
    for (auto it = copiedAlong_.begin(); it != copiedAlong_.end();) {
        const std::uint32_t uid = it->first;
        const bool onItsWay = std::any_of(sentMoves_.begin(), sentMoves_.end(), [uid](const SentMove& sent) {
            const bool namesPlaces = sent.step == SentMove::Step::Move || sent.step == SentMove::Step::Copy;
            return namesPlaces && std::any_of(sent.moves.begin(), sent.moves.end(),
                                              [uid](const Move& move) { return move.uid == uid; });
        });
        if (onItsWay) {
            ++it;
            continue;
        }
        foreign += (foreign.empty() ? "" : ",") + std::to_string(uid);
        // erase returns the next entry, so the loop steps forward itself only when it keeps one.
        it = copiedAlong_.erase(it);
    }
    // A place the server names for a mail no command moved must not become another mail's.
    if (!foreign.empty())
        std::fprintf(
            stderr,
            "The IMAP server %s named new places (COPYUID) for mail UID %s of '%s', which no command "
            "on its way moves; they are ignored (seen up to the answer to: %s)\n",
            endpoint_.name().c_str(), foreign.c_str(), EscapeOutsideText(selected_).c_str(),
            EscapeOutsideText(after).c_str());
}

// Marks the mail as deleted and then expunges it, in this order because UID EXPUNGE passes over
// mails without that mark. It cannot be undone, so move calls it only after a confirmed copy.
void ImapConnection::remove(std::uint32_t uid) {
    const std::string what = "remove mail UID " + std::to_string(uid) + " of '" + selected_ + "'";
    readAnswersBefore(INT_MAX, what);
    Set set(mailimap_set_new_single(uid));
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
    // From here store owns the flag list and the flag in it, and frees them together.
    StoreFlags store(mailimap_store_att_flags_new_add_flags_silent(flags));
    check(mailimap_uid_store(imap_, set.get(), store.get()), what);
    check(mailimap_uid_expunge(imap_, set.get()), what);
}

bool ImapConnection::holdsMessageId(const std::string& mailbox, const std::string& messageId) {
    const std::string what = "look for the mail " + messageId + " in '" + mailbox + "'";
    // The id is put into a quoted string, so it must come back unchanged from MessageIdOf. One
    // that is altered or turned down there throws before anything is sent.
    if (messageId.empty() || MessageIdOf("Message-ID: " + messageId + "\n") != messageId)
        throw StoreError("Cannot " + what + " on " + endpoint_.name() +
                         ": the Message-ID cannot be searched for");
    // Kept by value, since select replaces selected_; the old mailbox is selected again before the
    // result is returned.
    const std::string source = selected_;
    select(mailbox);
    exchange("UID SEARCH HEADER MESSAGE-ID \"" + messageId + "\"\r\n", what);
    const bool found = !TakeSearched(imap_).empty();
    select(source);
    return found;
}

// Reads the marks from the original while the source is selected, then leaves the search to
// findCopy. A mail that is gone, or an answer without size or date, gives false, and the target is
// not opened.
bool ImapConnection::holdsCopy(const std::string& target, std::uint32_t uid) {
    const std::string what = "look for the copy of mail UID " + std::to_string(uid) + " of '" + selected_ +
                             "' in '" + target + "'";
    exchange("UID FETCH " + std::to_string(uid) + " " + MarksItems, what);
    // Emptying fetchedAlong_ here keeps the original's answer from being read again among the
    // candidates in findCopy.
    const std::vector<Arrival> originals = ArrivalsIn(std::exchange(fetchedAlong_, {}));
    const auto original =
        std::find_if(originals.begin(), originals.end(), [uid](const Arrival& a) { return a.uid == uid; });
    if (original == originals.end() || !original->size || !original->date)
        return false;
    const std::string header = original->header;
    return findCopy(target, {*original->size, *original->date, MessageIdOf(header), HeaderDigest(header)})
               .uid != 0;
}

// Lets the server narrow the mails down by Message-ID, then compares size, arrival time and header
// digest here. The result has uid 0 when none fits. On return the mailbox that was selected before
// is selected again.
ImapConnection::Placed ImapConnection::findCopy(const std::string& target, const Marks& marks) {
    const std::string source = selected_;
    const std::string what = "look for the mail " +
                             (marks.messageId.empty() ? "without Message-ID" : marks.messageId) + " in '" +
                             target + "'";
    // What select returns is kept with the UID from the start, so it is filled in even when no
    // copy is found.
    Placed found{select(target), 0};
    // Not by size: a server may search by the size on its disk (LF line ends), not RFC822.SIZE.
    exchange("UID SEARCH " +
                 (marks.messageId.empty() ? std::string("NOT HEADER MESSAGE-ID \"\"")
                                          : "HEADER MESSAGE-ID \"" + marks.messageId + "\"") +
                 "\r\n",
             what);
    std::string set;
    for (const std::uint32_t candidate : TakeSearched(imap_))
        set += (set.empty() ? "" : ",") + std::to_string(candidate);
    if (!set.empty()) {
        exchange("UID FETCH " + set + " " + MarksItems, what);
        // Mails delivered alike in one second may share size and arrival time: the header tells them apart.
        for (const Arrival& copy : ArrivalsIn(std::exchange(fetchedAlong_, {})))
            if (found.uid == 0 && copy.size == marks.size && copy.date == marks.arrival &&
                (marks.header == 0 || HeaderDigest(copy.header) == marks.header))
                found.uid = copy.uid;
    }
    select(source);
    return found;
}

} // namespace quillo::mailstore
