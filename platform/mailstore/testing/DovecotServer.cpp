/*
 * Runs a private Dovecot from a temp folder as a foreground child process and tears both down
 * again. The constructor makes the folder with its mail and home trees, then start() settles the
 * ports, writes dovecot.conf and has startOnce() spawn the server and poll greets() until the
 * plain port answers. The delivery agent and doveadm run through the same Spawn() and WaitFor()
 * pair and read the same dovecot.conf. The methods share dir_, the three ports and pid_, where a
 * value above 0 means a child that still has to be reaped.
 */
#include "DovecotServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quillo::mailstore::testing {
namespace {

constexpr const char* DovecotProgram = "/usr/sbin/dovecot";
constexpr const char* LdaProgram = "/usr/lib/dovecot/dovecot-lda";
constexpr const char* AdminProgram = "/usr/bin/doveadm";
// Bounds one attempt, not start() as a whole. The message in startOnce() spells out the 20 s, so
// the two change together.
constexpr auto StartBound = std::chrono::seconds(20);
constexpr int MaxStartAttempts = 5;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("Test Dovecot: " + what);
}

std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel to choose one; getsockname() then reads the choice back in
    // network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("no free port on 127.0.0.1");
    close(fd);
    return ntohs(address.sin_port);
}

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    if (!entry)
        Fail("uid " + std::to_string(uid) + " has no user name");
    // The entry lives in static storage that a later lookup may overwrite, so the name leaves as a
    // copy.
    return entry->pw_name;
}

std::string GroupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    if (!entry)
        Fail("gid " + std::to_string(gid) + " has no group name");
    return entry->gr_name;
}

