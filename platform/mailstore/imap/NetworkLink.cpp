/*
 * Carries the bytes of one IMAP connection over a non-blocking socket, in plain text or through
 * GnuTLS, and bounds its waits by deadlines and by the program's stop request. The constructor
 * connects, startTls may then wrap the socket, and libetpan reads and writes through the driver
 * behind lowStream. Received bytes are counted in noteReceived, and waitFor holds that progress
 * against deadline. A write starts the clocks and the byte count for the next answer. Failures in
 * read and write are kept as text and returned as -1, while those during setup throw StoreError.
 */
#include "NetworkLink.h"

#include "StoreError.h"
#include "TlsCheck.h"
#include "quillo/OutsideText.h"
#include "quillo/stop_request.h"

#include <gnutls/gnutls.h>
#include <libetpan/libetpan.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

// Older versions have known weaknesses; every current server speaks these.
constexpr const char* TlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
constexpr std::size_t FirstBytesKept = 64;

NetworkLink* LinkOf(mailstream_low* low) {
    return static_cast<NetworkLink*>(low->data);
}

// libetpan is given -1 as the descriptor, so it cannot wait on the socket past the link's
// deadlines. Freeing the stream frees only the mailstream_low, not the link behind it.
mailstream_low_driver LinkDriver = {
    [](mailstream_low* low, void* buffer, size_t size) { return LinkOf(low)->read(buffer, size); },
    [](mailstream_low* low, const void* buffer, size_t size) { return LinkOf(low)->write(buffer, size); },
    [](mailstream_low*) { return 0; }, // the link closes its socket itself
    [](mailstream_low*) { return -1; },
    [](mailstream_low* low) { std::free(low); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The first line, so that an error can quote what a server sent without passing on control bytes.
std::string Visible(const std::string& bytes) {
    return EscapeOutsideText(std::string_view(bytes).substr(0, bytes.find_first_of("\r\n")));
}

// One lookup of a name. One that the name service keeps busy cannot be called back: when the
// caller gives up on it, it is left to finish into this record, which is then never freed.
struct NameLookup {
    // The request points into host, port and hints, so the record has to stay in place while the
    // lookup runs.
    std::string host;
    std::string port;
    addrinfo hints{};
    gaicb request{};
};

// The server's addresses. The lookup runs beside this thread, so that a name service that does not
// answer still gives way to the stop request and to `wait`.
addrinfo* Addresses(const ImapEndpoint& endpoint, std::chrono::seconds wait) {
    auto lookup = std::make_unique<NameLookup>();
    lookup->host = endpoint.host;
    lookup->port = std::to_string(endpoint.port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->port.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    const std::string where = "Cannot find the IMAP server " + endpoint.name() + ": ";
    if (const int error = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr); error != 0)
        throw StoreError(where + gai_strerror(error));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int error;
    while ((error = gai_error(&lookup->request)) == EAI_INPROGRESS) {
        const bool stopped = qc_stop_requested();
        if (stopped || std::chrono::steady_clock::now() >= deadline) {
            // The lookup may have finished since the last look; its list then has no other owner
            // and is freed here.
            if (gai_cancel(&lookup->request) == EAI_NOTCANCELED)
                lookup.release(); // still written to by the lookup
            else if (gai_error(&lookup->request) == 0)
                freeaddrinfo(lookup->request.ar_result);
            throw StoreError(where + (stopped ? "stopped, as the program is ending"
                                              : "the name service did not answer within " +
                                                    std::to_string(wait.count()) + " s"));
        }
        // Limits each sleep to 100 ms, so that a stop is noticed soon. gai_suspend returns early
        // once the lookup is done, and gai_error is asked anew either way.
        const timespec slice{0, 100'000'000};
        gai_suspend(requests, 1, &slice);
    }
    if (error != 0)
        throw StoreError(where + gai_strerror(error));
    // The list is an allocation of its own that outlives the record; the caller frees it.
    return lookup->request.ar_result;
}

// Tries the addresses in order, each with the full wait, and returns the first socket that
// connects. When none does, the error names the last failure.
int ConnectedSocket(const ImapEndpoint& endpoint, std::chrono::seconds wait) {
    addrinfo* found = Addresses(endpoint, wait);
    std::string why = "no address";
    for (addrinfo* address = found; address; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int error = connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {qc_stop_fd(), POLLIN, 0}};
            const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(wait.count() * 1000));
            socklen_t length = sizeof error;
            // SO_ERROR overwrites error with the outcome of the connect, 0 on success. If only the
            // stop descriptor woke the poll, EINTR stands for the stop.
            if (ready > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)))
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            else
                error = ready == 0 ? ETIMEDOUT : EINTR;
        }
        if (error == 0) {
            freeaddrinfo(found);
            // Every command leaves in one write. One sent behind an unanswered one must not wait
            // for the server to acknowledge the first, which many servers delay.
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        close(fd);
        why = error == EINTR ? "stopped, as the program is ending" : std::strerror(error);
    }
    freeaddrinfo(found);
    throw StoreError("Cannot connect to the IMAP server " + endpoint.name() + ": " + why);
}

} // namespace

