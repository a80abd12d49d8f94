/*
 * Pins how settings lines are read, what is reported when a value cannot be taken, and how the
 * file is written. One table of cases feeds ParseSettingsLines and compares each setting and the
 * number of problems; two further tests check the German messages word for word. The last two
 * cover writing: one compares the whole file and reads it back, the other looks at single lines
 * from SettingsFileLines.
 */
#include "quillo/SettingsFile.h"
#include "quillo/CodeFolder.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using quillo::DateTimeValue;
using quillo::QuilloSettings;

namespace {

// Down times are regional text: German settings are pinned.
class SettingsFile : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so TearDown sets the system's again for
    // whatever test runs next.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// One read: the lines, the interval that held before, the settings expected afterwards and how
// many problems must be reported.
struct Case {
    const char* name;
    QStringList lines;
    qint16 previousTicks;
    QuilloSettings expected;
    qsizetype problems;
};

TEST_F(SettingsFile, KeyLinesAreReadAsTheFileFormatSays) {
    // A default value stands for the default down time, 00:00:00 without a date.
    const DateTimeValue midnight;
    const DateTimeValue twoAm{std::nullopt, QTime(2, 0)};
    // The expected settings list ticks, down time and switch in that order. At the upper limit,
    // 3276.74 minutes are 32767.4 ticks and round to 32767, while 3276.75 are 32767.5, which would
    // round to 32768, so the value is clamped and reported. Both cases end at 32767, and only the
    // problem count tells them apart. Downward, -5000 minutes are -50000 ticks and end at -32768.
    const Case cases[] = {
        {"leading blanks, lower-case key, tenths", {u"   scaninterval = 2.5"_s}, 10, {25, midnight, 0}, 0},
        {"the number ends at a comma", {u"ScanInterval = 2,5"_s}, 10, {20, midnight, 0}, 0},
        {"halves go to the even neighbour", {u"ScanInterval = .25"_s}, 10, {2, midnight, 0}, 0},
        {"no number gives 0 ticks", {u"ScanInterval = bald"_s}, 10, {0, midnight, 0}, 0},
        {"an absent interval keeps the previous one", {u"DoDownAtDownTime = 1"_s}, 50, {50, midnight, 1}, 0},
        {"a later line overrides", {u"ScanInterval = 1"_s, u"SCANINTERVAL=3"_s}, 10, {30, midnight, 0}, 0},
        {"comments, empty lines and lines without '=' are skipped",
         {u"; ScanInterval = 9"_s, u"   ;x=1"_s, QString(), u"    "_s, u"ScanInterval 4"_s, u"Other = 3"_s},
         10,
         {10, midnight, 0},
         0},
        {"only the first '=' splits", {u"ScanInterval = 3 = 4"_s}, 10, {30, midnight, 0}, 0},
        {"1.4 rounds to 1 and enables", {u"DoDownAtDownTime = 1.4"_s}, 10, {10, midnight, 1}, 0},
        {"1.5 rounds to 2", {u"DoDownAtDownTime = 1.5"_s}, 10, {10, midnight, 2}, 0},
        {"the down time", {u"DownTime = 02:00:00"_s}, 10, {10, twoAm, 0}, 0},
        {"a down time with a date",
         {u"DownTime = 16.12.2026 02:00:00"_s},
         10,
         {10, {QDate(2026, 12, 16), QTime(2, 0)}, 0},
         0},
        {"the last line counts like any other", {u"x"_s, u"DownTime=02:00:00"_s}, 10, {10, twoAm, 0}, 0},
        {"an unreadable down time is reported and not taken",
         {u"DownTime = gegen zwei"_s},
         10,
         {10, midnight, 0},
         1},
        {"an unreadable down time keeps an earlier line",
         {u"DownTime = 02:00:00"_s, u"DownTime = nie"_s},
         10,
         {10, twoAm, 0},
         1},
        {"an unreadable down time switches the shut-down off",
         {u"DoDownAtDownTime = 1"_s, u"DownTime = gegen zwei"_s},
         10,
         {10, midnight, 0},
         1},
        {"an empty down time switches it off as well",
         {u"DownTime ="_s, u"DoDownAtDownTime = 1"_s},
         10,
         {10, midnight, 0},
         1},
        {"a later readable down time wins over an unreadable one",
         {u"DownTime = nie"_s, u"DownTime = 2:00"_s, u"DoDownAtDownTime = 1"_s},
         10,
         {10, twoAm, 1},
         0},
        {"an interval beyond 16 bits is clamped and reported",
         {u"ScanInterval = 3276.75"_s},
         10,
         {32767, midnight, 0},
         1},
        {"the largest interval that fits", {u"ScanInterval = 3276.74"_s}, 10, {32767, midnight, 0}, 0},
        {"a negative interval beyond 16 bits", {u"ScanInterval = -5000"_s}, 10, {-32768, midnight, 0}, 1},
        {"a switch beyond 16 bits leaves self-termination off",
         {u"DoDownAtDownTime = 1e9"_s},
         10,
         {10, midnight, 32767},
         1},
    };
    for (const Case& c : cases) {
        const quillo::SettingsRead read = quillo::ParseSettingsLines(c.lines, c.previousTicks);
        // Compared one by one instead of as a whole, so that a failure shows which setting is
        // wrong.
        EXPECT_EQ(read.settings.scanIntervalTicks, c.expected.scanIntervalTicks) << c.name;
        EXPECT_EQ(read.settings.downTime, c.expected.downTime) << c.name;
        EXPECT_EQ(read.settings.doDownAtDownTime, c.expected.doDownAtDownTime) << c.name;
        EXPECT_EQ(read.problems.size(), c.problems)
            << c.name << ": " << read.problems.join(u'|').toStdString();
    }
}

TEST_F(SettingsFile, ProblemsNameLineKeyAndWhatHoldsInstead) {
    // The valid first line makes the message prove its line number. 99999 minutes are 999990
    // ticks, clamped to 32767, which the message gives as 3276.7 minutes, with a point even under
    // the German locale.
    const quillo::SettingsRead read =
        quillo::ParseSettingsLines({u"ScanInterval = 1"_s, u"ScanInterval = 99999"_s}, 10);
    ASSERT_EQ(read.problems.size(), 1);
    EXPECT_EQ(
        read.problems[0],
        u"Zeile 2: ScanInterval = 99999 liegt außerhalb des möglichen Bereichs; es gilt 3276.7 Minuten"_s);
}

TEST_F(SettingsFile, AnUnreadableDownTimeSaysTheShutDownIsOff) {
    // "2 Uhr" starts with a number but is still no time. The switch stands before the bad line, so
    // it has already been read as 1 when the down time turns it off.
    const quillo::SettingsRead read =
        quillo::ParseSettingsLines({u"DoDownAtDownTime = 1"_s, u"DownTime = 2 Uhr"_s}, 10);
    EXPECT_EQ(read.problems,
              QStringList{u"Zeile 2: DownTime = 2 Uhr ist keine Uhrzeit wie 22:00 oder 22:00:00; "
                          u"die tägliche Selbstbeendigung ist ausgeschaltet"_s});
}

TEST_F(SettingsFile, WrittenFileHasTheElevenLinesAndReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = quillo::SettingsFilePathIn(dir.path());
    // Each value differs from its default, and 15 ticks also differ from the 10 passed to the read
    // below, so an equal result can only come from the file.
    const QuilloSettings settings{15, {std::nullopt, QTime(2, 30)}, 1};
    ASSERT_TRUE(quillo::WriteSettingsFile(path, settings).ok);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Neighbouring literals are joined, so the two pieces about the scheduler form one line of the
    // file. Each of the eleven lines, the last included, ends in CR LF.
    const QByteArray expected =
        "ScanInterval = 1.5\r\n"
        ";  Default is 1\r\n"
        ";  Specifies the interval between two Quillo scans in minutes\r\n"
        "\r\n"
        "DownTime = 02:30:00\r\n"
        ";  Default is 00:00:00\r\n"
        ";  At this time Quillo will terminate itself. Has to be restarted manually or "
        "via scheduler\r\n"
        "\r\n"
        "DoDownAtDownTime = 1\r\n"
        ";  Default is 0     (no automatic termination at downtime)\r\n"
        ";  DoDownAtDownTime = 1  enables the automatic termination at downtime\r\n";
    EXPECT_EQ(file.readAll(), expected);

    const std::optional<quillo::SettingsRead> read = quillo::ReadSettingsFile(path, 10);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->settings, settings);
    EXPECT_TRUE(read->problems.isEmpty());
}

TEST_F(SettingsFile, IntervalsAreWrittenAsPlainMinutesAndTheSwitchAsZeroOrOne) {
    // Hides the outer Case: here only settings and the two lines that depend on them matter.
    struct Case {
        QuilloSettings settings;
        QString first;
        QString ninth;
    };
    // One tick is a tenth of a minute and is written as ".1", without a leading zero. A switch of
    // 5 is written as 1, so such a value does not read back as it was.
    const Case cases[] = {
        {{10, {}, 0}, u"ScanInterval = 1"_s, u"DoDownAtDownTime = 0"_s},
        {{1, {}, 5}, u"ScanInterval = .1"_s, u"DoDownAtDownTime = 1"_s},
        {{600, {}, 1}, u"ScanInterval = 60"_s, u"DoDownAtDownTime = 1"_s},
    };
    for (const Case& c : cases) {
        const QStringList lines = quillo::SettingsFileLines(c.settings);
        // Stops on a wrong count, because the lines below index into the list.
        ASSERT_EQ(lines.size(), 11);
        EXPECT_EQ(lines[0], c.first);
        // Index 8 is the ninth line, the one that holds the switch.
        EXPECT_EQ(lines[8], c.ninth);
    }
}

} // namespace