// Runs a program as a child that dies with this process; stdin from `input` when given, and
// standard output and error into `output` when given.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& input = {}, const fs::path& output = {}) {
    // Built before fork(), so that the child need not allocate: in a process with several threads
    // only async-signal-safe calls are sure to work there. The pointers borrow from argv, which
    // outlives their use, and execv() needs the closing null.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        Fail("cannot start " + argv[0]);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The child leaves through _exit(), which neither runs the parent's exit handlers nor
        // flushes its copied stdio buffers. 126 means a failed redirection and 127 a failed
        // execv(); callers see them as results of WaitFor().
        if (!input.empty()) {
            const int fd = open(input.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(126);
        }
        if (!output.empty()) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
                _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Returns the exit code, or -1 for a child ended by a signal, so a test against 0 catches both. A
// signal that merely interrupts the wait starts it again.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

DovecotServer& DovecotServer::Shared() {
    static DovecotServer server;
    return server;
}

DovecotServer::DovecotServer(Options options) : options_(std::move(options)) {
    // mkdtemp() replaces the six X in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "dovecot-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        Fail("cannot make a temp folder");
    dir_ = pattern;
    // The login and mail processes run under other ids and must reach their folders.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Settles who owns the mail before handOver() and writeConfiguration() use the ids: "nobody"
    // under root, otherwise the current user.
    const bool root = geteuid() == 0;
    const passwd* nobody = getpwnam("nobody");
    if (root && !nobody)
        Fail("running as root, but there is no user 'nobody' to run the mail processes");
    mailUid_ = root ? nobody->pw_uid : geteuid();
    mailGid_ = root ? nobody->pw_gid : getegid();
    fs::create_directories(dir_ / "mail");
    fs::create_directories(dir_ / "home");
    handOver(dir_ / "mail");
    handOver(dir_ / "home");
    start();
}

// The server goes first, since it keeps its log and run files in the folder. Errors are swallowed
// because a destructor must not throw.
DovecotServer::~DovecotServer() {
    try {
        stop();
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void DovecotServer::writeConfiguration() const {
    // Only root can switch to Dovecot's own accounts. In any other run each internal role falls to
    // the current user and group.
    const bool root = geteuid() == 0;
    const std::string internalUser = root ? "dovecot" : UserName(geteuid());
    const std::string internalGroup = root ? "dovecot" : GroupName(getegid());
    const std::string loginUser = root ? "dovenull" : internalUser;
    const std::string d = dir_.string();
    std::ofstream out(dir_ / "dovecot.conf");
    // The "<" before the certificate and key paths makes Dovecot read the value from that file. %u
    // is the user name, so the mail of "user1" lies in mail/user1, the same folder
    // mailFolder("user1") returns.
    out << "base_dir = " << d << "/run\n"
        << "state_dir = " << d << "/state\n"
        << "log_path = " << d << "/dovecot.log\n"
        << "protocols = imap\n"
        << "listen = 127.0.0.1\n"
        << "ssl = yes\n"
        << "ssl_cert = <" << certificate().string() << "\n"
        << "ssl_key = <" << QUILLO_TEST_TLS_DIR "/key.pem\n"
        << "disable_plaintext_auth = no\n"
        << "auth_mechanisms = plain login\n"
        << "auth_failure_delay = 0\n"
        << "auth_username_format = %u\n"
        << "default_internal_user = " << internalUser << "\n"
        << "default_internal_group = " << internalGroup << "\n"
        << "default_login_user = " << loginUser << "\n"
        << "first_valid_uid = 1\n"
        << "mail_location = maildir:" << d << "/mail/%u\n"
        << "lda_mailbox_autocreate = yes\n"
        << "passdb {\n  driver = static\n  args = password=" << Password << "\n}\n"
        << "userdb {\n  driver = static\n  args = uid=" << mailUid_ << " gid=" << mailGid_ << " home=" << d
        << "/home/%u\n}\n"
        // Only root may chroot; a test server needs none.
        << "service anvil {\n  chroot =\n"
        // No growing delay after the wrong passwords the tests send: without it every logon from
        // 127.0.0.1 after a failed one waits 2, 4, 8 s.
        << "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
        << "service imap-login {\n  chroot =\n  inet_listener imap {\n    address = " << PlainAddress
        << "\n    port = " << port_
        << "\n  }\n  inet_listener imap-starttls {\n    address = 127.0.0.1\n    port = " << startTlsPort_
        << "\n  }\n  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << tlsPort_
        << "\n    ssl = yes\n  }\n}\n"
        << "local " << PlainAddress << " {\n  ssl = no\n}\n";
    if (!options_.oauthIntrospectionUrl.empty()) {
        writeOAuthConfiguration();
        out << "!include " << d << "/oauth.conf\n";
    }
    if (!out)
        Fail("cannot write its configuration");
}

// Being included last, the snippet's auth_mechanisms replaces the earlier value, which is why it
// repeats "plain login". Its passdb block is added to the static one, so passwords still work
// beside tokens.
void DovecotServer::writeOAuthConfiguration() const {
    const std::string d = dir_.string();
    std::ofstream snippet(dir_ / "oauth.conf");
    snippet << "auth_mechanisms = plain login " << options_.oauthMechanisms << "\n"
            << "passdb {\n  driver = oauth2\n  mechanisms = " << options_.oauthMechanisms
            << "\n  args = " << d << "/dovecot-oauth2.conf.ext\n}\n";
    std::ofstream oauth(dir_ / "dovecot-oauth2.conf.ext");
    oauth << "introspection_url = " << options_.oauthIntrospectionUrl << "\n"
          << "introspection_mode = post\n"
          << "username_attribute = username\n"
          << "active_attribute = active\n"
          << "active_value = true\n";
    if (!snippet || !oauth)
        Fail("cannot write its OAuth configuration");
}

void DovecotServer::start() {
    if (pid_ > 0)
        return;
    // A free port found by binding port 0 can be taken by a parallel test before Dovecot binds it.
    for (int attempt = 1;; ++attempt) {
        // The first start draws three ports. A start after stop() keeps them, so URLs handed out
        // before stay valid unless a clash forces attempt 2, which draws all three anew.
        if (port_ == 0 || attempt > 1) {
            port_ = FreePort();
            tlsPort_ = FreePort();
            startTlsPort_ = FreePort();
        }
        writeConfiguration();
        // The log grows across attempts and restarts. Searching from its old size, say 4000, keeps
        // an earlier port clash from making an unrelated failure look like one.
        const std::size_t logBefore = log().size();
        try {
            startOnce();
            return;
        } catch (const std::runtime_error&) {
            const bool portTaken = log().find("Address already in use", logBefore) != std::string::npos;
            // Only a port clash is worth another try: attempts 1 to 4 go round again, the fifth
            // rethrows. startOnce() has reset pid_ by then.
            if (!portTaken || attempt == MaxStartAttempts)
                throw;
        }
    }
}

void DovecotServer::startOnce() {
    // -F keeps Dovecot in the foreground, so pid_ is the master process itself and can be
    // signalled and waited for.
    pid_ = Spawn({DovecotProgram, "-F", "-c", (dir_ / "dovecot.conf").string()});
    const auto deadline = std::chrono::steady_clock::now() + StartBound;
    while (!greets()) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. Once it gives the pid, the child is reaped and
        // pid_ must be cleared, or stop() would signal a number the system may reuse.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            Fail("it ended at start-up; its log:\n" + log());
        }
        // Checked only between calls of greets(), which may itself wait 2 s for data, so an
        // attempt can overrun the bound by about that much.
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            Fail("it did not greet within 20 s; its log:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // polling the port, not timing a test
    }
}

// Blocks until the master process has ended, however long that takes. A second call does nothing.
void DovecotServer::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    WaitFor(pid_);
    pid_ = -1;
}

// A successful connect() shows only a listening socket. The IMAP greeting "* OK" shows that a
// login process answers.
bool DovecotServer::greets() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, PlainAddress, &address.sin_addr);
    address.sin_port = htons(port_);
    bool greeted = false;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd ready{fd, POLLIN, 0};
        char buffer[64] = {};
        // Reads at most 63 bytes into a zeroed buffer of 64, so the text stays terminated.
        greeted = poll(&ready, 1, 2000) == 1 && read(fd, buffer, sizeof buffer - 1) > 0 &&
                  std::strncmp(buffer, "* OK", 4) == 0;
    }
    if (fd >= 0)
        close(fd);
    return greeted;
}

