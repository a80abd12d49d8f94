// A Maildir move across file systems killed between the copy and the removal of the original.
#include "ScannerFixture.h"

#include "quillo/Registry.h"

#include <QDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set in a child: the process dies as it removes a mail file of this folder (the store's move
// across file systems does that last, once the copy is in place).
std::atomic<const char*> g_dieAtUnlinkIn{nullptr};

} // namespace

// The test binary exports this unlink (see CMakeLists.txt), so the store's calls reach it.
extern "C" __attribute__((visibility("default"))) int unlink(const char* path) {
    const char* folder = g_dieAtUnlinkIn.load();
    if (folder && std::strstr(path, folder))
        raise(SIGKILL);
    return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

namespace quillo::scanner::testing {
namespace {

class CutMaildirMoveTest : public ScannerTest {
protected:
    void TearDown() override {
        if (!mounted_.isEmpty())
            umount2(mounted_.toUtf8().constData(), MNT_DETACH);
        ScannerTest::TearDown();
    }
    QString mounted_;
};

TEST_F(CutMaildirMoveTest, AMoveKilledBetweenCopyAndRemovalIsFinishedAtTheNextPass) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a second file system for the sub-archive needs a mount, which needs root";
    makeArchive(u"Eingang"_s);
    // "Erledigt" on a file system of its own: moves into it copy, then remove the original.
    const QString done = storeRoot_ + u"/.Eingang.Erledigt"_s;
    ASSERT_TRUE(QDir().mkpath(done));
    ASSERT_EQ(mount("tmpfs", done.toUtf8().constData(), "tmpfs", 0, "mode=0700"), 0) << std::strerror(errno);
    mounted_ = done;
    const QStringList mails{u"Eins"_s, u"Zwei"_s, u"Drei"_s};
    for (const QString& subject : mails)
        deliver(u"Eingang"_s, Mail(subject, {{subject + u".pdf"_s, subject.toUtf8()}}));
    const QString target = folder(u"ziel"_s);
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_dieAtUnlinkIn = "/.Eingang/new/";
        startScanner();
        runPass();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the kill never came: " << status;
    ASSERT_EQ(QDir(done + u"/new"_s).entryList(QDir::Files).size(), 1) << "the copy is in place";
    ASSERT_EQ(QDir(storeRoot_ + u"/.Eingang/new"_s).entryList(QDir::Files).size(), 3) << "its original too";

    startScanner();
    runPass();
    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    QStringList all = mails;
    all.sort();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), all) << "every mail once";
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 3) << "one log entry each";
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 3);
    // The killed pass never wrote its count: the next one counts every mail, the finished one once.
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), u"3"_s);
}

} // namespace
} // namespace quillo::scanner::testing
