// Runs a command beside a private Dovecot on 127.0.0.1 (the one the tests use), with IMAP_URL,
// IMAPS_URL, IMAP_CA_FILE (the server's certificate) and IMAP_PASSWORD in its environment; the
// server stops when the command ends.
//
// usage: quillo_bench_dovecot COMMAND [ARGS...]

#include "DovecotServer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillo_bench_dovecot COMMAND [ARGS...]\n");
        return 2;
    }
    try {
        quillo::mailstore::testing::DovecotServer server;
        setenv("IMAP_URL", server.url().c_str(), 1);
        setenv("IMAPS_URL", ("imaps://127.0.0.1:" + std::to_string(server.tlsPort())).c_str(), 1);
        setenv("IMAP_CA_FILE", server.certificate().c_str(), 1);
        setenv("IMAP_PASSWORD", quillo::mailstore::testing::DovecotServer::Password, 1);
        const pid_t child = fork();
        if (child == 0) {
            execvp(argv[1], argv + 1);
            std::perror(argv[1]);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillo_bench_dovecot: %s\n", e.what());
        return 1;
    }
}