NetworkLink::NetworkLink(const ImapEndpoint& endpoint, LinkLimits limits)
    : endpoint_(endpoint), limits_(limits), answerWait_(limits.progress) {
    if (qc_stop_requested())
        throw StoreError("Not connecting to the IMAP server " + endpoint_.name() + ": the program is ending");
    fd_ = ConnectedSocket(endpoint_, limits_.progress);
    // Started after the connect, so that the greeting gets the full wait.
    commandStart_ = lastByte_ = Clock::now();
}

NetworkLink::~NetworkLink() {
    // The session refers to the credentials, so it goes first.
    if (tls_)
        gnutls_deinit(tls_);
    if (credentials_)
        gnutls_certificate_free_credentials(credentials_);
    close(fd_);
}

// The stream keeps a bare pointer to this link, which has to outlive it.
mailstream_low* NetworkLink::lowStream() {
    mailstream_low* low = mailstream_low_new(this, &LinkDriver);
    if (!low)
        throw StoreError("Out of memory for the connection to " + endpoint_.name());
    return low;
}

// Holds until the next write, which sets the wait back to limits_.progress. A different wait
// therefore has to be set after the command is written.
void NetworkLink::expectAnswerWithin(std::chrono::seconds wait) {
    commandStart_ = lastByte_ = Clock::now();
    commandBytes_ = 0;
    answerWait_ = wait;
}

// Two limits run at once: silence since the last byte, and a total time that grows with the bytes
// received. Supposing a progress limit of 30 s and a minimum of 1000 bytes a second, 50000 bytes
// put the second limit at 60 + 50 = 110 s after the command.
NetworkLink::Clock::time_point NetworkLink::deadline() const {
    const auto idle = lastByte_ + answerWait_;
    // Twice the time first, so that a server that merely stops is named as silent.
    const auto slowest = commandStart_ + 2 * limits_.progress +
                         std::chrono::seconds(commandBytes_ / LinkLimits::MinBytesPerSecond);
    return finishing_ ? std::min({idle, slowest, finishBy_}) : std::min(idle, slowest);
}

// From here on the stop request no longer interrupts waits; finishBy_ bounds them instead. A
// repeated call does not extend it.
void NetworkLink::finishAfterStop(std::chrono::seconds within) {
    if (finishing_)
        return;
    finishing_ = true;
    finishBy_ = Clock::now() + within;
}

// The order of the checks matters: a stop wins over data, and data over a passed deadline. Errors
// and hang-ups count as ready too, so that the next socket call reports them.
NetworkLink::Wait NetworkLink::waitFor(short events) {
    while (true) {
        const auto due = deadline();
        // Rounded up: late means the deadline has passed, not that less than a millisecond is left,
        // or the silence that is due in that millisecond would be taken for slowness.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd fds[2] = {{fd_, events, 0}, {finishing_ ? -1 : qc_stop_fd(), POLLIN, 0}};
        // Polled even when the time is up: what arrived while this side was busy still counts.
        const int ready =
            poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
        if (qc_stop_requested() && !finishing_)
            return Wait::Stopped;
        if (ready > 0 && fds[0].revents)
            return Wait::Ready;
        if (Clock::now() >= due)
            return Wait::Late;
    }
}

// Keeps the first reason, since later failures may merely follow from it. The -1 lets read and
// write return this call directly.
ssize_t NetworkLink::fail(const std::string& why) {
    if (failure_.empty())
        failure_ = why;
    return -1;
}

// Shuts the socket down without closing it: a waiting poll wakes, and the descriptor stays valid
// until the destructor closes it.
void NetworkLink::drop(const std::string& why) {
    fail(why);
    if (fd_ >= 0)
        shutdown(fd_, SHUT_RDWR);
}

