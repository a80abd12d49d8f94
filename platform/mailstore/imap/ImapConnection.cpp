#include "ImapConnection.h"

#include "ImapSaslSession.h"
#include "StoreError.h"
#include "TlsCheck.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <memory>
#include <strings.h>

namespace quillo::mailstore {
namespace {

// An imap:// port that is really a TLS port waits for our handshake as we wait for its greeting.
constexpr std::chrono::seconds GreetingWait{10};
// Ending a session after a failure must not hold up what comes next.
constexpr std::chrono::seconds LogoutWait{3};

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
using FetchType = std::unique_ptr<mailimap_fetch_type, Freer<mailimap_fetch_type, mailimap_fetch_type_free>>;
using StoreFlags =
    std::unique_ptr<mailimap_store_att_flags, Freer<mailimap_store_att_flags, mailimap_store_att_flags_free>>;
using Capabilities =
    std::unique_ptr<mailimap_capability_data, Freer<mailimap_capability_data, mailimap_capability_data_free>>;

std::uint32_t FirstUid(const mailimap_set* set) {
    if (!set || !set->set_list || clist_isempty(set->set_list))
        return 0;
    return static_cast<const mailimap_set_item*>(clist_content(clist_begin(set->set_list)))->set_first;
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
            throw StoreError("The IMAP server " + endpoint_.name() +
                             " sent more after agreeing to STARTTLS, before TLS began; the connection is refused");
        link_->startTls(caFile);
    } else if (!endpoint_.loopback) {
        throw StoreError("The IMAP server " + endpoint_.name() +
                         " does not offer STARTTLS; the password is never sent in plain text to another machine");
    }
}

bool ImapConnection::offers(const char* capability) const {
    return mailimap_has_extension(imap_, const_cast<char*>(capability));
}

void ImapConnection::refreshCapabilities(const std::string& when) {
    mailimap_capability_data* raw = nullptr;
    check(mailimap_capability(imap_, &raw), "list its capabilities " + when);
    Capabilities owned(raw);
}

void ImapConnection::check(int result, const std::string& what) {
    if (result == MAILIMAP_NO_ERROR)
        return;
    if (link_->broken() || result == MAILIMAP_ERROR_STREAM)
        throw StoreError("The connection to the IMAP server " + endpoint_.name() + " failed while trying to " +
                         what + ": " + (link_->broken() ? link_->failure() : "it was lost"));
    if (result == MAILIMAP_ERROR_PARSE)
        throw StoreError("The IMAP server " + endpoint_.name() +
                         " answered in a way that cannot be read when asked to " + what);
    const std::string words = imap_->imap_response ? imap_->imap_response : "no reason given";
    throw StoreError("The IMAP server " + endpoint_.name() + " refused to " + what + ": " + words);
}

std::vector<ImapConnection::Mailbox> ImapConnection::list(const std::string& pattern) {
    clist* raw = nullptr;
    check(mailimap_list(imap_, "", pattern.c_str(), &raw), "list the mailboxes '" + pattern + "'");
    ListResult owned(raw);
    std::vector<Mailbox> mailboxes;
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it)) {
        const auto* entry = static_cast<const mailimap_mailbox_list*>(clist_content(it));
        mailboxes.push_back({entry->mb_name, entry->mb_delimiter, !IsNoselect(entry->mb_flag)});
    }
    return mailboxes;
}

void ImapConnection::create(const std::string& mailbox) {
    check(mailimap_create(imap_, mailbox.c_str()), "create the mailbox '" + mailbox + "'");
}

std::uint32_t ImapConnection::select(const std::string& mailbox) {
    if (mailbox == selected_)
        return uidValidity_;
    selected_.clear();
    check(mailimap_select(imap_, mailbox.c_str()), "open the mailbox '" + mailbox + "'");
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
    return search(larger.get(), "list the mails of '" + selected_ + "' larger than " + std::to_string(bytes) +
                                    " bytes");
}

