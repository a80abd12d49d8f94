// One user, several stores: every store's mails are exported, whether their scanners run one after
// the other or at once.
#include "ScannerFixture.h"

#include "DovecotServer.h"
#include "quillo/CodeFolder.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using quillo::mailstore::testing::DovecotServer;

namespace quillo::scanner::testing {
namespace {

constexpr std::int32_t kFieldMailIdentity = static_cast<std::int32_t>(0x8000F001u);

class StoresOfOneUserTest : public ScannerTest {
protected:
    // Makes the store at the folder `name` the one the scanner and the tool work on.
    void useStore(const QString& name) {
        scanner_.reset();
        storeRoot_ = dir_.filePath(name);
        qputenv("DAVID_ROOT", storeRoot_.toUtf8());
        codeFolder_ = CodeFolderFor(storeRoot_);
    }
    // A new store with FILEDROP exporting the archive into `target`.
    void makeFiledropStore(const QString& name, const QStringList& initArguments, const QString& archive,
                           const QString& target) {
        useStore(name);
        storeTool(QStringList{u"init"_s} + initArguments);
        ASSERT_TRUE(QDir().mkpath(codeFolder_));
        installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
        makeArchive(archive);
        writeControl({{archive, target, u"FILEDROP"_s, u"1"_s}});
    }
};

TEST_F(StoresOfOneUserTest, TwoImapAccountsWhoseInboxHasTheSameUidValidityEachExportEveryAttachment) {
    DovecotServer& server = DovecotServer::Shared();
    const QString passwordFile = dir_.filePath(u"imap-password"_s);
    DovecotServer::WritePasswordFile(passwordFile.toStdString(), DovecotServer::Password);
    const QString target = folder(u"ziel"_s);
    const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QStringList identities;
    for (const QString& account : {u"invoices"_s, u"orders"_s}) {
        SCOPED_TRACE(account.toStdString());
        const QString user = test + u'-' + account;
        makeFiledropStore(u"store-"_s + account,
                          {u"--imap"_s, QString::fromStdString(server.url()), u"--user"_s, user,
                           u"--password-file"_s, passwordFile},
                          u"INBOX"_s, target);
        // As a server that numbers its mailboxes alike: the two mailboxes' UIDs name the same mails.
        server.doveadm({"mailbox", "update", "--uid-validity", "1234567", "-u", user.toStdString(), "INBOX"});
        deliverMails(u"INBOX"_s, 2, account);
        identities << QString::fromStdString(logon()
                                                 .OpenArchive("INBOX")
                                                 .GetEntries()
                                                 .Item(0)
                                                 .Fields()
                                                 .Item(kFieldMailIdentity)
                                                 .GetValue()
                                                 .toText());
        startScanner();
        runPass();
        EXPECT_EQ(subjects(u"INBOX/Erledigt"_s).size(), 2);
    }
    ASSERT_EQ(identities.size(), 2);
    EXPECT_EQ(identities[0].mid(32), identities[1].mid(32)) << "the mailboxes name their first mail alike";
    EXPECT_NE(identities[0], identities[1]);
    QMap<QByteArray, int> expected = EachOnce(u"invoices"_s, 2);
    expected.insert(EachOnce(u"orders"_s, 2));
    EXPECT_EQ(Contents(target), expected);
}

// The store's IMAP user changed to a second account: its mails are other mails, whatever their
// UIDs, so every one of them is exported, and nothing the first account's record holds is taken
// for them.
TEST_F(StoresOfOneUserTest, AStoreTurnedToASecondAccountExportsThatAccountsMails) {
    DovecotServer& server = DovecotServer::Shared();
    const QString passwordFile = dir_.filePath(u"imap-password"_s);
    DovecotServer::WritePasswordFile(passwordFile.toStdString(), DovecotServer::Password);
    const QString target = folder(u"ziel"_s);
    const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (const QString& account : {u"invoices"_s, u"orders"_s}) {
        SCOPED_TRACE(account.toStdString());
        const QString user = test + u'-' + account;
        const QStringList imap{u"--imap"_s,          QString::fromStdString(server.url()),
                               u"--user"_s,          user,
                               u"--password-file"_s, passwordFile};
        if (account == u"invoices"_s) {
            makeFiledropStore(u"konto"_s, imap, u"INBOX"_s, target);
        } else { // the same store, made anew for the second account as the tool says to
            scanner_.reset();
            ASSERT_TRUE(QFile::remove(storeRoot_ + u"/quillo-store.conf"_s));
            storeTool(QStringList{u"init"_s} + imap);
        }
        server.doveadm({"mailbox", "update", "--uid-validity", "1234567", "-u", user.toStdString(), "INBOX"});
        deliverMails(u"INBOX"_s, 2, account);
        startScanner();
        runPass();
        EXPECT_EQ(subjects(u"INBOX/Erledigt"_s).size(), 2);
    }
    QMap<QByteArray, int> expected = EachOnce(u"invoices"_s, 2);
    expected.insert(EachOnce(u"orders"_s, 2));
    EXPECT_EQ(Contents(target), expected);
}

TEST_F(StoresOfOneUserTest, TwoScannersOfOneUserAtOnceFailNoMail) {
    constexpr int kMails = 40;
    const QStringList stores{u"invoices"_s, u"orders"_s};
    const QString target = folder(u"ziel"_s);
    for (const QString& store : stores) {
        makeFiledropStore(u"store-"_s + store, {}, u"Eingang"_s, target);
        deliverMails(u"Eingang"_s, kMails, store);
    }
    // Both scanners start their pass together, each a process of its own.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> scanners;
    for (const QString& store : stores) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 0)
                _exit(2);
            useStore(u"store-"_s + store);
            startScanner();
            runPass();
            _exit(0);
        }
        scanners.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (const pid_t child : scanners) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const QString& store : stores) {
        SCOPED_TRACE(store.toStdString());
        useStore(u"store-"_s + store);
        EXPECT_EQ(subjects(u"Eingang/Fehler"_s), QStringList());
        EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), kMails);
    }
    QMap<QByteArray, int> expected;
    for (const QString& store : stores)
        expected.insert(EachOnce(store, kMails));
    EXPECT_EQ(Contents(target), expected);
}

} // namespace
} // namespace quillo::scanner::testing
