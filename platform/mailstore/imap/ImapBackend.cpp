/*
 * Keeps archives as mailboxes on an IMAP server and sends saves and moves without waiting for
 * their answers. Both return a message whose location is a prefix and a running number; the answer
 * fills the onTheirWay_ entry of that number, and settle then puts the real place into the message
 * or throws the refusal. A move is also written to the move record before it is sent, and entries
 * finishes what an earlier run left there before it lists a mailbox. UIDs count only within the
 * selected mailbox, so work on a message starts with selectMessage. logoff comes last and reports
 * a refusal that was never settled.
 */
#include "ImapBackend.h"

#include "ArchiveNames.h"
#include "FileIo.h"
#include "ImapAnswers.h"
#include "MailboxNames.h"
#include "StoreError.h"
#include "StreamingFetch.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <strings.h>

namespace quillo::mailstore {
namespace {

// Only an LF without a CR before it gains one, so text that already has CRLF passes unchanged:
// "a\nb\r\n" becomes "a\r\nb\r\n". A lone CR stays as it is.
std::string ToCrlf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

// A place without a UID becomes the empty string, which settle and placeOfMoved take as "the
// server did not say".
std::string Location(const ImapConnection::Placed& placed) {
    return placed.uid == 0 ? std::string()
                           : std::to_string(placed.uidValidity) + ":" + std::to_string(placed.uid);
}

// "<UIDVALIDITY>:<UID>"; UID 0 when it is none.
ImapConnection::Placed PlaceOf(const std::string& location) {
    const auto colon = location.find(':');
    ImapConnection::Placed place;
    // Without a colon, find gives npos, and min keeps the end pointer inside the string.
    // from_chars leaves its target alone when it finds no number, so malformed text keeps the
    // default values.
    std::from_chars(location.data(), location.data() + std::min(colon, location.size()), place.uidValidity);
    if (colon != std::string::npos)
        std::from_chars(location.data() + colon + 1, location.data() + location.size(), place.uid);
    return place;
}

bool SameMailbox(const std::string& a, const std::string& b) {
    // INBOX is one mailbox however it is written.
    return a == b || (strcasecmp(a.c_str(), "INBOX") == 0 && strcasecmp(b.c_str(), "INBOX") == 0);
}

char RootDelimiter(ImapConnection& imap) {
    const auto root = imap.list("");
    return root.empty() ? '\0' : root.front().delimiter;
}

// The user name travels inside commands: CR, LF or NUL would end one early and let the rest be
// read as a command of its own, so it is refused before connecting.
ImapEndpoint EndpointOf(const ImapSettings& settings) {
    ImapEndpoint endpoint = ParseImapUrl(settings.url);
    // The length 3 is given because a plain literal would end at its NUL, and the NUL would not be
    // searched for.
    if (settings.user.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw StoreError("The IMAP user name for " + endpoint.name() + " holds CR, LF or NUL; it is refused");
    return endpoint;
}

LinkLimits LimitsOf(const ImapSettings& settings) {
    LinkLimits limits;
    limits.progress = std::chrono::seconds(settings.timeoutSeconds);
    return limits;
}

} // namespace

// Members are initialised in the order the class declares them, so root_ has to stand before
// moves_, and imap_ before delimiter_, whose value is asked of the server through it.
ImapBackend::ImapBackend(const ImapSettings& settings, SignIn& signIn, fs::path root)
    : root_(std::move(root)), maxMailBytes_(settings.maxMailBytes),
      imap_(EndpointOf(settings), signIn, settings.caFile, LimitsOf(settings)), moves_(root_),
      delimiter_(RootDelimiter(imap_)) {
    // Records are synced here once for a whole set of moves, just before the set goes out. The
    // callback holds this, so the backend must stay at its address.
    imap_.beforeMovesGo([this] { moves_.sync(); });
}

std::string ImapBackend::mailbox(std::string_view archive) const {
    return MailboxForArchive(archive, delimiter_);
}

// Called for the exception that an unusable name raises; the result is dropped.
void ImapBackend::checkName(std::string_view archive) const {
    mailbox(archive);
}

// Asked of the server once and then kept. createArchive adds the mailboxes it makes, but nothing
// here notices one that another client makes or deletes later.
const std::vector<ImapConnection::Mailbox>& ImapBackend::mailboxes() {
    if (!mailboxes_)
        mailboxes_ = imap_.list("*");
    return *mailboxes_;
}

// Returns the server's own spelling, which may differ from the archive's name for INBOX, or an
// empty string when no selectable mailbox matches.
std::string ImapBackend::archiveId(std::string_view archive) {
    const std::string name = mailbox(archive);
    for (const auto& found : mailboxes())
        if (found.selectable && SameMailbox(found.name, name))
            return found.name;
    return {};
}

void ImapBackend::createArchive(std::string_view archive) {
    mailbox(archive); // validates the whole name first
    // Goes from the outermost parent inwards: "a/b/c" handles "a", then "a/b", then "a/b/c". For
    // the last part slash is npos, substr takes the whole name and the loop returns.
    for (std::size_t slash = archive.find('/');; slash = archive.find('/', slash + 1)) {
        const std::string_view part = archive.substr(0, slash);
        if (archiveId(part).empty()) {
            imap_.create(mailbox(part));
            // archiveId has just filled mailboxes_, so it can be dereferenced. Without the new
            // entry, later lookups would miss the mailbox and try to create it again.
            mailboxes_->push_back({mailbox(part), delimiter_, true});
        }
        // Made for mailboxes that already existed too, since the local folder may still be
        // missing.
        MakeDirectory(root_ / FolderForArchive(part), 0700);
        if (slash == std::string_view::npos)
            return;
    }
}

std::string ImapBackend::archiveAtPath(std::string_view folderPath) {
    std::string name = ArchiveAtFolderPath(root_, folderPath);
    if (archiveId(name).empty())
        throw StoreError("'" + std::string(folderPath) + "' names the archive '" + name + "', but " +
                         imap_.endpoint().name() + " has no such mailbox");
    return name;
}

std::vector<std::string> ImapBackend::archives() {
    std::vector<std::string> names;
    // Mailboxes that cannot be selected, or whose names map to no archive name, are left out.
    for (const auto& found : mailboxes())
        if (auto name = ArchiveForMailbox(found.name, found.delimiter); found.selectable && name)
            names.push_back(std::move(*name));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<MessageRef> ImapBackend::entries(std::string_view archive) {
    const std::uint32_t validity = imap_.select(mailbox(archive));
    ImapConnection::Listing listing = imap_.uids(maxMailBytes_);
    std::vector<std::uint32_t>& uids = listing.uids;
    // Runs before the list is built, because it erases the mails whose interrupted moves it
    // completes; listed, they would be handed over a second time.
    finishMoves(archive, validity, uids);
    // A mail too large to handle stays out of the list, so a pass goes on without it.
    const std::vector<std::uint32_t>& tooLarge = listing.larger;
    std::vector<MessageRef> refs;
    // Remembered for fetchNextAhead. Mails over the limit are not in it, so they are never fetched
    // ahead.
    listedArchive_ = archive;
    listedUids_.clear();
    for (const std::uint32_t uid : uids) {
        if (std::binary_search(tooLarge.begin(), tooLarge.end(), uid)) {
            std::fprintf(
                stderr,
                "Fehler: the mail UID %u of '%.*s' on %s is larger than the store's limit of %u bytes "
                "(ImapMaxMailBytes); it stays where it is\n",
                uid, static_cast<int>(archive.size()), archive.data(), imap_.endpoint().name().c_str(),
                maxMailBytes_);
            continue;
        }
        refs.push_back({std::string(archive), Location({validity, uid}), MailKind});
        listedUids_.push_back(uid);
    }
    return refs;
}

// Expects the archive's mailbox to be selected and uids to be ascending, as lower_bound needs. A
// recorded mail that is no longer listed, or was recorded under another UIDVALIDITY, has nothing
// left to move, and only its record is ended.
void ImapBackend::finishMoves(std::string_view archive, std::uint32_t validity,
                              std::vector<std::uint32_t>& uids) {
    for (const MoveRecord::Move& cut : moves_.unfinished(archive)) {
        const ImapConnection::Placed place = PlaceOf(cut.location);
        const auto listed = std::lower_bound(uids.begin(), uids.end(), place.uid);
        if (place.uidValidity == validity && listed != uids.end() && *listed == place.uid) {
            // Refused (the target gone, say): the mail stays listed and is handed over again.
            bool moved = true;
            try {
                // The copy arrived but the original was not removed, so only the removal is left;
                // moving again would make a second copy.
                if (imap_.holdsCopy(cut.target, place.uid)) {
                    imap_.remove(place.uid);
                } else if (!cut.afterMessageId.empty() &&
                           !imap_.holdsMessageId(cut.afterFolder, cut.afterMessageId)) {
                    moved = false; // what was to be stored first never was: the mail is handed over again
                } else {
                    imap_.move(place.uid, cut.target, [&moved](const ImapConnection::Outcome& outcome) {
                        moved = outcome.refusal.empty();
                    });
                    imap_.settle("finish the move of mail UID " + std::to_string(place.uid));
                }
            } catch (const StoreError&) {
                // A refusal on a working connection concerns this mail alone. On a lost connection
                // the exception leaves before the record is ended, so the next listing tries
                // again.
                if (!imap_.usable())
                    throw;
                moved = false;
            }
            if (moved)
                uids.erase(listed);
        }
        // Ended even when the move did not happen: the mail is then still in uids and gets handled
        // as a fresh one.
        moves_.end(cut);
    }
}

// Leaves the message's mailbox selected, which the calls using the returned UID rely on.
std::uint32_t ImapBackend::selectMessage(const MessageRef& message) {
    const std::string& location = message.location;
    const auto [validity, uid] = PlaceOf(location);
    if (uid == 0)
        throw StoreError("'" + location + "' is not the place of a mail in '" + message.archive + "'");
    // A changed UIDVALIDITY means the old UIDs may now name other mails, so going on could load or
    // remove the wrong one.
    if (imap_.select(mailbox(message.archive)) != validity)
        throw StoreError("The mailbox '" + message.archive + "' on " + imap_.endpoint().name() +
                         " was made anew since its mails were listed; list them again");
    return uid;
}

MailMessage ImapBackend::load(const MessageRef& message) {
    const std::uint32_t uid = selectMessage(message);
    UniqueFd file = FetchToFile(imap_, uid, root_ / Store::FilesAreaName, maxMailBytes_);
    fetchNextAhead(message.archive, uid);
    return MailMessage::FromDescriptor(std::move(file),
                                       "mail UID " + std::to_string(uid) + " of '" + message.archive + "'");
}

void ImapBackend::fetchNextAhead(const std::string& archive, std::uint32_t uid) {
    if (archive != listedArchive_)
        return;
    // The next higher UID is wanted, whether or not uid itself is listed: with 4, 7 and 9 listed,
    // loading 7 asks for 9, and loading 9 asks for nothing.
    const auto next = std::upper_bound(listedUids_.begin(), listedUids_.end(), uid);
    if (next != listedUids_.end())
        imap_.fetchAhead(*next, FetchPieceBytes);
}

// UIDVALIDITY and UID name a message within its mailbox; a move gives it a new UID.
std::string ImapBackend::identity(const MessageRef& message) const {
    // The number behind the prefix means something only to this object, so an identity built from
    // it could not be matched later.
    if (message.location.starts_with(UnconfirmedPrefix))
        throw StoreError("The place of the mail in '" + message.archive + "' has not been confirmed yet");
    return "imap:" + mailbox(message.archive) + ";" + message.location;
}

void ImapBackend::checkKind(int kind) const {
    if (kind != MailKind)
        throw StoreError("An IMAP mailbox holds mails (kind " + std::to_string(MailKind) +
                         ") only, not entries of kind " + std::to_string(kind));
}

// Returns before the server has answered, so success here does not mean the mail is stored. A
// refusal shows up in settle or logoff, or in a move that follows.
MessageRef ImapBackend::save(std::string_view archive, int kind, std::string_view bytes) {
    checkKind(kind);
    const std::uint64_t number = ++sentLater_;
    const int sent = imap_.appendLater(
        mailbox(archive), ToCrlf(bytes),
        [this, number](const ImapConnection::Outcome& outcome) { answered(number, outcome); });
    // The callback reaches the entry with [] as well, so it does not matter whether the answer or
    // this line comes first.
    OnItsWay& pending = onTheirWay_[number];
    pending.origin = {std::string(archive), {}, kind};
    pending.sent = sent;
    // The move that follows may be of the mail this one was made from, so move makes it depend on
    // this save. The Message-ID lets finishMoves check after a cut whether the save arrived.
    lastSave_ = {number, sent, mailbox(archive), MessageIdOf(bytes)};
    return {std::string(archive), std::string(UnconfirmedPrefix) + std::to_string(number), kind};
}

void ImapBackend::answered(std::uint64_t number, const ImapConnection::Outcome& outcome) {
    OnItsWay& pending = onTheirWay_[number];
    pending.answered = true;
    pending.refusal = outcome.refusal;
    pending.lookFor = outcome.marks;
    // May still be empty after success, when the server named no place; settle then searches for a
    // moved mail.
    if (outcome.refusal.empty())
        pending.location = Location(outcome.placed);
}

// The marks are what is known of the mail from reading it earlier; findCopy needs them to
// recognise it in the target mailbox.
std::string ImapBackend::placeOfMoved(const OnItsWay& move, std::string_view archive) {
    const std::string where = "The IMAP server " + imap_.endpoint().name() + " moved a mail to '" +
                              std::string(archive) + "' without saying its new place";
    if (!move.lookFor)
        throw StoreError(where + ", and the mail was not read in this logon to be looked for there");
    const std::string location = Location(imap_.findCopy(move.target, *move.lookFor));
    if (location.empty())
        throw StoreError(where +
                         ", and it is not found there by its Message-ID, size, arrival time and header");
    return location;
}

void ImapBackend::replace(MessageRef& message, std::string_view bytes) {
    // A message still on its way has no UID yet, and selectMessage would refuse it.
    settle(message);
    // The new text is stored before the old goes: a failure in between leaves both, never none.
    const std::uint32_t old = selectMessage(message);
    message.location = Location(imap_.append(mailbox(message.archive), ToCrlf(bytes)));
    imap_.remove(old);
}

void ImapBackend::move(MessageRef& message, std::string_view targetArchive) {
    const std::uint32_t uid = selectMessage(message);
    const std::string target = archiveId(targetArchive);
    if (target.empty())
        throw StoreError("The target archive '" + std::string(targetArchive) + "' does not exist on " +
                         imap_.endpoint().name());
    const std::uint64_t number = ++sentLater_;
    // Kept so that settle can give the caller back the old archive and place if the move is
    // refused.
    onTheirWay_[number].origin = message;
    onTheirWay_[number].target = target;
    MoveRecord::Move record{message.archive, message.location, target};
    int after = 0;
    // The entry is gone once the save has been settled, and the move then depends on nothing.
    // Otherwise a refused save stops the move, an unanswered one is made its condition, and an
    // accepted one needs no more care.
    if (const auto save = onTheirWay_.find(lastSave_.number); save != onTheirWay_.end()) {
        if (!save->second.refusal.empty()) {
            // Nothing is sent or recorded. The refusal is entered as if the server had answered,
            // so the caller learns of it through settle or logoff like any other.
            answered(number, {{},
                              "Did not move the mail to '" + std::string(targetArchive) +
                                  "', since the mail stored before it was refused: " + save->second.refusal});
            message.archive = targetArchive;
            message.location = std::string(UnconfirmedPrefix) + std::to_string(number);
            return;
        }
        if (!save->second.answered) {
            after = lastSave_.sent;
            record.afterFolder = lastSave_.mailbox;
            record.afterMessageId = lastSave_.messageId;
        }
    }
    // On disk before the command goes (one sync for the set it goes in): a cut at any point after
    // it is finished, never redone.
    moves_.begin(record, true);
    // Runs when the answer is read, usually after move has returned, so record and number are
    // captured by value.
    const auto moved = [this, record, number](const ImapConnection::Outcome& outcome) {
        answered(number, outcome);
        // Refused by the server: begun in the record, so the next listing tries it again. Refused
        // before it went out: never made, and the mail is handed over again.
        if (!outcome.refusal.empty() && outcome.sent)
            return;
        try {
            moves_.end(record);
        } catch (const StoreError&) {
            // Answers are read by whatever call comes next; a lost end only makes the next listing look
            // again.
        }
    };
    imap_.move(uid, target, moved, after);
    message.archive = targetArchive;
    message.location = std::string(UnconfirmedPrefix) + std::to_string(number);
}

void ImapBackend::settle(MessageRef& message) {
    if (!message.location.starts_with(UnconfirmedPrefix))
        return;
    const auto found = onTheirWay_.find(std::stoull(message.location.substr(UnconfirmedPrefix.size())));
    if (found == onTheirWay_.end())
        throw StoreError("The place of a mail in '" + message.archive + "' is not known to this logon");
    if (!found->second.answered) {
        const std::string during = "confirm that a mail reached '" + message.archive + "'";
        // Only save notes a command number to wait for; a move is confirmed by settling the
        // connection as a whole.
        if (found->second.sent != 0)
            imap_.awaitAnswer(found->second.sent, during);
        else
            imap_.settle(during);
    }
    // Taken out before anything can throw, so a refusal is reported once and logoff does not
    // repeat it. A second copy of the same message can no longer be settled.
    const OnItsWay done = std::move(found->second);
    onTheirWay_.erase(found);
    if (!done.refusal.empty()) {
        message = done.origin; // the mail is still where it was; a saved one is not saved
        throw StoreError(done.refusal);
    }
    // Only moves have a target. A save whose answer named no place ends with an empty location.
    message.location =
        done.location.empty() && !done.target.empty() ? placeOfMoved(done, message.archive) : done.location;
}

void ImapBackend::logoff() {
    imap_.settle("confirm the moves and mails stored before logging off");
    for (const auto& [number, pending] : onTheirWay_) {
        if (!pending.refusal.empty()) {
            // Copied, because clear() destroys the entry it belongs to. Clearing and logging out
            // come before the throw so that the session is closed either way; only one refusal is
            // reported.
            const std::string refusal = pending.refusal;
            onTheirWay_.clear();
            imap_.logout();
            throw StoreError(refusal);
        }
    }
    onTheirWay_.clear();
    imap_.logout();
}

void ImapBackend::deliver(std::string_view archive, int kind, const std::vector<fs::path>& files) {
    checkKind(kind);
    const std::string name = archiveId(archive);
    if (name.empty())
        throw StoreError("There is no archive '" + std::string(archive) + "' on " + imap_.endpoint().name());
    std::vector<std::string> messages;
    // An unreadable file therefore stops the delivery before it begins. A refusal by the server
    // part way through leaves the mails before it delivered.
    for (const fs::path& file : files) // every file is read before the first is delivered
        messages.push_back(ToCrlf(ReadWholeFile(file)));
    for (const std::string& message : messages)
        imap_.append(name, message);
}

} // namespace quillo::mailstore
