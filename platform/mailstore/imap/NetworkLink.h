#pragma once

#include "ImapUrl.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>

typedef struct _mailstream_low mailstream_low;
typedef struct gnutls_session_int* gnutls_session_t;
typedef struct gnutls_certificate_credentials_st* gnutls_certificate_credentials_t;

namespace quillo::mailstore {

// How long and how much the server may take; the store's settings can lower them.
struct LinkLimits {
    // No byte for this long ends a command; so does a command slower on average than
    // MinBytesPerSecond once twice this much time has passed.
    std::chrono::seconds progress{60};
    // Bytes the server may send for one command before the session ends (about half a million
    // UIDs in a SEARCH); a mail is fetched in pieces well below it. libetpan keeps a parsed
    // answer several times its size.
    std::size_t responseBytes = std::size_t{4} << 20;
    static constexpr std::size_t MinBytesPerSecond = 1024;
};

// The connection under the IMAP session: a socket, TLS when asked (TLS 1.2 or later, the
// server's certificate verified before anything is sent), every wait bounded by LinkLimits and
// cut short by the program's stop request. libetpan reads and writes through lowStream(); a
// failed read or write leaves its reason in failure().
class NetworkLink {
public:
    // Connects; throws StoreError naming the server when it cannot.
    NetworkLink(const ImapEndpoint& endpoint, LinkLimits limits);
    ~NetworkLink();
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    // Handshake and certificate check; throws StoreError naming the server, and what it sent
    // when that was no TLS at all.
    void startTls(const std::filesystem::path& caFile);

    // A stream for libetpan that borrows this link; libetpan frees the stream, never the link.
    mailstream_low* lowStream();

    // The next answer (the greeting, or the answer to LOGOUT) must start within `wait`.
    void expectAnswerWithin(std::chrono::seconds wait);
    // From now on every wait is at most `wait` (to end a session without delay).
    void limitWaitsTo(std::chrono::seconds wait) { limits_.progress = std::min(limits_.progress, wait); }
    // The work in hand at a stop request may still be finished: from the first call on, waits no
    // longer give way to the request, and all of them end `within` from that call.
    void finishAfterStop(std::chrono::seconds within);
    // Why the last read or write failed; empty when none did.
    const std::string& failure() const { return failure_; }
    // Ends the connection after the server broke the protocol: nothing more is read or written.
    void drop(const std::string& why);
    bool broken() const { return !failure_.empty(); }
    const LinkLimits& limits() const { return limits_; }

    ssize_t read(void* buffer, std::size_t size);
    ssize_t write(const void* buffer, std::size_t size);

private:
    using Clock = std::chrono::steady_clock;
    enum class Wait { Ready, Stopped, Late };

    Wait waitFor(short events);
    Clock::time_point deadline() const;
    ssize_t fail(const std::string& why);
    void noteReceived(const char* bytes, std::size_t count);
    static ssize_t Pull(void* link, void* buffer, std::size_t size);
    // A TLS failure in plain words: GnuTLS names a failing socket after its own functions.
    std::string tlsFailure(int code) const;
    static ssize_t Push(void* link, const void* buffer, std::size_t size);

    ImapEndpoint endpoint_;
    LinkLimits limits_;
    int fd_ = -1;
    gnutls_session_t tls_ = nullptr;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    std::string failure_;
    bool finishing_ = false;
    Clock::time_point finishBy_{};
    int socketError_ = 0;    // the errno of the socket call below TLS that failed last
    std::string firstBytes_; // what the server sent first, to say what a wrong port speaks
    Clock::time_point commandStart_;
    Clock::time_point lastByte_;
    std::chrono::seconds answerWait_;
    std::size_t commandBytes_ = 0;
};

} // namespace quillo::mailstore
