#include "ImapConnection.h"

#include "ImapSaslSession.h"
#include "StoreError.h"
#include "TlsCheck.h"
#include "quillo/OutsideText.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <strings.h>

namespace quillo::mailstore {
namespace {

// An imap:// port that is really a TLS port waits for our handshake as we wait for its greeting.
constexpr std::chrono::seconds GreetingWait{10};
// Ending a session after a failure must not hold up what comes next.
constexpr std::chrono::seconds LogoutWait{3};
// A command sent while an answer is still unread must fit the socket buffers, or the server,
// blocked on sending that answer, and this side, blocked on sending the command, wait for each other.
constexpr std::size_t SentAlongBytes = 64 * 1024;

template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* value) const {
        if (value)
            Free(value);
    }
};
using ListResult = std::unique_ptr<clist, Freer<clist, mailimap_list_result_free>>;
using SearchResult = std::unique_ptr<clist, Freer<clist, mailimap_search_result_free>>;
using FetchResult = std::unique_ptr<clist, Freer<clist, mailimap_fetch_list_free>>;
using SearchKey = std::unique_ptr<mailimap_search_key, Freer<mailimap_search_key, mailimap_search_key_free>>;
using Set = std::unique_ptr<mailimap_set, Freer<mailimap_set, mailimap_set_free>>;
using StoreFlags =
    std::unique_ptr<mailimap_store_att_flags, Freer<mailimap_store_att_flags, mailimap_store_att_flags_free>>;
using Capabilities =
    std::unique_ptr<mailimap_capability_data, Freer<mailimap_capability_data, mailimap_capability_data_free>>;

std::uint32_t FirstUid(const mailimap_set* set) {
    if (!set || !set->set_list || clist_isempty(set->set_list))
        return 0;
    return static_cast<const mailimap_set_item*>(clist_content(clist_begin(set->set_list)))->set_first;
}

// Where the server says (APPENDUID) the mail of the APPEND answered last was put.
ImapConnection::Placed AppendedAt(const mailimap* imap) {
    ImapConnection::Placed placed;
    if (!imap->imap_response_info || !imap->imap_response_info->rsp_extension_list)
        return placed;
    for (clistiter* it = clist_begin(imap->imap_response_info->rsp_extension_list); it; it = clist_next(it)) {
        const auto* data = static_cast<const mailimap_extension_data*>(clist_content(it));
        if (data->ext_extension == &mailimap_extension_uidplus &&
            data->ext_type == MAILIMAP_UIDPLUS_RESP_CODE_APND) {
            const auto* code = static_cast<const mailimap_uidplus_resp_code_apnd*>(data->ext_data);
            placed.uidValidity = code->uid_uidvalidity;
            placed.uid = FirstUid(code->uid_set);
            break;
        }
    }
    return placed;
}

struct FetchedItems {
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> size;
    const mailimap_msg_att_body_section* body = nullptr;
};

FetchedItems ItemsOf(const mailimap_msg_att* message) {
    FetchedItems items;
    for (clistiter* item = clist_begin(message->att_list); item; item = clist_next(item)) {
        const auto* attribute = static_cast<const mailimap_msg_att_item*>(clist_content(item));
        if (attribute->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC)
            continue;
        const mailimap_msg_att_static* data = attribute->att_data.att_static;
        if (data->att_type == MAILIMAP_MSG_ATT_UID)
            items.uid = data->att_data.att_uid;
        else if (data->att_type == MAILIMAP_MSG_ATT_RFC822_SIZE)
            items.size = data->att_data.att_rfc822_size;
        else if (data->att_type == MAILIMAP_MSG_ATT_BODY_SECTION)
            items.body = data->att_data.att_body_section;
    }
    return items;
}

