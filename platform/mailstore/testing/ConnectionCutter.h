#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quillo::mailstore::testing {

// A relay on a free port of 127.0.0.1 in front of the test Dovecot's plain port. Once armed, the
// moment a client sends `trigger` for the `nth` time it runs `action` (say, stopping the server)
// and drops that connection at the armed point: a connection lost at an exact point. Or, at
// Point::None, it runs `action` (say, taking a mailbox away) and passes the command on, so that
// the server itself refuses it. It can also hide a capability of the server.
class ConnectionCutter {
public:
    enum class Point {
        BeforeCommand, // the command never reaches the server
        AfterCommand,  // the command reaches the server; the cut follows at once
        BeforeAnswer,  // the server answers the command, and the answer is dropped
        AfterAnswer,   // the client gets the answer, and then the connection drops
        None,          // the action runs before the command goes on; the connection stays
    };

    explicit ConnectionCutter(std::uint16_t serverPort);
    ~ConnectionCutter();
    ConnectionCutter(const ConnectionCutter&) = delete;
    ConnectionCutter& operator=(const ConnectionCutter&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url() const { return "imap://127.0.0.1:" + std::to_string(port_); }
    void arm(std::string trigger, int nth, std::function<void()> action, Point point = Point::BeforeCommand);
    bool fired() const;
    // How often clients sent the trigger since arm().
    int seen() const;
    // How many commands clients sent through the relay so far (a literal's bytes are no command).
    int commands() const;
    // How many of them were `name` ("UID COPY", "SELECT").
    int commands(const std::string& name) const;
    // Leaves `capability` out of the server's capability lists, as an older server would.
    void hideCapability(std::string capability);

private:
    void run();

    std::uint16_t serverPort_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::string trigger_;
    int remaining_ = 0;
    int seen_ = 0;
    int commands_ = 0;
    std::map<std::string, int> byName_;
    std::string hidden_;
    std::function<void()> action_;
    Point point_ = Point::BeforeCommand;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace quillo::mailstore::testing