// Called by read for plain text and by Pull under TLS, where the count is of encrypted bytes. If
// 30 bytes arrive when 50 are kept, firstBytes_ takes 14 of them.
void NetworkLink::noteReceived(const char* bytes, std::size_t count) {
    lastByte_ = Clock::now();
    commandBytes_ += count;
    if (firstBytes_.size() < FirstBytesKept)
        firstBytes_.append(bytes, std::min(count, FirstBytesKept - firstBytes_.size()));
}

ssize_t NetworkLink::read(void* buffer, std::size_t size) {
    if (broken())
        return -1;
    while (true) {
        // GnuTLS may already hold decrypted bytes. Polling the socket then would wait for data
        // that has arrived.
        if (!tls_ || gnutls_record_check_pending(tls_) == 0) {
            switch (waitFor(POLLIN)) {
            case Wait::Ready:
                break;
            case Wait::Stopped:
                return fail("stopped, as the program is ending");
            case Wait::Late:
                // A full answerWait_ without a byte means silence; otherwise bytes did come, but
                // at too low a pace.
                return fail(Clock::now() - lastByte_ >= answerWait_
                                ? "no answer for " + std::to_string(answerWait_.count()) + " s"
                                : "the answer comes slower than " +
                                      std::to_string(LinkLimits::MinBytesPerSecond) + " bytes a second");
            }
        }
        const ssize_t got = tls_ ? gnutls_record_recv(tls_, buffer, size) : recv(fd_, buffer, size, 0);
        if (got > 0) {
            // Under TLS, Pull has counted these bytes already.
            if (!tls_)
                noteReceived(static_cast<const char*>(buffer), static_cast<std::size_t>(got));
            if (commandBytes_ > limits_.responseBytes)
                return fail("its answer exceeds " + std::to_string(limits_.responseBytes >> 20) +
                            " MiB, more than any answer the store asks for");
            return got;
        }
        if (got == 0)
            return fail("the server closed the connection");
        // A readable socket may bring only part of a TLS record, or a handshake message, so
        // getting no data yet is no failure.
        if (tls_ ? got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED : errno == EAGAIN || errno == EINTR)
            continue;
        return fail(tls_ ? tlsFailure(static_cast<int>(got)) : std::strerror(errno));
    }
}

ssize_t NetworkLink::write(const void* buffer, std::size_t size) {
    if (broken())
        return -1;
    // A new command: its answer gets the full time and the full allowance again.
    expectAnswerWithin(limits_.progress);
    std::size_t sent = 0;
    // Sends before waiting, as the socket may have room. After GNUTLS_E_AGAIN the same data has to
    // be offered again, which holds because sent has not moved.
    while (sent < size) {
        const char* from = static_cast<const char*>(buffer) + sent;
        const ssize_t done =
            tls_ ? gnutls_record_send(tls_, from, size - sent) : send(fd_, from, size - sent, MSG_NOSIGNAL);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
            lastByte_ = Clock::now();
            continue;
        }
        if (!(tls_ ? done == GNUTLS_E_AGAIN || done == GNUTLS_E_INTERRUPTED
                   : errno == EAGAIN || errno == EINTR))
            return fail(tls_ ? tlsFailure(static_cast<int>(done)) : std::strerror(errno));
        switch (waitFor(POLLOUT)) {
        case Wait::Ready:
            break;
        case Wait::Stopped:
            return fail("stopped, as the program is ending");
        case Wait::Late:
            return fail("it took nothing for " + std::to_string(limits_.progress.count()) + " s");
        }
    }
    return static_cast<ssize_t>(size);
}

std::string NetworkLink::tlsFailure(int code) const {
    switch (code) {
    case GNUTLS_E_PREMATURE_TERMINATION:
        return "the server closed the connection";
    // These two codes say only that Pull or Push failed; socketError_ holds the cause.
    case GNUTLS_E_PULL_ERROR:
    case GNUTLS_E_PUSH_ERROR:
        if (socketError_ == 0 || socketError_ == ECONNRESET || socketError_ == EPIPE)
            return "the server closed the connection";
        return std::string("the connection failed: ") + std::strerror(socketError_);
    default:
        return gnutls_strerror(code);
    }
}