// The mailbox as an IMAP quoted string; empty when it cannot be one.
std::string Quoted(const std::string& mailbox) {
    std::string quoted = "\"";
    for (const char c : mailbox) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return {};
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string FetchWhat(std::uint32_t uid, std::uint64_t offset, const std::string& mailbox) {
    return "send mail UID " + std::to_string(uid) + " of '" + mailbox + "' from byte " +
           std::to_string(offset);
}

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

// A FETCH sent, and once read, its answer.
struct ImapConnection::Ahead {
    int tag = 0;
    std::uint32_t uid = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool askSize = false;
    bool answered = false;
    FetchResult messages;
    std::string refusal; // the server's words when it refused
};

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
        refreshCapabilities("after the logon");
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
    refreshCapabilities("before STARTTLS");
    if (offers("STARTTLS")) {
        check(mailimap_starttls(imap_), "start TLS");
        // Anything already read would pass as sent under TLS.
        if (imap_->imap_stream->read_buffer_len != 0)
            throw StoreError(
                "The IMAP server " + endpoint_.name() +
                " sent more after agreeing to STARTTLS, before TLS began; the connection is refused");
        link_->startTls(caFile);
    } else if (!endpoint_.loopback) {
        throw StoreError(
            "The IMAP server " + endpoint_.name() +
            " does not offer STARTTLS; the password is never sent in plain text to another machine");
    }
}

bool ImapConnection::offers(const char* capability) const {
    return mailimap_has_extension(imap_, const_cast<char*>(capability));
}

void ImapConnection::refreshCapabilities(const std::string& when) {
    const std::string what = "list its capabilities " + when;
    receiveAhead(what);
    mailimap_capability_data* raw = nullptr;
    check(mailimap_capability(imap_, &raw), what);
    Capabilities owned(raw);
}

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
    const std::string words =
        imap_->imap_response ? EscapeOutsideText(imap_->imap_response) : "no reason given";
    throw StoreError("The IMAP server " + endpoint_.name() + " refused to " + what + ": " + words);
}

int ImapConnection::readAnswer(int tag, int refused) {
    const int latest = imap_->imap_tag;
    imap_->imap_tag = tag; // libetpan takes an answer only for the tag it holds
    mailimap_response* response = nullptr;
    const int result =
        mailimap_read_line(imap_) ? mailimap_parse_response(imap_, &response) : MAILIMAP_ERROR_STREAM;
    imap_->imap_tag = latest;
    if (result != MAILIMAP_NO_ERROR)
        return result;
    const int state = response->rsp_resp_done->rsp_data.rsp_tagged->rsp_cond_state->rsp_type;
    mailimap_response_free(response);
    return state == MAILIMAP_RESP_COND_STATE_OK ? MAILIMAP_NO_ERROR : refused;
}

bool ImapConnection::sendCommand(std::initializer_list<std::string_view> parts) {
    if (mailimap_send_current_tag(imap_) != MAILIMAP_NO_ERROR)
        return false;
    for (const std::string_view part : parts)
        if (mailstream_write(imap_->imap_stream, part.data(), part.size()) !=
            static_cast<ssize_t>(part.size()))
            return false;
    return mailstream_flush(imap_->imap_stream) != -1;
}

void ImapConnection::receiveAhead(const std::string& during) {
    if (!ahead_ || ahead_->answered)
        return;
    ahead_->answered = true;
    const int result = readAnswer(ahead_->tag, MAILIMAP_ERROR_UID_FETCH);
    if (result != MAILIMAP_NO_ERROR && result != MAILIMAP_ERROR_UID_FETCH) {
        const std::uint32_t uid = ahead_->uid;
        const std::uint32_t offset = ahead_->offset;
        ahead_.reset();
        // A lost connection fails what the caller is doing; an answer that cannot be read is the fetch's.
        check(result, link_->broken() || result == MAILIMAP_ERROR_STREAM ? during
                                                                         : FetchWhat(uid, offset, selected_));
    }
    if (imap_->imap_response_info) {
        ahead_->messages.reset(imap_->imap_response_info->rsp_fetch_list);
        imap_->imap_response_info->rsp_fetch_list = nullptr;
    }
    if (result != MAILIMAP_NO_ERROR)
        ahead_->refusal = imap_->imap_response ? EscapeOutsideText(imap_->imap_response) : "no reason given";
}

