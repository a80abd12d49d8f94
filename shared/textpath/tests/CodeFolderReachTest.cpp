#include "quillo/CodeFolderReach.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <unistd.h>

namespace {

// A folder is opened only along a path without links, and then compared with the code folder as
// the folder it is, however the path was spelt.
TEST(CodeFolderReach, TheCodeFolderItsInsideAndTheWayToItAreFoundByWhatTheyAre) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string code = root + "/david/ambervaleApps/Quillo/Code";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(code + "/sub")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    // As a folder that ignores case would find it, whatever inode its file system gives this spelling.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("david/AMBERVALEAPPS/quillo/CODE/sub")));
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(QString::fromStdString(code), dir.filePath("link-to-code")));
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(root + "/david/ambervaleApps"), dir.filePath("link-above")));
    ASSERT_TRUE(QFile::link(dir.filePath("out"), dir.filePath("link-to-out")));

    using quillo::CodeFolderReach;
    const struct {
        std::string folder;
        int error; // of the opening; 0: opened, then compared
        CodeFolderReach reach;
    } cases[] = {
        {code, 0, CodeFolderReach::IsOrInside},
        {code + "/", 0, CodeFolderReach::IsOrInside},
        {code + "/sub", 0, CodeFolderReach::IsOrInside},
        {root + "/david/ambervaleApps/Quillo/../Quillo/Code", 0, CodeFolderReach::IsOrInside},
        {root + "/david/AMBERVALEAPPS/quillo/CODE", 0, CodeFolderReach::IsOrInside},
        {root + "/david/AMBERVALEAPPS/quillo/CODE/sub", 0, CodeFolderReach::IsOrInside},
        {root + "/david/AMBERVALEAPPS/quillo", 0, CodeFolderReach::OnTheWay},
        {root + "/david/ambervaleApps", 0, CodeFolderReach::OnTheWay},
        {root + "/david", 0, CodeFolderReach::OnTheWay},
        {"/", 0, CodeFolderReach::OnTheWay},
        {root + "/out", 0, CodeFolderReach::Apart},
        {root + "/david/ambervaleApps/Quillo/Cod", ENOENT, {}},
        {code + "/not-yet/made", ENOENT, {}},
        {root + "/link-to-code", ELOOP, {}},
        {root + "/link-to-code/sub", ELOOP, {}},
        {root + "/link-above/Quillo/Code", ELOOP, {}},
        {root + "/link-to-out", ELOOP, {}},
        {root + "/file", ENOTDIR, {}},
        {"", ENOENT, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const quillo::FolderWithoutLinks opened = quillo::OpenFolderWithoutLinks(c.folder);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.fd >= 0, c.error == 0);
        if (opened.fd < 0)
            continue;
        EXPECT_EQ(quillo::ReachOfCodeFolder(opened, code), c.reach);
        // The code folder named through a link is the same folder.
        EXPECT_EQ(quillo::ReachOfCodeFolder(opened, root + "/link-to-code"), c.reach);
        ::close(opened.fd);
    }
    // The failing part is named, so a message can point at it.
    EXPECT_EQ(quillo::OpenFolderWithoutLinks(root + "/link-above/Quillo/Code").stoppedAt,
              root + "/link-above");
    EXPECT_EQ(quillo::OpenFolderWithoutLinks(code + "/not-yet/made").stoppedAt, code + "/not-yet");
}

} // namespace
