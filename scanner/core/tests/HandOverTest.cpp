// A mail is handed over once, logged once and counted once, whatever stops the pass.
#include "ScannerFixture.h"

#include "quillo/Registry.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

const QString kProbe = QString::fromUtf8(TEST_PLUGIN_DIR) + u"/PROBEMOD.dll"_s;

// Sets or clears the folder's immutable flag: nothing moves into it then, not even for root.
bool SetImmutable(const QString& folder, bool immutable) {
    const int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return done;
}

class HandOverTest : public ScannerTest {
protected:
    // Every ProcessMail call of every scanner process, by the subject it was handed.
    QStringList pluginCalls() const {
        QFile file(callLog_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString doneCounter() const { return GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()); }
    void restartScanner() {
        scanner_.reset();
        startScanner();
    }
    void SetUp() override {
        ScannerTest::SetUp();
        callLog_ = dir_.filePath(u"calls"_s);
        qputenv("PROBEMOD_CALL_LOG", callLog_.toUtf8());
        installPlugin(kProbe);
        makeArchive(u"Eingang"_s);
        writeControl({{u"Eingang"_s, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s}});
    }
    QString callLog_;
};

// The third mail's move fails on the disk (its folder is immutable): the two before it are
// counted with their failure lines, and the next scanner moves the third without a second log entry
// and without handing it over again.
TEST_F(HandOverTest, AMoveThatFailsStopsTheArchiveWithTheMailsBeforeItCounted) {
    startScanner();
    runPass(); // makes the sub-archives
    for (const QString& subject : {u"Eins"_s, u"Zwei"_s, u"Drei"_s})
        deliver(u"Eingang"_s, Mail(subject));
    qputenv("PROBEMOD_RESULTS", "-abgelehnt eins|-abgelehnt zwei|+gut");
    const QString done = storeRoot_ + u"/.Eingang.Erledigt/new"_s;
    if (!SetImmutable(done, true))
        GTEST_SKIP() << "the immutable flag cannot be set here (it needs root and ext4 or the like)";
    const std::shared_ptr<void> mutableAgain(nullptr, [&](void*) { SetImmutable(done, false); });

    ::testing::internal::CaptureStderr();
    runPass();
    const QString journal = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(doneCounter(), u"2"_s);
    EXPECT_EQ(journal.count(u"Eingang: \"Eins\" nach Fehler: abgelehnt eins"_s), 1) << journal.toStdString();
    EXPECT_EQ(journal.count(u"Eingang: \"Zwei\" nach Fehler: abgelehnt zwei"_s), 1) << journal.toStdString();
    EXPECT_TRUE(
        journal.contains(u"Eingang: abgebrochen bei Eintrag 3 von 3, Verschieben nach Eingang/Erledigt"_s))
        << journal.toStdString();
    EXPECT_EQ(subjects(u"Eingang"_s), QStringList{u"Drei"_s});
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 3);

    ASSERT_TRUE(SetImmutable(done, false));
    restartScanner();
    runPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Drei"_s});
    EXPECT_EQ(subjects(u"Eingang/Fehler"_s).size(), 2);
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 3);
    EXPECT_EQ(doneCounter(), u"3"_s);
    EXPECT_EQ(pluginCalls(), (QStringList{u"Eins"_s, u"Zwei"_s, u"Drei"_s}));
}

// A mail on which the scanner dies (a crash in a library) stops it at two starts, not for ever:
// the third moves it to "Fehler" with a log entry saying why, and the others go on.
TEST_F(HandOverTest, AMailThatKillsTheScannerTwiceGoesToFehler) {
    for (const QString& subject : {u"Vorher"_s, u"Gift"_s, u"Nachher"_s})
        deliver(u"Eingang"_s, Mail(subject));
    qputenv("PROBEMOD_ABORT_ON", "Gift");
    for (int start = 1; start <= 2; ++start) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            startScanner();
            runPass();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "start " << start;
    }
    startScanner();
    runPass();
    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    QStringList done = subjects(u"Eingang/Erledigt"_s);
    done.sort();
    EXPECT_EQ(done, (QStringList{u"Nachher"_s, u"Vorher"_s}));
    EXPECT_EQ(subjects(u"Eingang/Fehler"_s), QStringList{u"Gift"_s});
    EXPECT_EQ(pluginCalls(), (QStringList{u"Vorher"_s, u"Gift"_s, u"Gift"_s, u"Nachher"_s}));
    const QList<LogEntry> log = logEntries(u"Eingang"_s);
    ASSERT_EQ(log.size(), 3);
    const auto poisoned = std::find_if(
        log.begin(), log.end(), [](const LogEntry& e) { return e.content.contains(u"Betreff    Gift"_s); });
    ASSERT_NE(poisoned, log.end());
    EXPECT_EQ(poisoned->mark, 2);
    EXPECT_TRUE(poisoned->subject.endsWith(u" Fehler"_s));
    EXPECT_TRUE(poisoned->content.contains(u"Resultat   Quillo wurde zweimal beendet"_s))
        << poisoned->content.toStdString();
    EXPECT_EQ(doneCounter(), u"3"_s);
}

} // namespace
} // namespace quillo::scanner::testing