std::vector<ImapConnection::Mailbox> ImapConnection::list(const std::string& pattern) {
    const std::string what = "list the mailboxes '" + pattern + "'";
    receiveAhead(what);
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
    receiveAhead(what);
    check(mailimap_create(imap_, mailbox.c_str()), what);
}

std::uint32_t ImapConnection::select(const std::string& mailbox) {
    if (mailbox == selected_)
        return uidValidity_;
    const std::string what = "open the mailbox '" + mailbox + "'";
    receiveAhead(what);
    ahead_.reset(); // its UID would name another mail here
    selected_.clear();
    check(mailimap_select(imap_, mailbox.c_str()), what);
    selected_ = mailbox;
    uidValidity_ = imap_->imap_selection_info ? imap_->imap_selection_info->sel_uidvalidity : 0;
    return uidValidity_;
}

std::vector<std::uint32_t> ImapConnection::uids() {
    SearchKey all(mailimap_search_key_new_all()); // the search only borrows it
    return search(all.get(), "list the mails of '" + selected_ + "'");
}

std::vector<std::uint32_t> ImapConnection::uidsLargerThan(std::uint32_t bytes) {
    SearchKey larger(mailimap_search_key_new_larger(bytes));
    return search(larger.get(),
                  "list the mails of '" + selected_ + "' larger than " + std::to_string(bytes) + " bytes");
}

std::vector<std::uint32_t> ImapConnection::search(mailimap_search_key* key, const std::string& what) {
    receiveAhead(what);
    clist* raw = nullptr;
    check(mailimap_uid_search(imap_, nullptr, key, &raw), what);
    SearchResult owned(raw);
    std::vector<std::uint32_t> uids;
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it))
        if (const std::uint32_t uid = *static_cast<const std::uint32_t*>(clist_content(it)); uid != 0)
            uids.push_back(uid);
    std::sort(uids.begin(), uids.end());
    return uids;
}

ImapConnection::Piece ImapConnection::fetchPiece(std::uint32_t uid, std::uint64_t offset,
                                                 std::uint32_t length, bool askSize,
                                                 const std::function<void(std::string_view)>& sink) {
    const std::string what = FetchWhat(uid, offset, selected_);
    if (offset > UINT32_MAX)
        throw StoreError("The mail UID " + std::to_string(uid) + " of '" + selected_ + "' on " +
                         endpoint_.name() + " is longer than IMAP can fetch in pieces");
    receiveAhead(what);
    const bool sentAhead = ahead_ && ahead_->uid == uid && ahead_->offset == offset &&
                           ahead_->length == length && ahead_->askSize == askSize;
    if (!sentAhead)
        sendFetch(uid, static_cast<std::uint32_t>(offset), length, askSize);
    receiveAhead(what);
    const std::unique_ptr<Ahead> answer = std::move(ahead_);
    if (!answer->refusal.empty())
        throw StoreError("The IMAP server " + endpoint_.name() + " refused to " + what + ": " +
                         answer->refusal);
    const FetchResult owned = std::move(answer->messages);
    clist* raw = owned.get();
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it)) {
        const FetchedItems items = ItemsOf(static_cast<const mailimap_msg_att*>(clist_content(it)));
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
        piece.length = items.body->sec_body_part ? items.body->sec_length : 0;
        if (askSize && !items.size)
            throw StoreError("The IMAP server " + endpoint_.name() + " did not tell the size when asked to " +
                             what);
        piece.mailSize = items.size;
        if (piece.length > 0)
            sink(std::string_view(items.body->sec_body_part, piece.length));
        return piece;
    }
    throw StoreError("The IMAP server " + endpoint_.name() + " did not " + what + ": it is no longer there");
}

void ImapConnection::fetchAhead(std::uint32_t uid, std::uint32_t length) {
    receiveAhead(FetchWhat(uid, 0, selected_));
    ahead_.reset();
    if (!selected_.empty())
        sendFetch(uid, 0, length, true);
}

