/*
 * Relays connections from a loopback port to the test IMAP server and can run an action or cut a
 * connection at a chosen moment. One thread polls all sockets and passes on what arrives. On the
 * way it counts the client's commands, looks for the armed trigger and removes a hidden capability
 * from the server's lines. The test's thread arms the trigger and reads the counters, so that
 * state is guarded by a mutex, while the connections belong to the relay thread alone. A trigger
 * counts only in data relayed after arm().
 */
#include "ConnectionCutter.h"

#include "DovecotServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quillo::mailstore::testing {
namespace {

sockaddr_in Loopback(std::uint16_t port, const char* host = "127.0.0.1") {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, host, &address.sin_addr);
    address.sin_port = htons(port);
    return address;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// One relayed connection with its parsing state. Only the relay thread uses it, so it needs no
// lock, and run() closes both descriptors.
struct Pair {
    int client;
    int server;
    std::string tail; // the client's last bytes, so a trigger split across reads is seen
    std::string line; // the client's line so far, for counting commands
    std::size_t literalLeft = 0;
    bool inCommand = false;  // a literal ended within a command: the rest of its line is no command
    std::string cutAtAnswer; // "<tag> ": the server's answer to the command with this tag cuts
    ConnectionCutter::Point point = ConnectionCutter::Point::BeforeCommand;
    std::function<void()> action;
};

// The tag of the command line in which `at` lies.
std::string TagAt(const std::string& text, std::size_t at) {
    // In "a1 NOOP\r\na2 SELECT x" with `at` 12, the last line break is at 8, the line begins at 9
    // and the tag is "a2".
    const std::size_t start = text.rfind('\n', at);
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    return text.substr(begin, text.find(' ', begin) - begin);
}

// Where the tagged answer beginning with `tag` starts in `data`, or npos.
std::size_t AnswerAt(const std::string& data, const std::string& tag) {
    // A tag counts only at the start of a line. Its trailing space keeps "a1 " from matching "a10
    // OK".
    if (data.starts_with(tag))
        return 0;
    const std::size_t at = data.find("\n" + tag);
    return at == std::string::npos ? at : at + 1;
}

// The name of the command a line begins: "UID COPY", "SELECT".
std::string CommandName(const std::string& line) {
    // For "a3 UID COPY 5 Trash" the first word after the tag is "UID", so the next one is added:
    // "UID COPY". A line without a space, such as "DONE", has an empty name.
    const std::size_t start = line.find(' ');
    if (start == std::string::npos)
        return {};
    const std::size_t end = line.find_first_of(" \r\n", start + 1);
    std::string name = line.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    if (name == "UID" && end != std::string::npos && line[end] == ' ')
        name += " " + line.substr(end + 1, line.find_first_of(" \r\n", end + 1) - end - 1);
    return name;
}

// Counts the commands in what a client sent, in all and by name: lines that begin one, never a
// literal's bytes.
int CountCommands(Pair& pair, std::string_view data, std::map<std::string, int>& byName) {
    // Parsing state stays in `pair` between reads. For "a1 APPEND INBOX {5}\r\nhello\r\n" the
    // first line counts as APPEND, the five bytes are skipped, and the line break after them only
    // ends the command: one in all.
    int commands = 0;
    while (!data.empty()) {
        if (pair.literalLeft > 0) {
            const std::size_t taken = std::min(pair.literalLeft, data.size());
            pair.literalLeft -= taken;
            data.remove_prefix(taken);
            continue;
        }
        const std::size_t end = data.find('\n');
        pair.line.append(data.substr(0, end == std::string_view::npos ? data.size() : end + 1));
        // The unfinished line waits in pair.line for the next read.
        if (end == std::string_view::npos)
            return commands;
        data.remove_prefix(end + 1);
        if (!pair.inCommand) {
            ++commands;
            ++byName[CommandName(pair.line)];
        }
        // "{123}" or "{123+}" before the line end announces a literal of 123 bytes.
        const std::size_t open = pair.line.rfind('{');
        const std::size_t close = pair.line.rfind('}');
        pair.literalLeft = 0;
        // The braces must be the last thing on the line; strtoull stops at the "+" or "}" after
        // the digits.
        if (open != std::string::npos && close != std::string::npos && close > open &&
            pair.line.find_first_not_of("\r\n", close + 1) == std::string::npos)
            pair.literalLeft = std::strtoull(pair.line.c_str() + open + 1, nullptr, 10);
        pair.inCommand = pair.literalLeft > 0;
        pair.line.clear();
    }
    return commands;
}

// Capability lists are short lines the server sends whole; only they are touched.
void HideInCapabilityLines(std::string& data, const std::string& hidden) {
    // `hidden` begins with a space, so the separator goes too: hiding " IDLE" turns "IMAP4rev1
    // IDLE NAMESPACE" into "IMAP4rev1 NAMESPACE".
    for (std::size_t line = 0; !hidden.empty() && line < data.size();) {
        const std::size_t end = std::min(data.find('\n', line), data.size());
        const std::size_t capability = data.find("CAPABILITY", line);
        if (capability < end) {
            const std::size_t at = data.find(hidden, capability);
            // The name must end here, so hiding " SORT" does not cut the front off "
            // SORT=DISPLAY".
            if (at < end && (at + hidden.size() == end || data[at + hidden.size()] == ' ' ||
                             data[at + hidden.size()] == ']' || data[at + hidden.size()] == '\r')) {
                data.erase(at, hidden.size());
                continue;
            }
        }
        line = end + 1;
    }
}

} // namespace