// GnuTLS learns of EAGAIN through gnutls_transport_set_errno and reports GNUTLS_E_AGAIN, on which
// the caller waits and retries. A result of 0 passes on as the end of the connection.
ssize_t NetworkLink::Pull(void* self, void* buffer, std::size_t size) {
    auto* link = static_cast<NetworkLink*>(self);
    const ssize_t got = recv(link->fd_, buffer, size, 0);
    if (got > 0) {
        link->noteReceived(static_cast<const char*>(buffer), static_cast<std::size_t>(got));
    } else if (got < 0) {
        link->socketError_ = errno;
        gnutls_transport_set_errno(link->tls_, errno);
    }
    return got;
}

ssize_t NetworkLink::Push(void* self, const void* buffer, std::size_t size) {
    auto* link = static_cast<NetworkLink*>(self);
    const ssize_t done = send(link->fd_, buffer, size, MSG_NOSIGNAL);
    if (done < 0) {
        link->socketError_ = errno;
        gnutls_transport_set_errno(link->tls_, errno);
    }
    return done;
}

// Session and credentials are stored in members at once, so the destructor frees them whichever
// later step throws. Once tls_ is set, read and write go through it.
void NetworkLink::startTls(const std::filesystem::path& caFile) {
    const std::string where = "The TLS handshake with the IMAP server " + endpoint_.name() + " failed: ";
    if (gnutls_certificate_allocate_credentials(&credentials_) < 0 ||
        gnutls_init(&tls_, GNUTLS_CLIENT | GNUTLS_NONBLOCK) < 0)
        throw StoreError(where + "no TLS session could be made");
    const char* badPriority = nullptr;
    if (gnutls_priority_set_direct(tls_, TlsPriorities, &badPriority) < 0 ||
        gnutls_credentials_set(tls_, GNUTLS_CRD_CERTIFICATE, credentials_) < 0)
        throw StoreError(where + "the TLS settings were refused");
    if (!endpoint_.hostIsAddress())
        gnutls_server_name_set(tls_, GNUTLS_NAME_DNS, endpoint_.host.data(), endpoint_.host.size());
    gnutls_transport_set_ptr(tls_, this);
    gnutls_transport_set_pull_function(tls_, Pull);
    gnutls_transport_set_push_function(tls_, Push);
    // Text received before TLS would make a failed handshake look like an answer in plain text.
    firstBytes_.clear();
    expectAnswerWithin(limits_.progress);
    while (true) {
        const int result = gnutls_handshake(tls_);
        if (result == GNUTLS_E_SUCCESS)
            break;
        if (result != GNUTLS_E_AGAIN && result != GNUTLS_E_INTERRUPTED) {
            // An IMAP greeting starts with '*', a TLS record does not. GnuTLS may have taken just
            // the first few bytes, so what else has arrived is fetched for the quote: with 5 held,
            // up to 59 more.
            if (!firstBytes_.empty() && firstBytes_.front() == '*') {
                char more[FirstBytesKept];
                const ssize_t got = recv(fd_, more, sizeof more - firstBytes_.size(), MSG_DONTWAIT);
                firstBytes_.append(more, got > 0 ? static_cast<std::size_t>(got) : 0);
                throw StoreError(where + "it answered in plain text (\"" + Visible(firstBytes_) +
                                 "\"); this port wants imap://, not imaps://");
            }
            // Only where the server wanted an older version; other alerts have other causes.
            const bool version = result == GNUTLS_E_UNSUPPORTED_VERSION_PACKET ||
                                 (result == GNUTLS_E_FATAL_ALERT_RECEIVED &&
                                  gnutls_alert_get(tls_) == GNUTLS_A_PROTOCOL_VERSION);
            throw StoreError(where + gnutls_strerror(result) +
                             (version ? " (the store speaks TLS 1.2 and later only)" : ""));
        }
        // Direction 0 means the handshake halted while reading, 1 while writing.
        switch (waitFor(gnutls_record_get_direction(tls_) == 0 ? POLLIN : POLLOUT)) {
        case Wait::Ready:
            continue;
        case Wait::Stopped:
            throw StoreError(where + "stopped, as the program is ending");
        case Wait::Late:
            throw StoreError(where + "no answer for " + std::to_string(limits_.progress.count()) + " s");
        }
    }
    // The handshake here does not judge the certificate, so nothing private may pass before
    // VerifyServerCertificate has returned. The chain belongs to the session and is not freed.
    unsigned count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(tls_, &count);
    VerifyServerCertificate(chain, count, endpoint_.host, endpoint_.name(), caFile);
}

} // namespace quillo::mailstore
