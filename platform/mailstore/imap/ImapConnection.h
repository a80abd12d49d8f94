#pragma once

#include "ImapUrl.h"
#include "SignIn.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

typedef struct mailimap mailimap;

namespace quillo::mailstore {

// One logged-on IMAP session through libetpan. TLS is verified before anything is sent; plain
// text is only accepted to a loopback address. Every failure throws StoreError with the server's
// words and its name; no password or token ever appears in one. How it signs in is `signIn`'s
// business.
class ImapConnection {
public:
    struct Mailbox {
        std::string name; // as on the server
        char delimiter;
        bool selectable;
    };

    ImapConnection(const ImapEndpoint& endpoint, SignIn& signIn, const std::filesystem::path& caFile);
    ~ImapConnection();
    ImapConnection(const ImapConnection&) = delete;
    ImapConnection& operator=(const ImapConnection&) = delete;

    const ImapEndpoint& endpoint() const { return endpoint_; }

    std::vector<Mailbox> list(const std::string& pattern);
    void create(const std::string& mailbox);
    // Selects the mailbox unless it is selected; returns its UIDVALIDITY.
    std::uint32_t select(const std::string& mailbox);
    // The UIDs of the selected mailbox, ascending.
    std::vector<std::uint32_t> uids();
    // The whole message, fetched with BODY.PEEK so that it is not marked as read.
    std::string fetch(std::uint32_t uid);
    struct Placed {
        std::uint32_t uidValidity = 0;
        std::uint32_t uid = 0; // 0 when the server did not say
    };
    Placed append(const std::string& mailbox, std::string_view bytes);
    // UID MOVE of one mail of the selected mailbox; or, without MOVE, UID COPY, \Deleted and
    // UID EXPUNGE of that one UID. The original stays unless the copy is confirmed.
    Placed move(std::uint32_t uid, const std::string& target);
    // \Deleted and UID EXPUNGE of this one UID of the selected mailbox only.
    void remove(std::uint32_t uid);
    // Ends the session politely when the connection still stands; never throws.
    void logout() noexcept;

private:
    void check(int result, const std::string& what);
    void connect(const std::filesystem::path& caFile);
    void refreshCapabilities(const std::string& when);

    ImapEndpoint endpoint_;
    mailimap* imap_;
    std::string selected_;
    std::uint32_t uidValidity_ = 0;
    bool hasMove_ = false;
    bool loggedOut_ = false;
};

} // namespace quillo::mailstore
