#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// Where the IMAP server is and how to reach it safely.
struct ImapEndpoint {
    std::string host;
    std::uint16_t port = 0;
    bool implicitTls = false; // imaps://: TLS from the first byte
    bool loopback = false;    // imap:// to this machine may stay plain text

    // A literal IPv4 or IPv6 address rather than a name (which TLS sends as the server's name).
    bool hostIsAddress() const;
    // "host:port", as errors name the server.
    std::string name() const { return host + ":" + std::to_string(port); }
};

// imaps://host[:port] (993) or imap://host[:port] (143); a path, user or query is refused, as
// the store's settings keep the user and the password file apart. A literal IPv6 address is
// written in brackets.
ImapEndpoint ParseImapUrl(std::string_view url);

} // namespace quillo::mailstore
