#include "ImapConnection.h"

#include "ImapAnswers.h"
#include "ImapSaslSession.h"
#include "MailboxNames.h"
#include "StoreError.h"
#include "TlsCheck.h"
#include "quillo/OutsideText.h"
#include "quillo/stop_request.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>
#include <strings.h>

namespace quillo::mailstore {
namespace {

// An imap:// port that is really a TLS port waits for our handshake as we wait for its greeting.
constexpr std::chrono::seconds GreetingWait{10};
// Ending a session after a failure must not hold up what comes next.
constexpr std::chrono::seconds LogoutWait{3};
// After a stop request, the mail in hand is still logged and moved within this time, so that the
// program ends within 5 s of the request.
constexpr std::chrono::seconds FinishWait{4};
// A command sent while an answer is still unread must fit the socket buffers, or the server,
// blocked on sending that answer, and this side, blocked on sending the command, wait for each other.
constexpr std::size_t SentAlongBytes = 64 * 1024;
// A command up to this size is copied whole to leave in one write.
constexpr std::size_t OneWriteBytes = 1 << 20;

using ListResult = std::unique_ptr<clist, Freer<clist, mailimap_list_result_free>>;
using Capabilities =
    std::unique_ptr<mailimap_capability_data, Freer<mailimap_capability_data, mailimap_capability_data_free>>;

bool IsNoselect(const mailimap_mbx_list_flags* flags) {
    if (!flags)
        return false;
    if (flags->mbf_type == MAILIMAP_MBX_LIST_FLAGS_SFLAG &&
        flags->mbf_sflag == MAILIMAP_MBX_LIST_SFLAG_NOSELECT)
        return true;
    for (clistiter* it = clist_begin(flags->mbf_oflags); it; it = clist_next(it)) {
        const auto* flag = static_cast<const mailimap_mbx_list_oflag*>(clist_content(it));
        if (flag->of_type == MAILIMAP_MBX_LIST_OFLAG_FLAG_EXT && flag->of_flag_ext &&
            strcasecmp(flag->of_flag_ext, "NonExistent") == 0)
            return true;
    }
    return false;
}

} // namespace

ImapConnection::ImapConnection(const ImapEndpoint& endpoint, SignIn& signIn,
                               const std::filesystem::path& caFile, LinkLimits limits)
    : endpoint_(endpoint) {
    link_ = std::make_unique<NetworkLink>(endpoint_, limits);
    imap_ = mailimap_new(0, nullptr);
    if (!imap_)
        throw StoreError("Cannot make an IMAP session for " + endpoint_.name());
    try {
        connect(caFile);
        ImapSaslSession session(imap_, endpoint_.name());
        signIn.signIn(session);
        learnCapabilities("after the logon");
        if (!offers("UIDPLUS"))
            throw StoreError("The IMAP server " + endpoint_.name() +
                             " does not offer UIDPLUS, which the store needs to change single mails safely");
        hasMove_ = offers("MOVE");
    } catch (...) {
        logout();
        mailimap_free(imap_);
        throw;
    }
}

ImapConnection::~ImapConnection() {
    logout();
    mailimap_free(imap_);
}

void ImapConnection::connect(const std::filesystem::path& caFile) {
    if (endpoint_.implicitTls)
        link_->startTls(caFile);
    else
        link_->expectAnswerWithin(std::min(GreetingWait, link_->limits().progress));
    mailstream* stream = mailstream_new(link_->lowStream(), 8192);
    if (!stream)
        throw StoreError("Out of memory for the connection to " + endpoint_.name());
    const int result = mailimap_connect(imap_, stream);
    if (result != MAILIMAP_NO_ERROR_AUTHENTICATED && result != MAILIMAP_NO_ERROR_NON_AUTHENTICATED) {
        std::string why = link_->broken() ? link_->failure() : "its greeting cannot be read";
        if (!endpoint_.implicitTls && link_->failure().starts_with("no answer"))
            why += " (if this port expects TLS from the start, use imaps://)";
        throw StoreError("Cannot connect to the IMAP server " + endpoint_.name() + ": " + why);
    }
    if (endpoint_.implicitTls)
        return;
    learnCapabilities("before STARTTLS");
    if (offers("STARTTLS")) {
        check(mailimap_starttls(imap_), "start TLS");
        // Anything already read would pass as sent under TLS.
        if (imap_->imap_stream->read_buffer_len != 0)
            throw StoreError(
                "The IMAP server " + endpoint_.name() +
                " sent more after agreeing to STARTTLS, before TLS began; the connection is refused");
        link_->startTls(caFile);
        ForgetCapabilities(imap_); // what was said before TLS may have been changed on the way
    } else if (!endpoint_.loopback) {
        throw StoreError(
            "The IMAP server " + endpoint_.name() +
            " does not offer STARTTLS; the password is never sent in plain text to another machine");
    }
}

bool ImapConnection::offers(const char* capability) const {
    return mailimap_has_extension(imap_, const_cast<char*>(capability));
}

void ImapConnection::learnCapabilities(const std::string& when) {
    if (KnowsCapabilities(imap_))
        return;
    const std::string what = "list its capabilities " + when;
    readAnswersBefore(INT_MAX, what);
    mailimap_capability_data* raw = nullptr;
    check(mailimap_capability(imap_, &raw), what);
    Capabilities owned(raw);
}

bool ImapConnection::sendCommand(std::initializer_list<std::string_view> parts) {
    std::string command = std::to_string(++imap_->imap_tag) + " ";
    std::size_t size = command.size();
    for (const std::string_view part : parts)
        size += part.size();
    if (size > OneWriteBytes) { // a literal this large fills whole segments by itself
        if (!write(command))
            return false;
        command.clear();
        for (const std::string_view part : parts)
            if (!write(part))
                return false;
        return true;
    }
    command.reserve(size);
    for (const std::string_view part : parts)
        command += part;
    return write(command);
}

std::string ImapConnection::tagged(std::string_view command) {
    return std::to_string(++imap_->imap_tag) + " " + std::string(command);
}

bool ImapConnection::write(std::string_view text) {
    // libetpan's buffer is empty between commands: text larger than it goes out in one write.
    return mailstream_write(imap_->imap_stream, text.data(), text.size()) ==
               static_cast<ssize_t>(text.size()) &&
           mailstream_flush(imap_->imap_stream) != -1;
}

void ImapConnection::settle(const std::string& during) {
    // Moves and log entries asked for before a stop request are carried out and confirmed, so that
    // what a pass logged is also moved and counted.
    if (qc_stop_requested() && (!gathered_.empty() || !sentMoves_.empty() || !sentAppends_.empty()))
        link_->finishAfterStop(FinishWait);
    sendGatheredMoves(during);
    readAnswersBefore(INT_MAX, during);
}

std::vector<ImapConnection::Mailbox> ImapConnection::list(const std::string& pattern) {
    const std::string what = "list the mailboxes '" + pattern + "'";
    readAnswersBefore(INT_MAX, what);
    clist* raw = nullptr;
    check(mailimap_list(imap_, "", pattern.c_str(), &raw), what);
    ListResult owned(raw);
    std::vector<Mailbox> mailboxes;
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it)) {
        const auto* entry = static_cast<const mailimap_mailbox_list*>(clist_content(it));
        mailboxes.push_back({entry->mb_name, entry->mb_delimiter, !IsNoselect(entry->mb_flag)});
    }
    return mailboxes;
}