void ImapConnection::sendFetch(std::uint32_t uid, std::uint32_t offset, std::uint32_t length, bool askSize) {
    const std::string command = "UID FETCH " + std::to_string(uid) + " (BODY.PEEK[]<" +
                                std::to_string(offset) + "." + std::to_string(length) + ">" +
                                (askSize ? " RFC822.SIZE" : "") + ")\r\n";
    if (!sendCommand({command}))
        check(MAILIMAP_ERROR_STREAM, FetchWhat(uid, offset, selected_));
    ahead_ = std::make_unique<Ahead>();
    ahead_->tag = imap_->imap_tag;
    ahead_->uid = uid;
    ahead_->offset = offset;
    ahead_->length = length;
    ahead_->askSize = askSize;
}

ImapConnection::Placed ImapConnection::append(const std::string& mailbox, std::string_view bytes) {
    const std::string what = "store a mail in '" + mailbox + "'";
    Placed placed;
    const std::string quoted = Quoted(mailbox);
    if (!offers("LITERAL+") || quoted.empty()) {
        receiveAhead(what);
        check(mailimap_uidplus_append(imap_, mailbox.c_str(), nullptr, nullptr, bytes.data(), bytes.size(),
                                      &placed.uidValidity, &placed.uid),
              what);
        return placed;
    }
    // With LITERAL+ the mail goes along with the command, without waiting for the server's go-ahead.
    if (bytes.size() > SentAlongBytes)
        receiveAhead(what);
    const std::string command = "APPEND " + quoted + " {" + std::to_string(bytes.size()) + "+}\r\n";
    if (!sendCommand({command, bytes, "\r\n"}))
        check(MAILIMAP_ERROR_STREAM, what);
    const int tag = imap_->imap_tag;
    receiveAhead(what);
    check(readAnswer(tag, MAILIMAP_ERROR_APPEND), what);
    return AppendedAt(imap_);
}

ImapConnection::Placed ImapConnection::move(std::uint32_t uid, const std::string& target) {
    const std::string what =
        "move mail UID " + std::to_string(uid) + " of '" + selected_ + "' to '" + target + "'";
    receiveAhead(what);
    Set set(mailimap_set_new_single(uid));
    Placed placed;
    mailimap_set* source = nullptr;
    mailimap_set* destination = nullptr;
    const int result = hasMove_ ? mailimap_uidplus_uid_move(imap_, set.get(), target.c_str(),
                                                            &placed.uidValidity, &source, &destination)
                                : mailimap_uidplus_uid_copy(imap_, set.get(), target.c_str(),
                                                            &placed.uidValidity, &source, &destination);
    Set ownedSource(source), ownedDestination(destination);
    check(result, what);
    placed.uid = FirstUid(destination);
    if (!hasMove_) {
        if (placed.uid == 0)
            throw StoreError("The IMAP server " + endpoint_.name() +
                             " did not confirm the copy when asked to " + what +
                             "; the mail stays where it was");
        remove(uid);
    }
    return placed;
}

void ImapConnection::remove(std::uint32_t uid) {
    const std::string what = "remove mail UID " + std::to_string(uid) + " of '" + selected_ + "'";
    receiveAhead(what);
    Set set(mailimap_set_new_single(uid));
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
    StoreFlags store(mailimap_store_att_flags_new_add_flags_silent(flags));
    check(mailimap_uid_store(imap_, set.get(), store.get()), what);
    check(mailimap_uid_expunge(imap_, set.get()), what);
}

bool ImapConnection::usable() const {
    return !link_->broken();
}

void ImapConnection::exchange(const std::string& command, const std::string& what, int refused) {
    receiveAhead(what);
    if (!sendCommand({command}))
        check(MAILIMAP_ERROR_STREAM, what);
    check(readAnswer(imap_->imap_tag, refused), what);
}

void ImapConnection::logout() noexcept {
    if (loggedOut_)
        return;
    loggedOut_ = true;
    // After a failure the server may be gone or mid-answer: a LOGOUT would only wait.
    if (imap_->imap_stream && !link_->broken()) {
        link_->limitWaitsTo(LogoutWait);
        try {
            receiveAhead("log out");
        } catch (const StoreError&) {
            return; // the server is not listening to the session any more
        }
        mailimap_logout(imap_);
    }
}

} // namespace quillo::mailstore
