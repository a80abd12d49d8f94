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

// Long enough for a large mail on a slow line; a server that says nothing for this long is gone.
constexpr time_t NetworkTimeoutSeconds = 60;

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

void SetServerName(mailstream_ssl_context* context, void* host) {
    mailstream_ssl_set_server_name(context, static_cast<char*>(host));
}

std::uint32_t FirstUid(const mailimap_set* set) {
    if (!set || !set->set_list || clist_isempty(set->set_list))
        return 0;
    return static_cast<const mailimap_set_item*>(clist_content(clist_begin(set->set_list)))->set_first;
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
                               const std::filesystem::path& caFile)
    : endpoint_(endpoint), imap_(mailimap_new(0, nullptr)) {
    if (!imap_)
        throw StoreError("Cannot make an IMAP session for " + endpoint_.name());
    mailimap_set_timeout(imap_, NetworkTimeoutSeconds);
    try {
        connect(caFile);
        ImapSaslSession session(imap_, endpoint_.name());
        signIn.signIn(session);
        refreshCapabilities("after the logon");
        if (!mailimap_has_extension(imap_, const_cast<char*>("UIDPLUS")))
            throw StoreError("The IMAP server " + endpoint_.name() +
                             " does not offer UIDPLUS, which the store needs to change single mails safely");
        hasMove_ = mailimap_has_extension(imap_, const_cast<char*>("MOVE"));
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
    char* host = const_cast<char*>(endpoint_.host.c_str());
    int result = endpoint_.implicitTls
                     ? mailimap_ssl_connect_with_callback(imap_, host, endpoint_.port, SetServerName, host)
                     : mailimap_socket_connect(imap_, host, endpoint_.port);
    if (result != MAILIMAP_NO_ERROR_AUTHENTICATED && result != MAILIMAP_NO_ERROR_NON_AUTHENTICATED)
        throw StoreError("Cannot connect to the IMAP server " + endpoint_.name() +
                         (result == MAILIMAP_ERROR_SSL ? " (the TLS handshake failed)" : ""));
    if (!endpoint_.implicitTls && !endpoint_.loopback) {
        refreshCapabilities("before STARTTLS");
        if (!mailimap_has_extension(imap_, const_cast<char*>("STARTTLS")))
            throw StoreError(
                "The IMAP server " + endpoint_.name() +
                " does not offer STARTTLS; the password is never sent in plain text to another machine");
        check(mailimap_socket_starttls_with_callback(imap_, SetServerName, host), "start TLS");
    }
    if (endpoint_.implicitTls || !endpoint_.loopback) {
        carray* chain = mailstream_low_get_certificate_chain(mailstream_get_low(imap_->imap_stream));
        const auto freeChain = [](carray* certificates) {
            if (!certificates)
                return;
            for (unsigned i = 0; i < carray_count(certificates); ++i)
                mmap_string_free(static_cast<MMAPString*>(carray_get(certificates, i)));
            carray_free(certificates);
        };
        std::unique_ptr<carray, decltype(freeChain)> owned(chain, freeChain);
        VerifyServerCertificate(chain, endpoint_.host, endpoint_.name(), caFile);
    }
}

void ImapConnection::refreshCapabilities(const std::string& when) {
    mailimap_capability_data* raw = nullptr;
    check(mailimap_capability(imap_, &raw), "list its capabilities " + when);
    Capabilities owned(raw);
}

void ImapConnection::check(int result, const std::string& what) {
    if (result == MAILIMAP_NO_ERROR)
        return;
    if (result == MAILIMAP_ERROR_STREAM)
        throw StoreError("The connection to the IMAP server " + endpoint_.name() +
                         " was lost (or timed out) while " + "trying to " + what);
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
    clist* raw = nullptr;
    SearchKey all(mailimap_search_key_new_all()); // the search only borrows it
    check(mailimap_uid_search(imap_, nullptr, all.get(), &raw), "list the mails of '" + selected_ + "'");
    SearchResult owned(raw);
    std::vector<std::uint32_t> uids;
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it))
        uids.push_back(*static_cast<const std::uint32_t*>(clist_content(it)));
    std::sort(uids.begin(), uids.end());
    return uids;
}

std::string ImapConnection::fetch(std::uint32_t uid) {
    const std::string what = "send mail UID " + std::to_string(uid) + " of '" + selected_ + "'";
    Set set(mailimap_set_new_single(uid));
    FetchType type(mailimap_fetch_type_new_fetch_att_list_empty());
    mailimap_fetch_type_new_fetch_att_list_add(
        type.get(), mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
    clist* raw = nullptr;
    check(mailimap_uid_fetch(imap_, set.get(), type.get(), &raw), what);
    FetchResult owned(raw);
    for (clistiter* it = raw ? clist_begin(raw) : nullptr; it; it = clist_next(it)) {
        const auto* message = static_cast<const mailimap_msg_att*>(clist_content(it));
        for (clistiter* item = clist_begin(message->att_list); item; item = clist_next(item)) {
            const auto* attribute = static_cast<const mailimap_msg_att_item*>(clist_content(item));
            if (attribute->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC ||
                attribute->att_data.att_static->att_type != MAILIMAP_MSG_ATT_BODY_SECTION)
                continue;
            const mailimap_msg_att_body_section* body =
                attribute->att_data.att_static->att_data.att_body_section;
            return body->sec_body_part ? std::string(body->sec_body_part, body->sec_length) : std::string();
        }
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
    if (imap_->imap_stream)
        mailimap_logout(imap_);
}

} // namespace quillo::mailstore