void ImapConnection::create(const std::string& mailbox) {
    const std::string what = "create the mailbox '" + mailbox + "'";
    readAnswersBefore(INT_MAX, what);
    check(mailimap_create(imap_, mailbox.c_str()), what);
}

std::uint32_t ImapConnection::select(const std::string& mailbox) {
    if (mailbox == selected_)
        return uidValidity_;
    const std::string what = "open the mailbox '" + mailbox + "'";
    sendGatheredMoves(what); // their UIDs are this mailbox's
    readAnswersBefore(INT_MAX, what);
    ahead_.reset(); // its UID would name another mail here
    copiedAlong_.clear();
    selected_.clear();
    check(mailimap_select(imap_, mailbox.c_str()), what);
    selected_ = mailbox;
    uidValidity_ = imap_->imap_selection_info ? imap_->imap_selection_info->sel_uidvalidity : 0;
    return uidValidity_;
}

ImapConnection::Listing ImapConnection::uids(std::uint32_t largerThan) {
    const std::string what = "list the mails of '" + selected_ + "'";
    settle(what); // a mail moved is no longer listed
    const int all = imap_->imap_tag + 1;
    const int larger = all + 1;
    std::string both = tagged("UID SEARCH ALL\r\n");
    both += tagged("UID SEARCH LARGER " + std::to_string(largerThan) + "\r\n");
    if (!write(both))
        check(MAILIMAP_ERROR_STREAM, what);
    Listing listing;
    for (auto [tag, uids] : {std::pair{all, &listing.uids}, std::pair{larger, &listing.larger}}) {
        if (!readAnswer(tag, what))
            throw StoreError(refusal(what));
        *uids = TakeSearched(imap_);
        std::erase(*uids, 0u);
        std::sort(uids->begin(), uids->end());
    }
    return listing;
}

