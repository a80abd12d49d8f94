#include "HttpClient.h"
#include "NetworkLink.h"
#include "StoreError.h"
#include "TempDir.h"

#include "quillo/stop_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quillo::mailstore;
namespace fs = std::filesystem;

namespace {

constexpr int Unavailable = 77;

bool WriteTo(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    return written;
}

// In a private user and mount namespace, /etc/hosts becomes a FIFO no one writes to: reading it
// waits for ever, as a name service that never answers does.
bool StallNameLookups(const fs::path& fifo) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    WriteTo("/proc/self/setgroups", "deny");
    if (!WriteTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(fifo.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

// True once a thread of this process waits in opening a FIFO: the lookup has reached /etc/hosts.
bool LookupStalled() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string waitsIn;
        std::ifstream(task.path() / "wchan") >> waitsIn;
        if (waitsIn == "wait_for_partner")
            return true;
    }
    return false;
}

struct Case {
    const char* name;
    bool stop;          // the program asks to stop once the lookup hangs
    int limitSeconds;   // the link's progress limit
    const char* said;   // what the error must say
    bool tokenServer;   // a token request over libcurl, not an IMAP link
    const char* server; // what the error names
};

// Runs the lookup of "localhost" in a child whose lookups stall; the child reports what it caught
// on `report` and ends with 0 when that came within `within`, with Unavailable when it cannot stall.
int LookUpInAChild(const Case& c, const fs::path& fifo, int report, std::chrono::seconds within) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (!StallNameLookups(fifo))
        _exit(Unavailable);
    if (c.stop)
        std::thread([] {
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 !LookupStalled() && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(10)); // polling for the stall, not timing
            qc_request_stop();
        }).detach();
    LinkLimits limits;
    limits.progress = std::chrono::seconds(c.limitSeconds);
    const auto start = std::chrono::steady_clock::now();
    std::string caught = "no error";
    try {
        if (c.tokenServer)
            quillo::mailstore::oauth::HttpClient().postForm(std::string("https://") + c.server + "/token",
                                                            {});
        else
            NetworkLink(ParseImapUrl(std::string("imap://") + c.server), limits);
    } catch (const StoreError& e) {
        caught = e.what();
    }
    const bool soon = std::chrono::steady_clock::now() - start < within;
    [[maybe_unused]] const ssize_t written = write(report, caught.data(), caught.size());
    _exit(soon ? 0 : 1);
}

class NameLookup : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(NameLookup, ANameServiceThatNeverAnswersDoesNotHoldTheLink) {
    const Case c = GetParam();
    const quillo::mailstore::testing::TempDir folder;
    const fs::path fifo = folder.path() / "hosts";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int pipes[2];
    ASSERT_EQ(pipe2(pipes, O_CLOEXEC), 0);
    const pid_t child = LookUpInAChild(c, fifo, pipes[1], std::chrono::seconds(c.limitSeconds + 4));
    close(pipes[1]);
    int status = 0;
    pid_t ended = 0;
    for (int tenth = 0; tenth < 200 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++tenth)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    char said[512] = {};
    [[maybe_unused]] const ssize_t got = read(pipes[0], said, sizeof said - 1);
    close(pipes[0]);
    if (ended != 0 && WIFEXITED(status) && WEXITSTATUS(status) == Unavailable)
        GTEST_SKIP() << "no private user and mount namespace on this machine";
    ASSERT_NE(ended, 0) << "the lookup still held the link after 20 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it took too long: " << said;
    EXPECT_NE(std::string(said).find(c.said), std::string::npos) << said;
    EXPECT_NE(std::string(said).find(c.server), std::string::npos) << "names the server: " << said;
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, NameLookup,
    ::testing::Values(
        Case{"StopRequest", true, 60, "stopped, as the program is ending", false, "localhost:1"},
        Case{"Deadline", false, 2, "the name service did not answer within 2 s", false, "localhost:1"},
        // libcurl's resolver thread is left behind, not waited for.
        Case{"TokenRequestStopped", true, 1, "stopped, as the program is ending", true, "token.example"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
