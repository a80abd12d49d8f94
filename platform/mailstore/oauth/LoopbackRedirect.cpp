/*
 * Waits on a loopback port for the browser to return from a sign-in, or for the user to paste a
 * line instead. The constructor opens the listener and fixes uri_ with the port it got; wait()
 * then runs a single poll loop over the listener, the stop request, the paste descriptor and the
 * open connections. The first usable answer ends it: a request counts only when it carries the
 * expected state, while a pasted line is returned as entered, less trailing blanks. Other requests
 * get an error page and the waiting goes on.
 */
#include "LoopbackRedirect.h"

#include "StoreError.h"
#include "quillo/stop_request.h"

#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <cerrno>
#include <list>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quillo::mailstore::oauth {
namespace {

using Clock = std::chrono::steady_clock;

// A browser's request line and headers; the code and state sit in the first line.
constexpr std::size_t RequestLimit = 16 * 1024;
// A browser sends its request at once; a client that trickles is cut after this.
constexpr auto ClientBound = std::chrono::seconds(3);
// Beyond this many open connections the next ones wait in the listen queue.
constexpr std::size_t ClientLimit = 16;

constexpr std::string_view SignedInPage = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                          "Connection: close\r\n\r\n"
                                          "The sign-in came back to mailstore; you may close this window.\n";
constexpr std::string_view ForeignPage =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Connection: close\r\n\r\n"
    "This is not the sign-in mailstore is waiting for.\n";

// One open connection. cutAt is set at accept and not put off by arriving data; wait() also sets
// it to the present to have an answered client removed.
struct Client {
    UniqueFd fd;
    std::string request;
    Clock::time_point cutAt;
};

void Answer(int fd, std::string_view page) {
    // Small enough for the socket's buffer; a client that reads nothing cannot hold this side.
    (void)!send(fd, page.data(), page.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// "GET /?code=...&state=... HTTP/1.1" gives "/?code=...&state=..."; empty for anything else.
std::string Target(const std::string& request) {
    const std::string line = request.substr(0, request.find("\r\n"));
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    // "GET /x" without a protocol version has a single space, so first and last meet and there is
    // no target.
    if (line.rfind("GET /", 0) != 0 || first == last)
        return {};
    return line.substr(first + 1, last - first - 1);
}

bool CarriesState(const std::string& target, const std::string& state) {
    // The scheme and host are there only to make the target a full URL for the parser. The
    // presence of "state" is tested separately, as a missing item reads as empty text and would
    // equal an empty state.
    const QUrlQuery query(QUrl(QString::fromStdString("http://127.0.0.1" + target)));
    return query.hasQueryItem("state") &&
           query.queryItemValue("state", QUrl::FullyDecoded).toStdString() == state;
}

// One line; nothing when the input has ended.
std::optional<std::string> ReadPastedLine(int fd) {
    std::string line;
    char c = 0;
    for (ssize_t got; line.size() < RequestLimit;) {
        // Read byte by byte, so that nothing behind the line end is taken from the descriptor.
        got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR && !qc_stop_requested())
            continue;
        // Input that ends after some text still gives that text as a line; only an end with
        // nothing before it is reported as the end.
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

[[noreturn]] void Stopped() {
    throw StoreError("The sign-in was stopped, as the program is ending; nothing was saved");
}

} // namespace

LoopbackRedirect::LoopbackRedirect()
    : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    // The port stays 0, so bind() lets the system choose a free one, and getsockname() writes the
    // chosen port back into `address` for uri_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_.get() < 0 ||
        bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_.get(), static_cast<int>(ClientLimit)) != 0 ||
        getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        ThrowSystemError("Cannot listen for the browser's return on", "127.0.0.1", errno);
    uri_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

std::string LoopbackRedirect::wait(int pasteFd, const std::string& state, std::chrono::seconds bound) const {
    // Clock is the steady clock here, so setting the system time neither shortens nor extends the
    // wait.
    const auto deadline = Clock::now() + bound;
    std::list<Client> clients;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            throw StoreError("No sign-in came back within " + std::to_string(bound.count() / 60) +
                             " minutes; run the command again");
        if (qc_stop_requested())
            Stopped();
        // Becomes the earliest moment at which something must be done. Clients already due are
        // removed in this pass, so `wake` is later than `now` and the poll below gets a positive
        // time.
        auto wake = deadline;
        for (auto it = clients.begin(); it != clients.end();) {
            if (it->cutAt <= now) {
                it = clients.erase(it);
                continue;
            }
            wake = std::min(wake, it->cutAt);
            ++it;
        }

        // The listener, the stop request, the pasted line, then every client in order.
        std::vector<pollfd> ready{{clients.size() < ClientLimit ? listener_.get() : -1, POLLIN, 0},
                                  {qc_stop_fd(), POLLIN, 0},
                                  {pasteFd, POLLIN, 0}};
        // Clients start at index 3 in list order, and the reading loop pairs them by that
        // position. The list must therefore not change between here and the end of that loop,
        // which is why a finished client is only marked there.
        for (const Client& client : clients)
            ready.push_back({client.fd.get(), POLLIN, 0});
        // Rounded up: 0.4 ms cut down to 0 would make the loop spin until the moment has come.
        const auto waitFor = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
        // poll() skips entries with a negative descriptor. That is how the listener rests while
        // the list is full and how pasted input is left out once it has ended.
        const int count = poll(ready.data(), ready.size(), static_cast<int>(waitFor.count()));
        if (count < 0 && errno != EINTR)
            ThrowSystemError("Cannot wait for the browser's return on", uri_, errno);
        // After a timeout or a signal the top of the loop looks at the deadline, the stop request
        // and the clients due.
        if (count <= 0)
            continue;
        if (ready[1].revents & POLLIN)
            Stopped();
        // A closed pipe may report only POLLHUP; the read then finds the end of input.
        if (ready[2].revents & (POLLIN | POLLHUP)) {
            const std::optional<std::string> pasted = ReadPastedLine(pasteFd);
            if (!pasted)
                pasteFd = -1; // standard input ended: only the browser can answer now
            else if (!pasted->empty())
                return *pasted;
        }

        auto client = clients.begin();
        for (std::size_t i = 3; i < ready.size(); ++i, ++client) {
            if (!(ready[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[2048];
            const ssize_t got = recv(client->fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got > 0)
                client->request.append(buffer, static_cast<std::size_t>(got));
            const bool complete = client->request.find("\r\n") != std::string::npos;
            // Wait for more only while the first line is unfinished, the client still sends and
            // the limit is not reached. A request arriving as "GET /?co" and "de=1 ..." is joined
            // this way; the headers after the first line are not waited for.
            if (!complete && got > 0 && client->request.size() < RequestLimit)
                continue;
            const std::string target = complete ? Target(client->request) : std::string();
            // A browser's extra request such as "/favicon.ico" carries no state, gets the other
            // page and does not end the wait.
            if (!target.empty() && CarriesState(target, state)) {
                Answer(client->fd.get(), SignedInPage);
                return uri_.substr(0, uri_.size() - 1) + target;
            }
            if (complete)
                Answer(client->fd.get(), ForeignPage);
            client->cutAt = now; // closed at the next round
        }

        // New clients are added after the reading loop and polled from the next round on. The
        // listener is non-blocking, so accept4() fails once the queue is empty and ends the loop.
        if (ready[0].revents & POLLIN)
            for (int fd; clients.size() < ClientLimit && (fd = accept4(listener_.get(), nullptr, nullptr,
                                                                       SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
                clients.push_back({UniqueFd(fd), {}, Clock::now() + ClientBound});
    }
}

} // namespace quillo::mailstore::oauth
