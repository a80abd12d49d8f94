#include "ImapPassFixture.h"

#include "quillo/CodeFolder.h"
#include "quillo/Registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

const QStringList kFixtures{u"attachments.eml"_s, u"names.eml"_s, u"nested.eml"_s, u"plain.eml"_s,
                            u"html-and-text.eml"_s};

// CR LF text as a Windows program writes it, attached in base64, in quoted-printable and as raw
// 8bit text, whose line ends are the mail's own: both stores keep mail with LF ones.
const QByteArray kWindowsText = "Nummer;Betrag\r\n1;12,50\r\n";
const QByteArray kCrlfTextMail =
    "From: a@example.org\r\nSubject: Listen\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=a.csv\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" +
    kWindowsText.toBase64() +
    "\r\n--b\r\nContent-Type: text/csv\r\n"
    "Content-Disposition: attachment; filename=q.csv\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Nummer;Betrag=0D=0A1;12,50=0D=0A\r\n--b\r\nContent-Type: text/csv\r\n"
    "Content-Disposition: attachment; filename=r.csv\r\n"
    "Content-Transfer-Encoding: 8bit\r\n\r\n" +
    kWindowsText + "\r\n--b--\r\n";

QString FixturePath(const QString& name) {
    return QString::fromUtf8(MAILSTORE_FIXTURES) + u'/' + name;
}

// Every file below a folder by its relative path, with its bytes.
QMap<QString, QByteArray> Files(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// The Maildir flags of every message of the Maildir++ folders, sorted.
QStringList FlagsIn(const std::vector<std::filesystem::path>& maildirs) {
    QStringList flags;
    for (const std::filesystem::path& maildir : maildirs)
        for (const char* sub : {"new", "cur"})
            for (const QString& name :
                 QDir(QString::fromStdString((maildir / sub).string())).entryList(QDir::Files)) {
                const qsizetype colon = name.indexOf(u":2,"_s);
                flags << (colon < 0 ? QString() : name.mid(colon + 3));
            }
    flags.sort();
    return flags;
}

// What a mail reader does when the user flags a mail: new/ to cur/ with the flag in the name.
void FlagFirstNewMail(const std::filesystem::path& maildir) {
    QStringList names =
        QDir(QString::fromStdString((maildir / "new").string())).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    const std::string name = names.first().toStdString();
    std::filesystem::rename(maildir / "new" / name, maildir / "cur" / (name + ":2,F"));
}

} // namespace

void ImapPassTest::deliverFixtures(const QString& archive) {
    for (const QString& name : kFixtures)
        storeTool({u"deliver"_s, archive, FixturePath(name)});
    deliver(archive, kCrlfTextMail);
}

namespace {

TEST_F(ImapPassTest, APassExportsWhatAMaildirPassExportsAndKeepsTheFlags) {
    makeArchive(u"Eingang"_s);
    deliverFixtures(u"Eingang"_s);
    FlagFirstNewMail(serverMaildir(".Eingang"));
    const QString imapTarget = folder(u"ziel-imap"_s);
    filedropRow(u"Eingang"_s, imapTarget);
    startScanner();
    runPass();

    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    EXPECT_EQ(subjects(u"Eingang/Fehler"_s), (QStringList{u"Angebot"_s, u"Grüße aus Köln"_s}))
        << "FILEDROP refuses a mail without attachments";
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), 4);
    const QList<LogEntry> log = logEntries(u"Eingang"_s);
    ASSERT_EQ(log.size(), 6);
    for (const LogEntry& entry : log)
        EXPECT_TRUE(entry.content.startsWith(u"FILEDROP  "_s)) << entry.content.toStdString();
    // Moves keep flags, and reading with BODY.PEEK marks nothing as seen.
    EXPECT_EQ(FlagsIn({serverMaildir(".Eingang.Erledigt"), serverMaildir(".Eingang.Fehler")}),
              (QStringList{QString(), QString(), QString(), QString(), QString(), u"F"_s}));

    // The same mails from a Maildir++ store.
    scanner_.reset();
    storeRoot_ = dir_.filePath(u"maildir-store"_s);
    qputenv("DAVID_ROOT", storeRoot_.toUtf8());
    ScannerTest::makeStore();
    codeFolder_ = CodeFolderFor(storeRoot_);
    ASSERT_TRUE(QDir().mkpath(codeFolder_));
    makeArchive(u"Eingang"_s);
    deliverFixtures(u"Eingang"_s);
    const QString maildirTarget = folder(u"ziel-maildir"_s);
    filedropRow(u"Eingang"_s, maildirTarget);
    startScanner();
    runPass();

    const QMap<QString, QByteArray> exported = Files(imapTarget);
    EXPECT_EQ(exported.size(), 10) << exported.keys().join(u", "_s).toStdString();
    EXPECT_EQ(exported, Files(maildirTarget));
    EXPECT_EQ(exported.value(u"a.csv"_s), kWindowsText) << "encoded CR LF text keeps its line ends";
    EXPECT_EQ(exported.value(u"q.csv"_s), kWindowsText);
    EXPECT_EQ(exported.value(u"r.csv"_s), QByteArray("Nummer;Betrag\n1;12,50\n"));
}