ConnectionCutter::ConnectionCutter(std::uint16_t serverPort) : serverPort_(serverPort) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port; getsockname below reads back which one.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(wake_) != 0)
        throw std::runtime_error("ConnectionCutter: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last, because run() uses the listener and the pipe at once.
    thread_ = std::thread([this] { run(); });
}

ConnectionCutter::~ConnectionCutter() {
    // The relay thread polls without a timeout, so a byte in the pipe wakes it to stop. The
    // descriptors are closed only after the join, as the thread uses them until then.
    const char stop = 'x';
    [[maybe_unused]] const ssize_t ignored = write(wake_[1], &stop, 1);
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

// Replaces whatever was armed before and starts counting anew, over all connections together. With
// `nth` 0 nothing fires, and seen() stops rising once the nth trigger has come.
void ConnectionCutter::arm(std::string trigger, int nth, std::function<void()> action, Point point) {
    const std::lock_guard lock(mutex_);
    point_ = point;
    trigger_ = std::move(trigger);
    remaining_ = nth;
    seen_ = 0;
    action_ = std::move(action);
    fired_ = false;
}

bool ConnectionCutter::fired() const {
    const std::lock_guard lock(mutex_);
    return fired_;
}

int ConnectionCutter::seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
}

int ConnectionCutter::commands() const {
    const std::lock_guard lock(mutex_);
    return commands_;
}

int ConnectionCutter::commands(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = byName_.find(name);
    return found == byName_.end() ? 0 : found->second;
}

void ConnectionCutter::hideCapability(std::string capability) {
    const std::lock_guard lock(mutex_);
    hidden_ = " " + std::move(capability);
}

