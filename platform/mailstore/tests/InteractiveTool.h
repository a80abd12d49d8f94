#pragma once

#include "RunTool.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillo::mailstore::testing {

// The `mailstore` tool run as an administrator at a terminal would: the test reads what it
// prints while it runs and types lines into it.
class InteractiveTool {
public:
    explicit InteractiveTool(const std::vector<std::string>& arguments) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make pipes for the tool");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            std::vector<char*> argv{const_cast<char*>(MAILSTORE_TOOL)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~InteractiveTool() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(input_);
        close(output_);
    }

    // Waits (at most 30 s) until the output matches `pattern`; gives the first group.
    std::string waitFor(const std::string& pattern) {
        const std::regex expression(pattern);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (std::smatch match;;) {
            if (std::regex_search(output, match, expression))
                return match.size() > 1 ? match[1].str() : match[0].str();
            if (!readSome(deadline))
                throw std::runtime_error("the tool never printed /" + pattern + "/; it printed:\n" + output);
        }
    }
    void type(const std::string& line) {
        const std::string bytes = line + "\n";
        if (write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot type into the tool");
    }
    // What a terminal's Ctrl-C or a service manager's stop does.
    void signal(int number) const { kill(pid_, number); }
    ToolResult finish() {
        close(input_);
        input_ = -1;
        while (readSome(std::chrono::steady_clock::now() + std::chrono::seconds(60))) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // The limits of the running tool, as /proc shows them.
    std::string limits() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/limits");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string output;

private:
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1)
            return false;
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        output.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

} // namespace quillo::mailstore::testing