// Moved back by hand on the server, a filed mail has a new UID: a new hand-over, exported again.
TEST_F(ImapPassTest, AMailMovedBackByHandIsExportedAgain) {
    makeArchive(u"Eingang"_s);
    deliver(u"Eingang"_s, Mail(u"Eins"_s, {{u"Rechnung.pdf"_s, "1"}}));
    const QString target = folder(u"ziel"_s);
    filedropRow(u"Eingang"_s, target);
    startScanner();
    runPass();
    ASSERT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Eins"_s});
    const std::filesystem::path done = serverMaildir(".Eingang.Erledigt") / "cur";
    for (const auto& file : std::filesystem::directory_iterator(done))
        std::filesystem::rename(file.path(), serverMaildir(".Eingang") / "cur" / file.path().filename());
    runPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Eins"_s});
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 2);
}

TEST_F(ImapPassTest, AWrongPasswordFailsTheLogonAndIsNeverShown) {
    QFile::remove(passwordFile_);
    DovecotServer::WritePasswordFile(passwordFile_.toStdString(), "Falsch-123");
    try {
        logon();
        FAIL() << "the logon succeeded";
    } catch (const david::DavidError& e) {
        EXPECT_NE(e.description.find("refused the logon"), std::string::npos) << e.description;
        EXPECT_EQ(e.description.find("Falsch-123"), std::string::npos) << e.description;
    }
    EXPECT_THROW(startScanner(), ProgramEnded);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_TRUE(ui_.shown[0].text.startsWith(
        u"Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?\r\r"_s));
    EXPECT_FALSE(ui_.shown[0].text.contains(u"Falsch-123"_s));
}

