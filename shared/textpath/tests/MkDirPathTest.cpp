/*
 * Checks how a path is split into root and rest, and how MkDirPath creates the folders along a
 * path. The fixture gives each of its tests a fresh temporary folder, and FileOrFolderExist then
 * tells what stands there: 1 for a folder, 2 for a file, 0 for nothing. MkDirPath is judged only
 * by zero or non-zero, so the tests do not depend on particular error numbers.
 */
#include "quillo/TextPath.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A network path needs a separator after the share name. In "\\server\share" the search from index
// 9 finds none, so the whole path comes back as the root with valid false. In "\\\share\a" the
// server name is empty, which is refused the same way.
TEST(SplitPathRoot, SeparatesRootAndDirectoryPart) {
    const struct {
        QString path;
        QString root;
        QString rest;
        bool valid;
    } cases[] = {
        {"C:\\a\\b", "C:", "\\a\\b", true},
        {"C:a\\b", "C:", "\\a\\b", true},
        {"C:", "C:", "\\", true},
        {"\\\\server\\share\\a", "\\\\server\\share", "\\a", true},
        {"\\\\server\\share\\", "\\\\server\\share", "\\", true},
        {"\\\\server\\share", "\\\\server\\share", "", false},
        {"\\\\server", "\\\\server", "", false},
        {"\\\\\\share\\a", "\\\\\\share\\a", "", false},
        {"/srv/quillo", "/", "srv/quillo", true},
        {"/", "/", "", true},
        {"code/target", "", "code/target", true},
    };
    for (const auto& c : cases) {
        const quillo::PathRoot split = quillo::SplitPathRoot(c.path);
        EXPECT_EQ(split.root, c.root) << c.path.toStdString();
        EXPECT_EQ(split.rest, c.rest) << c.path.toStdString();
        EXPECT_EQ(split.valid, c.valid) << c.path.toStdString();
    }
}

class MkDirPathTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // The ASSERT leaves only this helper, not the test that called it. The file is closed when the
    // QFile goes out of scope.
    void makeFile(const QString& relative) const {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
};

TEST_F(MkDirPathTest, CreatesEveryMissingLevel) {
    ASSERT_TRUE(QDir().mkdir(path("one")));
    EXPECT_EQ(quillo::MkDirPath(path("one/two/three")), 0);
    EXPECT_EQ(quillo::FileOrFolderExist(path("one/two/three")), 1);
    // Existing directories, doubled and trailing separators are no failure.
    EXPECT_EQ(quillo::MkDirPath(path("one//two/three/")), 0);
}

TEST_F(MkDirPathTest, StopsAtTheFirstFailureAndKeepsWhatItMade) {
    ASSERT_TRUE(QDir().mkdir(path("a")));
    // A name longer than any file system allows fails to be created, wherever it stands.
    const QString tooLong(300, u'x');
    // Folders made before the failure stay, so "a/new" exists although the call fails.
    EXPECT_NE(quillo::MkDirPath(path("a/new/" + tooLong + "/below")), 0);
    EXPECT_EQ(quillo::FileOrFolderExist(path("a/new")), 1);
    EXPECT_EQ(QDir(path("a/new")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(MkDirPathTest, FailsAtAPrefixThatIsAFile) {
    makeFile("blocker");
    EXPECT_NE(quillo::MkDirPath(path("blocker/x")), 0);
    EXPECT_EQ(quillo::FileOrFolderExist(path("blocker")), 2);
}

TEST_F(MkDirPathTest, CreatesARelativePathWhereFileOrFolderExistLooks) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const int error = quillo::MkDirPath(QStringLiteral("rel/sub"));
    const int kind = quillo::FileOrFolderExist(QStringLiteral("rel/sub"));
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked and before the temporary folder is removed.
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(QFileInfo(path("rel/sub")).isDir());
}

TEST(MkDirPath, RefusesWhatItCannotCreateHere) {
    const QString cases[] = {
        QString(),
        QStringLiteral("\\\\server\\share"),
        QStringLiteral("\\\\server\\share\\dir"),
        QStringLiteral("X:\\dir"),
        QStringLiteral("wild*card"),
        QStringLiteral("/proc/quillo-cannot-be-made/x"),
    };
    for (const QString& path : cases) {
        EXPECT_NE(quillo::MkDirPath(path), 0) << path.toStdString();
        EXPECT_EQ(quillo::FileOrFolderExist(path), 0) << path.toStdString();
    }
}

} // namespace
