// TLS as the store demands it: STARTTLS whenever offered, TLS 1.2 or later, a certificate meant
// for a server, and a CA file nobody else can change.

#include "DovecotServer.h"
#include "RunTool.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using quillo::mailstore::testing::DovecotServer;
using quillo::mailstore::testing::RunMailstore;
using quillo::mailstore::testing::ToolFixture;
using quillo::mailstore::testing::ToolResult;
namespace fs = std::filesystem;

namespace {

bool Accepts(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// `openssl s_server` with the given certificate and options, on a free port of 127.0.0.1.
class OpensslServer {
public:
    OpensslServer(const fs::path& certificate, const fs::path& key, const std::string& options) {
        for (port_ = 39000 + getpid() % 5000; Accepts(port_); ++port_) {
        }
        const std::string command = "exec openssl s_server -quiet -accept 127.0.0.1:" + std::to_string(port_) +
                                    " -cert " + certificate.string() + " -key " + key.string() + " " + options +
                                    " >/dev/null 2>&1";
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100 && !Accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~OpensslServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::string url() const { return "imaps://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

class ImapTls : public ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        DovecotServer::WritePasswordFile(passwordFile, DovecotServer::Password);
    }
    ToolResult init(const std::string& url, const fs::path& caFile) const {
        return RunMailstore("init --imap " + url + " --user tls --password-file " + passwordFile.string() +
                            (caFile.empty() ? "" : " --ca-file " + caFile.string()));
    }
    // A CA and a certificate for 127.0.0.1 signed by it with `extensions` (openssl's syntax).
    void makeCertificates(const std::string& extensions) const {
        const std::string d = dir.path().string();
        std::ofstream(dir.path() / "leaf.ext") << "subjectAltName=IP:127.0.0.1\n" << extensions << "\n";
        const std::string script =
            "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
            "-subj /CN=TestCA && openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr "
            "-subj /CN=127.0.0.1 && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-days 2 -extfile leaf.ext -out leaf.pem";
        ASSERT_EQ(std::system((script + " >/dev/null 2>&1").c_str()), 0) << script;
    }

    DovecotServer& server = DovecotServer::Shared();
    fs::path passwordFile = dir.path() / "imap-password";
};

TEST_F(ImapTls, StartTlsIsUsedWheneverOfferedEvenOnLoopback) {
    const ToolResult untrusted = init(server.startTlsUrl(), {});
    EXPECT_EQ(untrusted.status, 1) << "the offered STARTTLS was taken, so the certificate was checked";
    EXPECT_NE(untrusted.output.find("cannot be trusted"), std::string::npos) << untrusted.output;
    const ToolResult trusted = init(server.startTlsUrl(), server.certificate());
    EXPECT_EQ(trusted.status, 0) << trusted.output;
}

TEST_F(ImapTls, OldTlsAndCertificatesNotMeantForAServerAreRefused) {
    makeCertificates("extendedKeyUsage=serverAuth");
    {
        OpensslServer old(dir.path() / "leaf.pem", dir.path() / "leaf.key", "-tls1 -cipher DEFAULT@SECLEVEL=0");
        const ToolResult refused = init(old.url(), dir.path() / "ca.pem");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find("TLS 1.2 and later only"), std::string::npos)
            << refused.output;
    }
    {
        // A fatal alert about something else (here: no client certificate) gets no such hint.
        OpensslServer strict(dir.path() / "leaf.pem", dir.path() / "leaf.key", "-tls1_2 -Verify 1");
        const ToolResult refused = init(strict.url(), dir.path() / "ca.pem");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find("alert"), std::string::npos) << refused.output;
        EXPECT_EQ(refused.output.find("TLS 1.2 and later only"), std::string::npos) << refused.output;
    }
    makeCertificates("extendedKeyUsage=clientAuth");
    OpensslServer clientOnly(dir.path() / "leaf.pem", dir.path() / "leaf.key", "");
    const ToolResult purpose = init(clientOnly.url(), dir.path() / "ca.pem");
    EXPECT_EQ(purpose.status, 1);
    EXPECT_NE(purpose.output.find("cannot be trusted"), std::string::npos) << purpose.output;
}

TEST_F(ImapTls, TheCaFileMayBeReadByAllButChangedOnlyByItsOwner) {
    const fs::path caFile = dir.path() / "ca.pem";
    fs::copy_file(server.certificate(), caFile);
    const std::string tls = "imaps://127.0.0.1:" + std::to_string(server.tlsPort());
    chmod(caFile.c_str(), 0644);
    EXPECT_EQ(init(tls, caFile).status, 0);

    chmod(caFile.c_str(), 0666);
    const ToolResult writable = init(tls, caFile);
    EXPECT_EQ(writable.status, 1);
    EXPECT_NE(writable.output.find("CA file '" + caFile.string() + "' may be changed by others"), std::string::npos)
        << writable.output;
}

TEST_F(ImapTls, ThePasswordFileIsNeitherAFifoNorInAFolderOthersMayChange) {
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolResult pipe = RunMailstore("init --imap " + server.url() + " --user fifo --password-file " +
                                         fifo.string());
    EXPECT_EQ(pipe.status, 1) << "opened without blocking, then refused";
    EXPECT_NE(pipe.output.find("is not a regular file"), std::string::npos) << pipe.output;

    const fs::path open = dir.path() / "open";
    fs::create_directory(open);
    DovecotServer::WritePasswordFile(open / "password", DovecotServer::Password);
    const std::string command =
        "init --imap " + server.url() + " --user folder --password-file " + (open / "password").string();
    chmod(open.c_str(), 0777);
    const ToolResult shared = RunMailstore(command);
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(shared.output.find("The folder '" + open.string() + "' above the IMAP password file"),
              std::string::npos)
        << shared.output;
    chmod(open.c_str(), 01777); // as /tmp: others cannot replace what is not theirs
    EXPECT_EQ(RunMailstore(command).status, 0);
}

} // namespace

