#include "ImapUrl.h"
#include "MailboxNames.h"
#include "StoreError.h"

#include <gtest/gtest.h>

using namespace quillo::mailstore;

TEST(ImapUrl, GivesTheServerAndWhetherPlainTextIsAllowed) {
    struct Case {
        const char* url;
        const char* host;
        std::uint16_t port;
        bool implicitTls;
        bool loopback;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"imaps://mail.example.org", "mail.example.org", 993, true, false},
             {"imaps://mail.example.org:1993/", "mail.example.org", 1993, true, false},
             {"imap://mail.example.org", "mail.example.org", 143, false, false},
             {"imap://127.0.0.1:1430", "127.0.0.1", 1430, false, true},
             {"imap://127.8.9.10", "127.8.9.10", 143, false, true},
             {"imap://localhost:143", "localhost", 143, false, true},
             {"imap://[::1]:1430", "::1", 1430, false, true},
             {"imap://[2001:db8::1]", "2001:db8::1", 143, false, false},
             {"imap://128.0.0.1", "128.0.0.1", 143, false, false},
         }) {
        SCOPED_TRACE(c.url);
        const ImapEndpoint endpoint = ParseImapUrl(c.url);
        EXPECT_EQ(endpoint.host, c.host);
        EXPECT_EQ(endpoint.port, c.port);
        EXPECT_EQ(endpoint.implicitTls, c.implicitTls);
        EXPECT_EQ(endpoint.loopback, c.loopback);
    }
    for (const char* url :
         {"http://mail.example.org", "imap://", "imap://:143", "imap://host:0", "imap://host:65536",
          "imap://host:14x", "imap://user@host", "imap://host/INBOX", "imap://[::1", "imaps://h?x",
          "imap://host\r\nA1 LOGOUT", "imap://ho\nst:143"})
        EXPECT_THROW(ParseImapUrl(url), StoreError) << url;
}

TEST(MailboxNames, PartsAreJoinedByTheServersDelimiterInModifiedUtf7) {
    EXPECT_EQ(MailboxForArchive("Auftragsbestätigung/Erledigt", '.'), "Auftragsbest&AOQ-tigung.Erledigt");
    EXPECT_EQ(MailboxForArchive("Tom & Jerry/Log", '/'), "Tom &- Jerry/Log");
    EXPECT_EQ(ArchiveForMailbox("Auftragsbest&AOQ-tigung.Erledigt", '.'), "Auftragsbestätigung/Erledigt");
    EXPECT_EQ(ArchiveForMailbox("INBOX", '\0'), "INBOX");
    for (const char* bad : {"", "a//b", "/a", "a/", "Rechnungen 2026.12", "\xff"})
        EXPECT_THROW(MailboxForArchive(bad, '.'), StoreError) << bad;
    EXPECT_EQ(ArchiveForMailbox("kaputt&", '.'), std::nullopt);
}
