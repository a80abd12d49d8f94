/*
 * Copies plug-in libraries between two temporary folders and checks the returned names, the files
 * in the target and the boxes shown. File contents are short marker texts that tell which side a
 * file came from.
 */
#include "quillo/control/DeployPlugins.h"

#include "quillo/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillo;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// The ending counts in any capitals, so "Second.DLL" goes along. "KEEP.dll" has different content
// on each side, which shows that an existing library is not overwritten.
TEST(DeployPlugins, CopiesNewLibrariesOnlyKeepsExistingOnesAndLeavesTheClientLibraryBehind) {
    QTemporaryDir program, code;
    const QDir p(program.path()), c(code.path());
    WriteFile(p.filePath("FILEDROP.dll"), "new filedrop");
    WriteFile(p.filePath("Second.DLL"), "second");
    WriteFile(p.filePath("KEEP.dll"), "newer keep");
    WriteFile(c.filePath("KEEP.dll"), "older keep");
    WriteFile(p.filePath("DvApi32.dll"), "client");
    WriteFile(p.filePath("api32.dll"), "part of the client's name");
    WriteFile(p.filePath("readme.txt"), "not a library");

    quillo::testing::ScriptedUi ui;
    const QStringList copied = control::DeployPlugins(ui, program.path(), code.path());

    EXPECT_EQ(copied, (QStringList{"FILEDROP.dll", "Second.DLL"}));
    EXPECT_EQ(ReadFile(c.filePath("FILEDROP.dll")), "new filedrop");
    EXPECT_EQ(ReadFile(c.filePath("KEEP.dll")), "older keep");
    EXPECT_FALSE(QFile::exists(c.filePath("DvApi32.dll")));
    EXPECT_FALSE(QFile::exists(c.filePath("api32.dll")));
    EXPECT_FALSE(QFile::exists(c.filePath("readme.txt")));
    // Files that are kept or skipped are no failure and bring up no box.
    EXPECT_TRUE(ui.shown.empty());
}

TEST(DeployPlugins, AFailingCopyIsReportedWithItsPathAndTheOthersStillGo) {
    QTemporaryDir program, code;
    const QDir p(program.path()), c(code.path());
    WriteFile(p.filePath("BLOCKED.dll"), "x");
    WriteFile(p.filePath("FILEDROP.dll"), "y");
    // The name is taken, but by a folder. This must not pass for an existing library that is
    // silently kept: it has to be reported.
    ASSERT_TRUE(c.mkdir("BLOCKED.dll")); // a folder of that name: the copy cannot land

    quillo::testing::ScriptedUi ui;
    const QStringList copied = control::DeployPlugins(ui, program.path(), code.path());

    // The returned list names what was really copied, so the blocked library is missing from it.
    EXPECT_EQ(copied, QStringList{"FILEDROP.dll"});
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains(c.filePath("BLOCKED.dll"))) << ui.shown[0].text.toStdString();
    EXPECT_EQ(ui.shown[0].title, "QuilloControl");
    EXPECT_EQ(ui.shown[0].icon, Icon::Exclamation);
}
