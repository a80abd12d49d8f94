#include "ScannerFixture.h"

#include "DovecotServer.h"
#include "HostileMail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using quillo::mailstore::testing::DovecotServer;
using quillo::mailstore::testing::HostileShape;
using quillo::mailstore::testing::HostileShapes;
using quillo::mailstore::testing::HostileUnpackingShapes;

namespace quillo::scanner::testing {
namespace {

const QString kFiledrop = QString::fromUtf8(FILEDROP_LIBRARY);

#if !defined(__SANITIZE_ADDRESS__)
// Address space the pass may add to what the started scanner holds; the scanner itself is ~43 MB.
constexpr rlim_t kGrowthBytes = 64 << 20;

rlim_t AddressSpaceNow() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    return 0;
}
#endif

class HostileMailTest : public ScannerTest {
protected:
    // Straight into the archive's Maildir folder, as a mail server delivers; the tool would flush
    // every file to disk.
    virtual QString newMailFolder() const { return storeRoot_ + u"/.Eingang/new"_s; }
    virtual bool sends(const HostileShape&) const { return true; }
    // The bytes of a mail as the store hands it over.
    virtual qint64 handedOverSize(const std::string& mail) const { return qint64(mail.size()); }

    void expectEveryHostileMailDoneUnderAMemoryLimit();