fs::path DovecotServer::mailFolder(const std::string& user) const {
    const fs::path folder = dir_ / "mail" / user;
    // True only when something was created. Files put into an existing folder later need their own
    // handOver().
    if (fs::create_directories(folder))
        handOver(folder);
    return folder;
}

void DovecotServer::handOver(const fs::path& tree) const {
    if (geteuid() != 0)
        return;
    // lchown() changes a symbolic link itself, not its target. With symlink_status() and an
    // iterator that does not follow links, nothing outside the tree changes owner.
    const auto give = [this](const fs::path& path) {
        if (lchown(path.c_str(), mailUid_, mailGid_) != 0)
            Fail("cannot hand '" + path.string() + "' to the mail user");
    };
    give(tree);
    if (fs::is_directory(fs::symlink_status(tree)))
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            give(entry.path());
}

void DovecotServer::deliverWithLda(const std::string& user, const std::string& mailbox,
                                   const fs::path& file) const {
    // The agent reads the message from standard input. A missing mailbox is created, as
    // lda_mailbox_autocreate is on.
    const int status =
        WaitFor(Spawn({LdaProgram, "-c", (dir_ / "dovecot.conf").string(), "-d", user, "-m", mailbox}, file));
    if (status != 0)
        Fail("its delivery agent ended with " + std::to_string(status) + " for '" + file.string() +
             "'; its log:\n" + log());
}

void DovecotServer::doveadm(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{AdminProgram, "-c", (dir_ / "dovecot.conf").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Spawn() appends, so this file gathers the output of successive calls, and a failure's text
    // includes the earlier ones.
    const fs::path output = dir_ / "doveadm.out";
    const int status = WaitFor(Spawn(argv, {}, output));
    if (status != 0) {
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        Fail("doveadm ended with " + std::to_string(status) + ": " + text.str());
    }
}

// Empty while there is no log file yet, which start() relies on at the first attempt.
std::string DovecotServer::log() const {
    std::ifstream in(dir_ / "dovecot.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void DovecotServer::WritePasswordFile(const fs::path& file, const std::string& password) {
    // O_EXCL refuses an existing file, so the password never lands in one with a wider mode.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string line = password + "\n";
    const bool written = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0)
        close(fd);
    if (!written)
        Fail("cannot write the password file '" + file.string() + "'");
}

} // namespace quillo::mailstore::testing
