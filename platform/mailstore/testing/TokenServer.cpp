/*
 * Runs a Python token server as a child process and talks to it over HTTP with libcurl. The
 * constructor starts the script and waits for the file through which it reports its port; from
 * then on the methods build their addresses with url and send one blocking request each. Post
 * insists on status 200, while authorize and browse use Request directly because they expect
 * redirects. The destructor stops the process and removes the temp folder.
 */
#include "TokenServer.h"

#include <QJsonDocument>
#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillo::mailstore::testing {
namespace {

constexpr auto StartBound = std::chrono::seconds(20);

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("Test token server: " + what);
}

// libcurl may call this several times for one body, and it aborts the transfer when the returned
// number differs from what it handed over.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct Answer {
    long status = 0;
    std::string body;
    std::string location;
};

// A POST with a form body, or a GET when `form` is null; redirects are reported, or followed.
Answer Request(const std::string& url, const std::string* form, bool follow = false) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    Answer answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    // Setting the form also turns the request into a POST. libcurl keeps just the pointer, so the
    // form must live until the transfer is done.
    if (form)
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form->c_str());
    // Only a failed transfer or the timeout throws here; an HTTP error status is still an answer,
    // which the caller judges.
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        Fail("no answer from " + url);
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    // The address belongs to the curl handle, so it is copied before the handle goes; it stays
    // null when there is no redirect to report.
    char* location = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
    answer.location = location ? location : "";
    return answer;
}

Answer Post(const std::string& url, const std::string& form) {
    const Answer answer = Request(url, &form);
    if (answer.status != 200)
        Fail(url + " answered " + std::to_string(answer.status) + ": " + answer.body);
    return answer;
}

} // namespace

TokenServer::TokenServer() {
    std::string pattern = (fs::temp_directory_path() / "token-server-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the folder's
    // real name.
    if (!mkdtemp(pattern.data()))
        Fail("cannot make a temp folder");
    dir_ = pattern;
    const std::string portFile = (dir_ / "port").string();
    pid_ = fork();
    if (pid_ < 0)
        Fail("cannot start python3");
    if (pid_ == 0) {
        // Ends the server even when the test process dies without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execl("/usr/bin/python3", "python3", TOKEN_SERVER_SCRIPT, portFile.c_str(),
              static_cast<char*>(nullptr));
        // Reached when execl fails. _exit skips the exit handlers and buffered output the child
        // inherited from the test process.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + StartBound;
    while (!fs::exists(portFile)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            Fail("it ended at start-up");
        }
        if (std::chrono::steady_clock::now() > deadline)
            Fail("it did not start within 20 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // polling for the port, not timing a test
    }
    std::ifstream(portFile) >> port_;
}

TokenServer::~TokenServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits for the server to end, which reaps it and lets it finish before its folder is
        // removed.
        waitpid(pid_, nullptr, 0);
    }
    // With an error code remove_all reports a failure instead of throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string TokenServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TokenServer::control(const std::string& key, const std::string& value) const {
    // Key and value are sent without URL encoding, so characters such as & or + would change their
    // meaning.
    Post(url("/control"), key + "=" + value);
}

void TokenServer::approveDevice(const std::string& userCode, bool approve) const {
    Post(url("/device"), "user_code=" + userCode + "&action=" + (approve ? "approve" : "deny"));
}

std::string TokenServer::authorize(const std::string& address) const {
    const Answer answer = Request(address, nullptr);
    if (answer.status != 302 || answer.location.empty())
        Fail("the authorization address was refused (" + std::to_string(answer.status) + "): " + answer.body);
    return answer.location;
}

std::string TokenServer::browse(const std::string& address) const {
    return Request(address, nullptr, true).body;
}

QJsonObject TokenServer::state() const {
    // The empty form still makes this a POST. A body that is not a JSON object gives an empty
    // object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(Post(url("/state"), "").body)).object();
}

} // namespace quillo::mailstore::testing