// A server that ends the connection right after the TLS handshake, with no close_notify: its socket
// simply closed, or reset. Either reads as the plain fact, not as the TLS library's words.
TEST_F(ImapTls, AServerThatDropsTheConnectionIsSaidToHaveClosedIt) {
    makeCertificates("extendedKeyUsage=serverAuth");
    for (const char* ending : {"", "s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))"}) {
        SCOPED_TRACE(*ending ? "reset" : "closed");
        const std::string script =
            "import os, socket, ssl, struct, sys\n"
            "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
            "ctx.load_cert_chain(sys.argv[1], sys.argv[2])\n"
            "listener = socket.socket()\n"
            "listener.bind(('127.0.0.1', 0))\n"
            "listener.listen(1)\n"
            "print(listener.getsockname()[1], flush=True)\n"
            "s, _ = listener.accept()\n" +
            std::string(ending) +
            "\n"
            "tls = ctx.wrap_socket(s, server_side=True)\n"
            "os._exit(0)\n";
        std::ofstream(dir.path() / "drop.py") << script;
        const std::string command = "python3 " + (dir.path() / "drop.py").string() + " " +
                                    (dir.path() / "leaf.pem").string() + " " + (dir.path() / "leaf.key").string();
        FILE* server = popen(command.c_str(), "r");
        ASSERT_NE(server, nullptr);
        char port[16] = {};
        ASSERT_NE(fgets(port, sizeof port, server), nullptr) << "the TLS server did not start";
        const ToolResult dropped = init("imaps://127.0.0.1:" + std::string(port, strcspn(port, "\n")),
                                        dir.path() / "ca.pem");
        pclose(server);
        EXPECT_EQ(dropped.status, 1);
        EXPECT_NE(dropped.output.find("the server closed the connection"), std::string::npos) << dropped.output;
        EXPECT_EQ(dropped.output.find("function"), std::string::npos) << dropped.output;
    }
}
