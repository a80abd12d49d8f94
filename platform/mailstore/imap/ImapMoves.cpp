// Moving mails, and finding the copy a move cut short left in its target.
#include "ImapAnswers.h"
#include "ImapConnection.h"
#include "MailboxNames.h"
#include "StoreError.h"

#include <libetpan/libetpan.h>

#include <algorithm>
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
    std::optional<std::uint64_t> size;
    std::optional<std::string> date;
    std::string header;
};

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

std::string MoveWhat(std::uint32_t uid, const std::string& source, const std::string& target) {
    return "move mail UID " + std::to_string(uid) + " of '" + source + "' to '" + target + "'";
}

} // namespace

void ImapConnection::move(std::uint32_t uid, const std::string& target, Answered answered, int afterAppend) {
    const std::string what = MoveWhat(uid, selected_, target);
    if (hasMove_ && !QuotedMailbox(target).empty()) {
        if (!gathered_.empty() && gatheredTarget_ != target)
            sendGatheredMoves(what);
        gatheredTarget_ = target;
        gathered_.push_back({uid, std::move(answered), afterAppend});
        if (gathered_.size() >= MovesPerCommand)
            sendGatheredMoves(what);
        return;
    }
    readAnswersBefore(INT_MAX, what);
    if (refusedBefore({uid, answered, afterAppend}, what))
        return;
    if (beforeMovesGo_)
        beforeMovesGo_();
    Set set(mailimap_set_new_single(uid));
    Outcome outcome;
    mailimap_set* source = nullptr;
    mailimap_set* destination = nullptr;
    const int result = hasMove_
                           ? mailimap_uidplus_uid_move(imap_, set.get(), target.c_str(),
                                                       &outcome.placed.uidValidity, &source, &destination)
                           : mailimap_uidplus_uid_copy(imap_, set.get(), target.c_str(),
                                                       &outcome.placed.uidValidity, &source, &destination);
    Set ownedSource(source), ownedDestination(destination);
    const int refused = hasMove_ ? MAILIMAP_ERROR_UID_MOVE : MAILIMAP_ERROR_UID_COPY;
    if (result != refused)
        check(result, what);
    outcome.placed.uid = FirstUid(destination);
    if (result == refused)
        outcome.refusal = refusal(what);
    else if (!hasMove_ && outcome.placed.uid == 0)
        outcome.refusal = "The IMAP server " + endpoint_.name() + " did not confirm the copy when asked to " +
                          what + "; the mail stays where it was";
    else if (!hasMove_)
        remove(uid);
    answered(outcome);
}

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
    for (const Move& move : gathered_)
        after = std::max(after, move.afterAppend);
    if (after != 0)
        readAnswersBefore(after + 1, during);
    std::vector<Move> going;
    for (Move& move : std::exchange(gathered_, {}))
        if (!refusedBefore(move, MoveWhat(move.uid, selected_, gatheredTarget_)))
            going.push_back(std::move(move));
    if (going.empty())
        return;
    std::string uids;
    for (const Move& move : going)
        uids += (uids.empty() ? "" : ",") + std::to_string(move.uid);
    const std::string what = "move mail" + std::string(going.size() > 1 ? "s" : "") + " UID " + uids +
                             " of '" + selected_ + "' to '" + gatheredTarget_ + "'";
    if (beforeMovesGo_)
        beforeMovesGo_();
    SentMove sent{0, what, std::move(going)};
    if (!sendCommand({"UID MOVE " + uids + " " + QuotedMailbox(gatheredTarget_) + "\r\n"}))
        check(MAILIMAP_ERROR_STREAM, during);
    sent.tag = imap_->imap_tag;
    sentMoves_.push_back(std::move(sent));
}

void ImapConnection::readMoveAnswer(const std::string& during) {
    const SentMove sent = std::move(sentMoves_.front());
    sentMoves_.pop_front();
    const std::string refused = readRefusal(sent.tag, MAILIMAP_ERROR_UID_MOVE, sent.what, during)
                                    ? refusal(sent.what)
                                    : std::string();
    for (const Move& move : sent.moves) {
        Outcome outcome;
        outcome.refusal = refused;
        if (const auto found = copiedAlong_.find(move.uid); found != copiedAlong_.end()) {
            if (refused.empty())
                outcome.placed = found->second;
            copiedAlong_.erase(found);
        }
        move.answered(outcome);
    }
}

void ImapConnection::remove(std::uint32_t uid) {
    const std::string what = "remove mail UID " + std::to_string(uid) + " of '" + selected_ + "'";
    readAnswersBefore(INT_MAX, what);
    Set set(mailimap_set_new_single(uid));
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
    StoreFlags store(mailimap_store_att_flags_new_add_flags_silent(flags));
    check(mailimap_uid_store(imap_, set.get(), store.get()), what);
    check(mailimap_uid_expunge(imap_, set.get()), what);
}

bool ImapConnection::holdsMessageId(const std::string& mailbox, const std::string& messageId) {
    const std::string what = "look for the mail " + messageId + " in '" + mailbox + "'";
    if (messageId.empty() || MessageIdOf("Message-ID: " + messageId + "\n") != messageId)
        throw StoreError("Cannot " + what + " on " + endpoint_.name() +
                         ": the Message-ID cannot be searched for");
    const std::string source = selected_;
    select(mailbox);
    exchange("UID SEARCH HEADER MESSAGE-ID \"" + messageId + "\"\r\n", what, MAILIMAP_ERROR_UID_SEARCH);
    const bool found = !TakeSearched(imap_).empty();
    select(source);
    return found;
}

bool ImapConnection::holdsCopy(const std::string& target, std::uint32_t uid) {
    const std::string source = selected_;
    const std::string what =
        "look for the copy of mail UID " + std::to_string(uid) + " of '" + source + "' in '" + target + "'";
    // Mails delivered alike in one second may share size and arrival time: the header tells them apart.
    exchange("UID FETCH " + std::to_string(uid) + " (RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])\r\n", what,
             MAILIMAP_ERROR_UID_FETCH);
    const std::vector<Arrival> originals = ArrivalsIn(std::exchange(fetchedAlong_, {}));
    const auto original =
        std::find_if(originals.begin(), originals.end(), [uid](const Arrival& a) { return a.uid == uid; });
    if (original == originals.end() || !original->size || !original->date)
        return false;
    const std::string messageId = MessageIdOf(original->header);

    select(target);
    std::string criteria = "SMALLER " + std::to_string(std::uint64_t(*original->size) + 1);
    if (*original->size > 0)
        criteria += " LARGER " + std::to_string(*original->size - 1);
    if (!messageId.empty())
        criteria += " HEADER MESSAGE-ID \"" + messageId + "\"";
    exchange("UID SEARCH " + criteria + "\r\n", what, MAILIMAP_ERROR_UID_SEARCH);
    const std::vector<std::uint32_t> candidates = TakeSearched(imap_);
    bool found = false;
    if (!candidates.empty()) {
        std::string set;
        for (const std::uint32_t candidate : candidates)
            set += (set.empty() ? "" : ",") + std::to_string(candidate);
        exchange("UID FETCH " + set + " (INTERNALDATE BODY.PEEK[HEADER])\r\n", what,
                 MAILIMAP_ERROR_UID_FETCH);
        for (const Arrival& copy : ArrivalsIn(std::exchange(fetchedAlong_, {})))
            found = found || (copy.date == original->date && copy.header == original->header);
    }
    select(source);
    return found;
}

} // namespace quillo::mailstore