std::vector<std::uint32_t> ImapConnection::search(mailimap_search_key* key, const std::string& what) {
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

ImapConnection::Piece ImapConnection::fetchPiece(std::uint32_t uid, std::uint64_t offset, std::uint32_t length,
                                                 bool askSize,
                                                 const std::function<void(std::string_view)>& sink) {
    const std::string what = "send mail UID " + std::to_string(uid) + " of '" + selected_ + "' from byte " +
                             std::to_string(offset);
    if (offset > UINT32_MAX)
        throw StoreError("The mail UID " + std::to_string(uid) + " of '" + selected_ + "' on " + endpoint_.name() +
                         " is longer than IMAP can fetch in pieces");
    Set set(mailimap_set_new_single(uid));
    FetchType type(mailimap_fetch_type_new_fetch_att_list_empty());
    mailimap_fetch_type_new_fetch_att_list_add(
        type.get(), mailimap_fetch_att_new_body_peek_section_partial(mailimap_section_new(nullptr),
                                                                      static_cast<std::uint32_t>(offset), length));
    if (askSize)
        mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_rfc822_size());
    clist* raw = nullptr;
    check(mailimap_uid_fetch(imap_, set.get(), type.get(), &raw), what);
    FetchResult owned(raw);
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it)) {
        const FetchedItems items = ItemsOf(static_cast<const mailimap_msg_att*>(clist_content(it)));
        if (!items.body)
            continue; // a flag change another client made, sent along
        if (items.uid != uid)
            throw StoreError("The IMAP server " + endpoint_.name() + " answered with mail UID " +
                             std::to_string(items.uid) + " when asked to " + what + "; the answer is refused");
        if (items.body->sec_origin_octet != offset && !(offset == 0 && items.body->sec_origin_octet == 0))
            throw StoreError("The IMAP server " + endpoint_.name() + " sent another part of the mail when asked to " +
                             what);
        if (items.body->sec_length > length)
            throw StoreError("The IMAP server " + endpoint_.name() + " sent more than asked when asked to " + what);
        Piece piece;
        piece.length = items.body->sec_body_part ? items.body->sec_length : 0;
        if (askSize && !items.size)
            throw StoreError("The IMAP server " + endpoint_.name() + " did not tell the size when asked to " + what);
        piece.mailSize = items.size;
        if (piece.length > 0)
            sink(std::string_view(items.body->sec_body_part, piece.length));
        return piece;
    }
    throw StoreError("The IMAP server " + endpoint_.name() + " did not " + what + ": it is no longer there");
}

ImapConnection::Placed ImapConnection::append(const std::string& mailbox, std::string_view bytes) {
    Placed placed;
    check(mailimap_uidplus_append(imap_, mailbox.c_str(), nullptr, nullptr, bytes.data(), bytes.size(),
                                  &placed.uidValidity, &placed.uid),
          "store a mail in '" + mailbox + "'");
    return placed;
}

ImapConnection::Placed ImapConnection::move(std::uint32_t uid, const std::string& target) {
    const std::string what =
        "move mail UID " + std::to_string(uid) + " of '" + selected_ + "' to '" + target + "'";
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
    Set set(mailimap_set_new_single(uid));
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
    StoreFlags store(mailimap_store_att_flags_new_add_flags_silent(flags));
    check(mailimap_uid_store(imap_, set.get(), store.get()), what);
    check(mailimap_uid_expunge(imap_, set.get()), what);
}

void ImapConnection::logout() noexcept {
    if (loggedOut_)
        return;
    loggedOut_ = true;
    // After a failure the server may be gone or mid-answer: a LOGOUT would only wait.
    if (imap_->imap_stream && !link_->broken()) {
        link_->limitWaitsTo(LogoutWait);
        mailimap_logout(imap_);
    }
}

} // namespace quillo::mailstore