TEST_F(ImapPassTest, AFailedLogonAtStartShowsItsMessageWithTheReasonBeneath) {
    QFile::remove(passwordFile_);
    DovecotServer::WritePasswordFile(passwordFile_.toStdString(), "Falsch-123");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(startScanner(), ProgramEnded);
    const std::string journal = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(ui_.shown.size(), 1u);
    const QString& text = ui_.shown[0].text;
    EXPECT_TRUE(
        text.startsWith(u"Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?\r\r"_s));
    EXPECT_TRUE(text.contains(u"Authentication failed"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Falsch-123"_s) || journal.find("Falsch-123") != std::string::npos)
        << journal;
}

// The Maildir++ store itself, served by the same Dovecot: what the server delivers is processed,
// and what the pass did is what the server shows.
class MaildirServedByDovecotTest : public ImapPassTest {
protected:
    void makeStore() override {
        storeRoot_ = QString::fromStdString(server_.mailFolder(user_.toStdString()).string());
        qputenv("DAVID_ROOT", storeRoot_.toUtf8());
        // The tool refuses root on another user's store; the test makes it as its own user first.
        ASSERT_EQ(lchown(storeRoot_.toUtf8().constData(), geteuid(), getegid()), 0);
        ScannerTest::makeStore();
    }
    std::filesystem::path storeFolder(const char* name) const {
        return storeRoot_.toStdString() + "/" + name;
    }
    // Quillo and the server share the mail; the attachment files stay Quillo's own, as the store
    // refuses a files folder of another user, and so does the code folder, as plug-ins load only
    // from a folder of their user.
    void shareMailWithServer() {
        server_.handOver(storeRoot_.toStdString());
        ASSERT_EQ(lchown(storeFolder("quillo-files").c_str(), geteuid(), getegid()), 0);
        ASSERT_EQ(lchown(codeFolder_.toStdString().c_str(), geteuid(), getegid()), 0);
    }
    // Plug-ins load only through folders of their own user or root, so for the pass the folders on
    // the way to the code folder are taken back from the mail user; returns the topmost one taken.
    std::filesystem::path takeBackTheWayToTheCode() {
        struct stat store {};
        EXPECT_EQ(stat(storeRoot_.toUtf8().constData(), &store), 0);
        std::filesystem::path topmost;
        for (std::filesystem::path folder = codeFolder_.toStdString(); folder != folder.root_path();
             folder = folder.parent_path()) {
            struct stat status {};
            if (lstat(folder.c_str(), &status) != 0 || status.st_uid != store.st_uid)
                continue;
            EXPECT_EQ(lchown(folder.c_str(), geteuid(), getegid()), 0) << folder;
            topmost = folder;
        }
        return topmost;
    }
    // `mailstore` on another store root: one that reads the same account over IMAP.
    QString imapTool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DAVID_ROOT"_s, dir_.filePath(u"imap-view"_s));
        tool.setProcessEnvironment(environment);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QString::fromUtf8(MAILSTORE_TOOL), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        const QString output = QString::fromUtf8(tool.readAll());
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(u' ').toStdString() << ": " << output.toStdString();
        return output;
    }
};

TEST_F(MaildirServedByDovecotTest, MailsTheServerDeliversAreProcessedAndTheServerSeesTheResult) {
    makeArchive(u"Eingang"_s);
    shareMailWithServer();
    for (const QString& name : kFixtures)
        server_.deliverWithLda(user_.toStdString(), "Eingang", FixturePath(name).toStdString());
    FlagFirstNewMail(server_.mailFolder(user_.toStdString()) / ".Eingang");
    filedropRow(u"Eingang"_s, folder(u"ziel"_s));
    const std::filesystem::path taken = takeBackTheWayToTheCode();
    startScanner();
    runPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), 3);
    server_.handOver(taken);
    shareMailWithServer(); // the pass ran as this test's user

    passwordFile_ = dir_.filePath(u"imap-password"_s);
    DovecotServer::WritePasswordFile(passwordFile_.toStdString(), DovecotServer::Password);
    imapTool({u"init"_s, u"--imap"_s, serverUrl(), u"--user"_s, user_, u"--password-file"_s, passwordFile_});
    EXPECT_EQ(imapTool({u"ls"_s}), u"Eingang\nEingang/Erledigt\nEingang/Fehler\nEingang/Log\nINBOX\n"_s);
    EXPECT_EQ(imapTool({u"ls"_s, u"Eingang"_s}), QString());
    EXPECT_EQ(imapTool({u"ls"_s, u"Eingang/Fehler"_s}).count(u'\n'), 2);
    EXPECT_EQ(imapTool({u"ls"_s, u"Eingang/Erledigt"_s}).count(u'\n'), 3);
    EXPECT_EQ(imapTool({u"ls"_s, u"Eingang/Log"_s}).count(u"FILEDROP  "_s), 5);
    EXPECT_EQ(FlagsIn({storeFolder(".Eingang.Erledigt"), storeFolder(".Eingang.Fehler")}),
              (QStringList{QString(), QString(), QString(), QString(), u"F"_s}));
}

} // namespace
} // namespace quillo::scanner::testing