ImapConnection::Placed ImapConnection::append(const std::string& mailbox, std::string_view bytes) {
    // Shared: a failure while reading an earlier answer leaves this one's reader waiting.
    const auto outcome = std::make_shared<Outcome>();
    const int sent = appendLater(mailbox, bytes, [outcome](const Outcome& answer) { *outcome = answer; });
    awaitAnswer(sent, "store a mail in '" + mailbox + "'");
    if (!outcome->refusal.empty())
        throw StoreError(outcome->refusal);
    return outcome->placed;
}

int ImapConnection::appendLater(const std::string& mailbox, std::string_view bytes, Answered answered) {
    const std::string what = "store a mail in '" + mailbox + "'";
    // A pass hands over no mail after a stop request: this is the log entry of the mail in hand.
    if (qc_stop_requested())
        link_->finishAfterStop(FinishWait);
    const std::string quoted = QuotedMailbox(mailbox);
    if (!offers("LITERAL+") || quoted.empty()) {
        readAnswersBefore(INT_MAX, what);
        Outcome outcome;
        const int result =
            mailimap_uidplus_append(imap_, mailbox.c_str(), nullptr, nullptr, bytes.data(), bytes.size(),
                                    &outcome.placed.uidValidity, &outcome.placed.uid);
        if (result != MAILIMAP_ERROR_APPEND)
            check(result, what);
        else
            outcome = {{}, refusal(what)};
        answered(outcome);
        return 0;
    }
    // With LITERAL+ the mail goes along with the command, without waiting for the server's go-ahead.
    if (bytes.size() > SentAlongBytes)
        readAnswersBefore(INT_MAX, what);
    const std::string command = "APPEND " + quoted + " {" + std::to_string(bytes.size()) + "+}\r\n";
    if (!sendCommand({command, bytes, "\r\n"}))
        check(MAILIMAP_ERROR_STREAM, what);
    sentAppends_.push_back({imap_->imap_tag, what, std::move(answered)});
    return imap_->imap_tag;
}

void ImapConnection::awaitAnswer(int sent, const std::string& during) {
    if (sent == 0)
        return;
    if (qc_stop_requested())
        link_->finishAfterStop(FinishWait);
    readAnswersBefore(sent + 1, during);
}

bool ImapConnection::usable() const {
    return !link_->broken();
}

void ImapConnection::exchange(const std::string& command, const std::string& what) {
    readAnswersBefore(INT_MAX, what);
    if (!sendCommand({command}))
        check(MAILIMAP_ERROR_STREAM, what);
    if (!readAnswer(imap_->imap_tag, what))
        throw StoreError(refusal(what));
}

void ImapConnection::logout() noexcept {
    if (loggedOut_)
        return;
    loggedOut_ = true;
    // After a failure the server may be gone or mid-answer: a LOGOUT would only wait.
    if (imap_->imap_stream && !link_->broken()) {
        link_->limitWaitsTo(LogoutWait);
        try {
            settle("log out");
        } catch (const StoreError&) {
            return; // the server is not listening to the session any more
        }
        mailimap_logout(imap_);
    }
}

} // namespace quillo::mailstore