void ConnectionCutter::run() {
    std::vector<Pair> pairs;
    const auto drop = [&pairs](std::size_t i) {
        close(pairs[i].client);
        close(pairs[i].server);
        pairs.erase(pairs.begin() + static_cast<long>(i));
    };
    while (true) {
        // Rebuilt each round in a fixed layout: the pipe at 0, the listener at 1, then the client
        // of pair i at 2 + 2i and its server at 3 + 2i.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = Loopback(serverPort_, DovecotServer::PlainAddress);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                // The new pair has no entry in `fds` yet. The loop below takes its count from
                // `fds`, so the pair is first served in the next round.
                pairs.push_back({client, server, {}, {}, 0, false, {}, Point::BeforeCommand, {}});
            } else {
                close(client);
                close(server);
            }
        }
        // From the back, so that dropping a pair leaves the indices still to visit intact.
        for (std::size_t i = (fds.size() - 2) / 2; i-- > 0;) {
            Pair& pair = pairs[i];
            bool closed = false;
            for (const bool fromClient : {true, false}) {
                const pollfd& fd = fds[2 + 2 * i + (fromClient ? 0 : 1)];
                // A hang-up or error also leads to recv, whose result of 0 or less marks the pair
                // as closed.
                if (closed || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[65536];
                const ssize_t got = recv(fd.fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    closed = true;
                    continue;
                }
                if (!fromClient && !pair.cutAtAnswer.empty()) {
                    // The relay gives way as the server answers the armed command.
                    std::string data(buffer, static_cast<std::size_t>(got));
                    const std::size_t answer = AnswerAt(data, pair.cutAtAnswer);
                    if (answer != std::string::npos) {
                        // For "* 1 EXISTS\r\na7 OK done\r\n" and tag "a7 ", the answer starts at
                        // 12. AfterAnswer passes on all 24 bytes, otherwise only the first 12
                        // reach the client.
                        const std::size_t line = data.find('\n', answer);
                        const std::size_t keep = pair.point == Point::AfterAnswer
                                                     ? (line == std::string::npos ? data.size() : line + 1)
                                                     : answer;
                        SendAll(pair.client, data.data(), keep);
                        // Runs before the pair is closed, so its effects are in place when the
                        // client sees the connection end.
                        pair.action();
                        closed = true;
                        continue;
                    }
                }
                if (fromClient && !pair.cutAtAnswer.empty())
                    continue; // the connection is as good as gone: what the client sends now never arrives
                if (fromClient) {
                    std::function<void()> action;
                    Point point = Point::BeforeCommand;
                    std::string tag;
                    {
                        // The lock covers the counting and matching only. The action is moved out
                        // and called after its release, so it may itself call arm() or seen()
                        // without a deadlock.
                        const std::lock_guard lock(mutex_);
                        commands_ += CountCommands(
                            pair, std::string_view(buffer, static_cast<std::size_t>(got)), byName_);
                        pair.tail.append(buffer, static_cast<std::size_t>(got));
                        for (std::size_t at = 0; remaining_ > 0 && !trigger_.empty() &&
                                                 (at = pair.tail.find(trigger_, at)) != std::string::npos;
                             at += trigger_.size()) {
                            ++seen_;
                            if (--remaining_ == 0) {
                                // Moved out, and with `remaining_` now 0 the trigger fires once
                                // for each arm().
                                action = std::move(action_);
                                point = point_;
                                tag = TagAt(pair.tail, at) + " ";
                                fired_ = true;
                            }
                        }
                        // One byte less than the trigger is kept: 5 for "SELECT". That is enough
                        // to join a split trigger, but too little to count a whole one twice.
                        const std::size_t keep = trigger_.empty() ? 0 : trigger_.size() - 1;
                        if (pair.tail.size() > keep)
                            pair.tail.erase(0, pair.tail.size() - keep);
                    }
                    // Point::None leaves the connection alone: after the action, the data is
                    // relayed below as usual.
                    if (action && point == Point::None) {
                        action();
                    } else if (action && point != Point::BeforeCommand) {
                        // The server must get the command before the action runs or its answer is
                        // awaited.
                        SendAll(pair.server, buffer, static_cast<std::size_t>(got));
                        if (point == Point::AfterCommand) {
                            action();
                            closed = true;
                        } else {
                            // From here on the pair waits for the tagged answer, and the branch
                            // for server data above finishes the job.
                            pair.cutAtAnswer = tag;
                            pair.point = point;
                            pair.action = std::move(action);
                        }
                        continue;
                    } else if (action) {
                        // Nothing from this read reaches the server, not even what came before the
                        // trigger in it.
                        action();
                        closed = true;
                        continue;
                    }
                }
                std::string data(buffer, static_cast<std::size_t>(got));
                if (!fromClient) {
                    // hideCapability() may change `hidden_` from the test's thread.
                    const std::lock_guard lock(mutex_);
                    HideInCapabilityLines(data, hidden_);
                }
                if (!SendAll(fromClient ? pair.server : pair.client, data.data(), data.size()))
                    closed = true;
            }
            if (closed)
                drop(i);
        }
    }
    // Connections still open at the stop are closed here, as Pair does not close its descriptors
    // itself.
    for (const Pair& pair : pairs) {
        close(pair.client);
        close(pair.server);
    }
}

} // namespace quillo::mailstore::testing
