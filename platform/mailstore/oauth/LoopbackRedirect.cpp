#include "LoopbackRedirect.h"

#include "StoreError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillo::mailstore::oauth {
namespace {

// A browser's request line and headers; the code and state sit in the first line.
constexpr std::size_t RequestLimit = 16 * 1024;
constexpr int ReadBoundMilliseconds = 5000;

constexpr std::string_view Page = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                  "Connection: close\r\n\r\n"
                                  "The sign-in came back to mailstore; you may close this window.\n";

// Reads until the end of the request line (or the limit); empty when nothing sensible came.
std::string RequestLine(int fd) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n") == std::string::npos && request.size() < RequestLimit) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, ReadBoundMilliseconds) != 1)
            return {};
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return request.substr(0, request.find("\r\n"));
}

// One line; nothing when the input has ended.
std::optional<std::string> ReadPastedLine(int fd) {
    std::string line;
    char c = 0;
    for (ssize_t got; line.size() < RequestLimit;) {
        got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 && line.empty())
            return std::nullopt;
        if (got <= 0 || c == '\n')
            break;
        line += c;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

} // namespace

LoopbackRedirect::LoopbackRedirect() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_.get() < 0 ||
        bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_.get(), 4) != 0 ||
        getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        ThrowSystemError("Cannot listen for the browser's return on", "127.0.0.1", errno);
    uri_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

std::string LoopbackRedirect::answerOne() const {
    UniqueFd connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0)
        return {};
    const std::string line = RequestLine(connection.get());
    (void)!write(connection.get(), Page.data(), Page.size());
    // "GET /?code=...&state=... HTTP/1.1"
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    if (line.rfind("GET ", 0) != 0 || first == last)
        return {};
    const std::string target = line.substr(first + 1, last - first - 1);
    if (target.find('?') == std::string::npos)
        return {};
    return uri_.substr(0, uri_.size() - 1) + target;
}

std::string LoopbackRedirect::wait(int pasteFd, std::chrono::seconds bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw StoreError("No sign-in came back within " + std::to_string(bound.count() / 60) +
                             " minutes; run the command again");
        pollfd ready[2] = {{listener_.get(), POLLIN, 0}, {pasteFd, POLLIN, 0}};
        const int count = poll(ready, pasteFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (count < 0 && errno != EINTR)
            ThrowSystemError("Cannot wait for the browser's return on", uri_, errno);
        if (count > 0 && (ready[1].revents & (POLLIN | POLLHUP))) {
            const std::optional<std::string> pasted = ReadPastedLine(pasteFd);
            if (!pasted)
                pasteFd = -1; // standard input ended: only the browser can answer now
            else if (!pasted->empty())
                return *pasted;
        }
        if (count > 0 && (ready[0].revents & POLLIN))
            if (std::string target = answerOne(); !target.empty())
                return target;
    }
}

} // namespace quillo::mailstore::oauth
