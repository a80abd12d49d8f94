#include "quillo/CodeFolderReach.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A folder that receives files counts as reaching the code folder when a file put there could be
// loaded as code, however the path is spelt.
TEST(ReachesCodeFolder, TheCodeFolderItsInsideAndTheWayToItCountHoweverSpelt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string code = root + "/david/ambervaleApps/Quillo/Code";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(code + "/sub")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(code), dir.filePath("link-to-code")));
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(root + "/david/ambervaleApps"), dir.filePath("link-above")));
    ASSERT_TRUE(QFile::link(dir.filePath("out"), dir.filePath("link-to-out")));

    const struct {
        std::string folder;
        bool reaches;
    } cases[] = {
        {code, true},
        {code + "/", true},
        {code + "/sub", true},
        {code + "/not-yet/made", true},
        {root + "/david/ambervaleApps/Quillo/../Quillo/Code", true},
        {root + "/david/ambervaleApps", true},
        {root + "/david", true},
        {"/", true},
        {root + "/link-to-code", true},
        {root + "/link-to-code/new", true},
        {root + "/link-above/Quillo/Code", true},
        {root + "/out", false},
        {root + "/link-to-out", false},
        {root + "/david/ambervaleApps/Quillo/Code2", false},
        {root + "/david/ambervaleApps/Quillo/Cod", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::ReachesCodeFolder(c.folder, code), c.reaches) << c.folder;
    // The code folder named through a link is the same folder.
    EXPECT_TRUE(quillo::ReachesCodeFolder(code, root + "/link-to-code"));
    EXPECT_FALSE(quillo::ReachesCodeFolder(root + "/out", root + "/link-to-code"));
}

} // namespace
