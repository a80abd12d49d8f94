// Passes of the store against a scripted server that answers its moves wrongly (testing/imap_folders.py
// keeps the server's mailboxes as folders of files): whatever the server does, every mail ends in its
// target exactly once, and a place the store gives for a moved mail holds that mail.

#include "DovecotServer.h"
#include "ImapBackend.h"
#include "PasswordSignIn.h"
#include "ScriptedServer.h"
#include "StoreError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

using quillo::mailstore::ImapBackend;
using quillo::mailstore::MessageRef;
using quillo::mailstore::StoreError;
using quillo::mailstore::testing::ScriptedServer;
using quillo::mailstore::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Two sets of moves: 64 in the first UID MOVE, 6 in the second.
constexpr int Mails = 70;

std::string MailText(int number) {
    std::string text = "From: Sender <sender@example.org>\r\nSubject: Rechnung " + std::to_string(number) +
                       "\r\nMessage-ID: <mail-" + std::to_string(number) +
                       "@example.org>\r\nContent-Type: text/plain\r\n\r\n";
    for (int line = 0; line <= number % 7; ++line)
        text += "Zeile " + std::to_string(line) + " der Rechnung\r\n";
    return text;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The mails of a server's mailbox, by their text, with how often each is there.
std::map<std::string, int> MailsIn(const fs::path& mailbox) {
    std::map<std::string, int> mails;
    for (const auto& file : fs::directory_iterator(mailbox))
        ++mails[ReadFile(file.path())];
    return mails;
}

class MisbehavingMoves : public ::testing::Test {
protected:
    void SetUp() override {
        quillo::mailstore::testing::DovecotServer::WritePasswordFile(passwordFile, "secret");
    }
    // The server's mailboxes as at first, and a new store.
    void fresh() {
        fs::remove_all(served);
        fs::remove_all(storeRoot);
        places.clear();
        for (const char* mailbox : {"INBOX", "Erledigt", "Log"})
            fs::create_directories(served / mailbox);
        for (int number = 1; number <= Mails; ++number)
            std::ofstream(served / "INBOX" / std::to_string(number), std::ios::binary) << MailText(number);
        fs::create_directories(storeRoot / "quillo-files");
    }

    // A pass as the scanner makes one: each mail read, its log entry stored, the mail moved; the
    // moved mails' places asked for at the end. Returns what ended it early; empty when nothing did.
    std::string pass(const ScriptedServer& server) {
        quillo::mailstore::ImapSettings settings;
        settings.url = server.url();
        settings.user = "u";
        settings.passwordFile = passwordFile;
        settings.timeoutSeconds = 5;
        quillo::mailstore::PasswordSignIn signIn(settings.user, passwordFile);
        try {
            ImapBackend store(settings, signIn, storeRoot);
            // The mail's file on the server, and where it went.
            std::vector<std::pair<std::string, MessageRef>> moved;
            for (MessageRef mail : store.entries("INBOX")) {
                const std::string file = mail.location.substr(mail.location.find(':') + 1);
                store.load(mail);
                store.save("Log", quillo::mailstore::MailKind,
                           "Subject: Protokoll\nMessage-ID: <log-" + mail.location +
                               "@quillo>\n\nerledigt\n");
                store.move(mail, "Erledigt");
                moved.emplace_back(file, mail);
            }
            for (auto& [file, mail] : moved) {
                store.settle(mail);
                places.emplace_back(file, mail.location.substr(mail.location.find(':') + 1));
            }
            store.logoff();
        } catch (const StoreError& error) {
            return error.what();
        }
        return {};
    }

    TempDir dir;
    fs::path served = dir.path() / "server";
    fs::path storeRoot = dir.path() / "store";
    fs::path passwordFile = dir.path() / "password";
    // The file each mail moved was in, and its UID in the target as the store gave it.
    std::vector<std::pair<std::string, std::string>> places;
};

TEST_F(MisbehavingMoves, EveryMailEndsInItsTargetOnceWhateverTheServerAnswers) {
    const struct {
        const char* mode;
        const char* firstPassEnds; // empty: the first pass ends well
        const char* standardError; // what the journal says, empty for nothing in particular
        bool refusal = false;      // the first pass ends with the server's refusal
    } cases[] = {
        {"unknown-tag", "broke the protocol: it answered with the tag 'Z9', which no command carries", ""},
        {"bad-move", "broke the protocol: it answered BAD when asked to move mails UID 1,2,", ""},
        {"move-late", "", ""},
        {"no-copyuid", "", ""},
        {"foreign-copyuid", "", "named new places (COPYUID) for mail UID 70 of 'INBOX', which no command"},
        // Without MOVE a set of 64 is copied; the connection is lost before the copy is answered
        // (closed, or reset as the commands sent behind the copy arrive at a closed socket).
        {"courier-size", "The connection to the IMAP server 127.0.0.1:", ""},
        // The copy of the set's last mail is not confirmed: that original stays, the others go.
        {"copy-partial", "did not confirm the copy when asked to move mail UID 64 of 'INBOX' to 'Erledigt'",
         ""},
        // The set copied, its originals not marked deleted, so none is expunged.
        {"store-refused", "refused to mark mails UID 1,2,", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fresh();
        const ScriptedServer server(c.mode, served.string());

        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
        const std::string first = pass(server);
        const std::string journal = ::testing::internal::GetCapturedStderr();
        if (*c.firstPassEnds == '\0') {
            EXPECT_EQ(first, "");
        } else {
            EXPECT_NE(first.find(c.firstPassEnds), std::string::npos) << first;
            EXPECT_EQ(first.find("refused") != std::string::npos, c.refusal)
                << "a broken protocol is no refusal: " << first;
        }
        EXPECT_NE(journal.find(c.standardError), std::string::npos) << journal;
        // The next pass finishes what the first left: the move record settles the moves cut short.
        if (!first.empty()) {
            EXPECT_EQ(pass(server), "");
        }

        EXPECT_TRUE(fs::is_empty(served / "INBOX"));
        std::map<std::string, int> expected;
        for (int number = 1; number <= Mails; ++number)
            expected[MailText(number)] = 1;
        EXPECT_EQ(MailsIn(served / "Erledigt"), expected) << "each mail once in the target";
        EXPECT_GE(MailsIn(served / "Log").size(), std::size_t{Mails});
        // The place given for a moved mail holds that mail, so no two moved mails share one.
        for (const auto& [file, uid] : places)
            EXPECT_EQ(ReadFile(served / "Erledigt" / uid), MailText(std::stoi(file)))
                << "mail " << file << " at " << uid;
        if (*c.firstPassEnds == '\0') {
            EXPECT_EQ(places.size(), std::size_t{Mails}) << "every mail's place is known";
        }
    }
}

} // namespace
