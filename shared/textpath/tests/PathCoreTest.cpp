/*
 * Checks the small helpers for paths and numbers: the test for a file or folder, the reading of a
 * leading number, rounding, the cut at a NUL and the joining of paths. Most tests run a table of
 * inputs and expected results, and each failure names its input. Only the file test touches the
 * disk, in a temporary folder of its own.
 */
#include "quillo/PathCore.h"
#include "quillo/TextPath.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <string>

namespace {

TEST(FileOrFolderExist, TellsFoldersFilesAndNothingApart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString file = dir.filePath(QStringLiteral("file.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // The pattern "fil?.txt" would match file.txt if wildcards were expanded, so its 0 shows that
    // they are not. A file named with a trailing slash counts as nothing, while a folder may have
    // one.
    const struct {
        QString path;
        int kind;
    } cases[] = {
        {folder, 1},
        {folder + u'/', 1},
        {file, 2},
        {dir.filePath(QStringLiteral("missing")), 0},
        {QString(), 0},
        {dir.filePath(QStringLiteral("*")), 0},
        {dir.filePath(QStringLiteral("fil?.txt")), 0},
        {file + u'/', 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillo::FileOrFolderExist(c.path), c.kind) << c.path.toStdString();
        // The Qt-free form that the plug-in uses gives the same answer.
        EXPECT_EQ(quillo::FileOrFolderExist(c.path.toStdString()), c.kind) << c.path.toStdString();
    }
}

// Blanks are skipped even inside the number, so "  1 2 . 5 x" reads as 12.5. A comma ends the
// number whatever the locale, and an exponent without digits is dropped, so "2e+x" is 2.
TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"2.5", 2.5},
        {"2,5", 2},
        {".5", 0.5},
        {"  1 2 . 5 x", 12.5},
        {"-3", -3},
        {"+ 4", 4},
        {"1.5e2", 150},
        {"1E-1", 0.1},
        {"2e", 2},
        {"2e+x", 2},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"5.", 5},
        {"1e999", std::numeric_limits<double>::max()},
        {"-1e999", -std::numeric_limits<double>::max()},
        {"1e-999", 0},
    };
    // The comparison allows four units in the last place, so 0.1 need not match bit for bit.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(quillo::LeadingNumber(c.text), c.value) << c.text;
}

// For -1.5 the floor is -2 with a fraction of 0.5; -2 is even, so it stays. For -0.5 the floor is
// -1, which is odd, so the result is 0.
TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
    const struct {
        double value;
        long long rounded;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {1.4, 1},
        {1.6, 2},
        {-1.6, -2},
        {0.49, 0},
        {25.0, 25},
        {14.0, 14},
        {15.0, 15},
        {1e300, std::numeric_limits<long long>::max()},
        {-1e300, std::numeric_limits<long long>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(NullTrim, CutsAtTheFirstNul) {
    EXPECT_EQ(quillo::NullTrim(QStringLiteral("C:\\Windows") + QChar(u'\0') + QStringLiteral("junk")),
              QStringLiteral("C:\\Windows"));
    EXPECT_EQ(quillo::NullTrim(QStringLiteral("plain")), QStringLiteral("plain"));
    // Qt treats a null string and an empty one as equal here.
    EXPECT_EQ(quillo::NullTrim(QString(QChar(u'\0'))), QString());
}

TEST(JoinPath, JoinsWithOneNativeSeparator) {
    EXPECT_EQ(quillo::JoinPath(QStringLiteral("/a/b"), QStringLiteral("c.ini")),
              QStringLiteral("/a/b/c.ini"));
    EXPECT_EQ(quillo::JoinPath(QStringLiteral("/a/b/"), QStringLiteral("c.ini")),
              QStringLiteral("/a/b/c.ini"));
    EXPECT_EQ(quillo::JoinPath(QStringLiteral("/"), QStringLiteral("c")), QStringLiteral("/c"));
    // An added separator would turn the relative "c" into the absolute "/c".
    EXPECT_EQ(quillo::JoinPath(QString(), QStringLiteral("c")), QStringLiteral("c"));
}

} // namespace
