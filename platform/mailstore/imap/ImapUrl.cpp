/*
 * Turns an IMAP URL into an endpoint with host, port, TLS choice and loopback flag, or throws
 * StoreError with the reason. The scheme sets the default port, then the rest is cut into host and
 * port text, and a given port replaces the default. No name is looked up: a host is judged from
 * its text alone.
 */
#include "ImapUrl.h"

#include "StoreError.h"

#include <arpa/inet.h>
#include <charconv>

namespace quillo::mailstore {
namespace {

[[noreturn]] void Refuse(std::string_view url, const std::string& why) {
    throw StoreError("'" + std::string(url) + "' is not an IMAP address the store accepts: " + why +
                     " (use imaps://host[:port] or imap://host[:port])");
}

bool IsLoopback(const std::string& host) {
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

bool ImapEndpoint::hostIsAddress() const {
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

ImapEndpoint ParseImapUrl(std::string_view url) {
    // Thrown directly, since Refuse would quote these bytes. The length of 3 keeps the NUL in the
    // searched set.
    if (url.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw StoreError("An IMAP address holding CR, LF or NUL is refused");
    ImapEndpoint endpoint;
    std::string_view rest;
    if (url.starts_with("imaps://")) {
        endpoint.implicitTls = true;
        endpoint.port = 993;
        rest = url.substr(8);
    } else if (url.starts_with("imap://")) {
        endpoint.port = 143;
        rest = url.substr(7);
    } else {
        Refuse(url, "it does not start with imaps:// or imap://");
    }
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if (rest.find_first_of("/?#@ ") != std::string_view::npos)
        Refuse(url, "only a host and a port may follow the scheme");
    std::string_view portText;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            Refuse(url, "the IPv6 address lacks its ']'");
        // For "[::1]:1993" close is 4, the host is "::1" and ":1993" remains.
        endpoint.host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            Refuse(url, "only a port may follow the address");
        portText = rest.empty() ? rest : rest.substr(1);
    } else {
        // An IPv6 address without brackets fails further down: "fe80::1" splits into "fe80" and
        // the port text ":1", which is no number.
        const auto colon = rest.find(':');
        endpoint.host = rest.substr(0, colon);
        portText = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    if (endpoint.host.empty())
        Refuse(url, "the host is missing");
    // Both "host" and "host:" keep the scheme's port.
    if (!portText.empty()) {
        unsigned port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first non-digit, so "99x" is caught by end, while 70000 fits in
        // unsigned and is caught by the range.
        if (error != std::errc{} || end != portText.data() + portText.size() || port == 0 || port > 65535)
            Refuse(url, "the port is not a number from 1 to 65535");
        endpoint.port = static_cast<std::uint16_t>(port);
    }
    endpoint.loopback = IsLoopback(endpoint.host);
    return endpoint;
}

} // namespace quillo::mailstore
