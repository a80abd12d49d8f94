#pragma once

// testing/misbehaving_imap.py, the scripted IMAP server of the store's tests, in a test.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::mailstore::testing {

// The script on a free port of 127.0.0.1, stopped with the test; what it received is kept.
class ScriptedServer {
public:
    explicit ScriptedServer(const std::string& mode, std::size_t argument = 2000)
        : ScriptedServer(mode, std::to_string(argument)) {}
    // `argument` is a folder for the moving modes: it holds the mailboxes served, a folder each.
    ScriptedServer(const std::string& mode, const std::string& argument) {
        const std::string command =
            std::string("exec python3 ") + MISBEHAVING_IMAP + " " + mode + " '" + argument + "'";
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("no pipe");
        std::FILE* const received = std::tmpfile();
        if (!received)
            throw std::runtime_error("no file for what the scripted server receives");
        received_ = received;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(fileno(received), 2);
            close(out[0]);
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        char buffer[16] = {};
        std::size_t got = 0;
        while (got < sizeof buffer - 1 && read(out[0], buffer + got, 1) == 1 && buffer[got] != '\n')
            ++got;
        close(out[0]);
        port_ = std::atoi(buffer);
        if (port_ == 0)
            throw std::runtime_error("the scripted IMAP server did not start");
    }
    ~ScriptedServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::fclose(received_);
    }
    // Every connection ("connected") and command so far, one a line.
    std::string received() const {
        std::string text;
        char buffer[4096];
        std::rewind(received_);
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, received_)) > 0;)
            text.append(buffer, got);
        return text;
    }
    std::string url(const char* scheme = "imap") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::FILE* received_ = nullptr;
};

} // namespace quillo::mailstore::testing