    // One pass in a child process whose address space may grow by kGrowthBytes once the scanner
    // has started (AddressSanitizer reserves terabytes, so its build runs without the limit).
    // Returns the child's exit status, or -signal; its standard error goes to `journal`.
    int passUnderMemoryLimit(const QString& journal) {
        const pid_t child = fork();
        if (child == 0) {
            const int err = open(journal.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            startScanner();
#if !defined(__SANITIZE_ADDRESS__)
            const rlim_t started = AddressSpaceNow();
            const rlimit limit{started + kGrowthBytes, started + kGrowthBytes};
            if (started == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(3);
#endif
            runPass();
            _exit(scanner_->ended() ? 4 : 0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
};

// Over IMAP the mails are fetched into files and read from there as in a Maildir store.
class HostileImapMailTest : public HostileMailTest {
protected:
    void makeStore() override {
        const QString passwordFile = dir_.filePath(u"imap-password"_s);
        DovecotServer::WritePasswordFile(passwordFile.toStdString(), DovecotServer::Password);
        storeTool({u"init"_s, u"--imap"_s, QString::fromStdString(server_.url()), u"--user"_s, user_,
                   u"--password-file"_s, passwordFile});
    }
    QString newMailFolder() const override {
        return QString::fromStdString(
            (server_.mailFolder(user_.toStdString()) / ".Eingang" / "new").string());
    }
    // The 50 MB shapes would only add transfer time: past 8 MiB a mail is read from its file, as
    // the Maildir test shows.
    bool sends(const HostileShape& shape) const override { return std::string_view(shape.what) != "bytes"; }
    // A mail fetched over IMAP is kept with LF line ends.
    qint64 handedOverSize(const std::string& mail) const override {
        return qint64(mail.size()) -
               QByteArray::fromRawData(mail.data(), qsizetype(mail.size())).count("\r\n");
    }

    DovecotServer& server_ = DovecotServer::Shared();
    QString user_ = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(HostileMailTest, EveryHostileMailEndsInErledigtUnderAMemoryLimitAndThePassGoesOn) {
    expectEveryHostileMailDoneUnderAMemoryLimit();
}

TEST_F(HostileImapMailTest, EveryHostileMailEndsInErledigtUnderAMemoryLimitAndThePassGoesOn) {
    expectEveryHostileMailDoneUnderAMemoryLimit();
}

void HostileMailTest::expectEveryHostileMailDoneUnderAMemoryLimit() {
    installPlugin(kFiledrop);
    makeArchive(u"Eingang"_s);
    QList<qint64> storedSizes;
    for (const auto& shape : HostileShapes()) {
        if (!sends(shape))
            continue;
        QFile file(newMailFolder() + u"/1.hostile-"_s + QString::fromUtf8(shape.name));
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        const std::string mail = shape.make(shape.issueCount);
        ASSERT_EQ(file.write(mail.data(), qint64(mail.size())), qint64(mail.size()));
        storedSizes << handedOverSize(mail);
    }
    const QByteArray after = Mail(u"Danach"_s, {{u"danach.pdf"_s, "%PDF-1.4"}});
    deliver(u"Eingang"_s, after);
    const QString target = folder(u"ziel"_s);
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});

    const QString journal = dir_.filePath(u"journal"_s);
    const int status = passUnderMemoryLimit(journal);
    QFile journalFile(journal);
    ASSERT_TRUE(journalFile.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(journalFile.readAll());
    ASSERT_EQ(status, 0) << lines.toStdString();

    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    EXPECT_TRUE(subjects(u"Eingang/Fehler"_s).isEmpty());
    const QStringList done = subjects(u"Eingang/Erledigt"_s);
    EXPECT_EQ(done.size(), storedSizes.size() + 1);
    EXPECT_TRUE(done.contains(u"Danach"_s));
    EXPECT_TRUE(done.contains(u"hostile parts"_s)); // from its own header block
    // Each hostile mail reached the target whole, byte for byte; the mail after them as usual.
    QList<qint64> wholeSizes;
    const QFileInfoList exported = QDir(target).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : exported)
        if (file.fileName().startsWith(u"Vollständige Nachricht"_s))
            wholeSizes << file.size();
    std::sort(storedSizes.begin(), storedSizes.end());
    std::sort(wholeSizes.begin(), wholeSizes.end());
    EXPECT_EQ(wholeSizes, storedSizes);
    EXPECT_EQ(exported.size(), storedSizes.size() + 1);
    EXPECT_TRUE(QFileInfo::exists(target + u"/danach.pdf"_s));
    EXPECT_EQ(lines.count(u"it is handed over whole as \"Vollständige Nachricht.eml\""_s), storedSizes.size())
        << lines.toStdString();
}

// The smallest sizes at which each shape's unpacking passed the memory limit before the mail's
// budget; the winmail.dat of large files needs a mail of 90 MB for that, so it is measured by
// bench/hostile.sh only.
const std::map<std::string_view, std::size_t> kUnpackingTestCounts = {
    {"signed-containers", 60}, {"certificates", 200},          {"tnef-attachments", 2000},
    {"uu-blocks", 300000},     {"windows-1252-text", 8 << 20},
};

TEST_F(HostileMailTest, EveryMailThatUnpacksTooMuchEndsInAFolderUnderAMemoryLimit) {
    installPlugin(kFiledrop);
    makeArchive(u"Eingang"_s);
    for (const auto& shape : HostileUnpackingShapes()) {
        const auto count = kUnpackingTestCounts.find(shape.name);
        if (count == kUnpackingTestCounts.end())
            continue;
        QFile file(newMailFolder() + u"/1.hostile-"_s + QString::fromUtf8(shape.name));
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        const std::string mail = shape.make(count->second);
        ASSERT_EQ(file.write(mail.data(), qint64(mail.size())), qint64(mail.size()));
    }
    deliver(u"Eingang"_s, Mail(u"Danach"_s, {{u"danach.pdf"_s, "%PDF-1.4"}}));
    const QString target = folder(u"ziel"_s);
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});

    const QString journal = dir_.filePath(u"journal"_s);
    const int status = passUnderMemoryLimit(journal);
    QFile journalFile(journal);
    ASSERT_TRUE(journalFile.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(journalFile.readAll());
    ASSERT_EQ(status, 0) << lines.toStdString();

    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    const QStringList done = subjects(u"Eingang/Erledigt"_s) + subjects(u"Eingang/Fehler"_s);
    EXPECT_EQ(done.size(), qsizetype(kUnpackingTestCounts.size()) + 1);
    EXPECT_TRUE(subjects(u"Eingang/Erledigt"_s).contains(u"Danach"_s));
    EXPECT_TRUE(QFileInfo::exists(target + u"/danach.pdf"_s));
    // What the budget left packed travels in the whole mail, with one line saying why.
    EXPECT_TRUE(lines.contains(u"more than 255 uuencoded blocks"_s)) << lines.toStdString();
    EXPECT_TRUE(lines.contains(u"signed containers' parts included"_s)) << lines.toStdString();
}

} // namespace
} // namespace quillo::scanner::testing
