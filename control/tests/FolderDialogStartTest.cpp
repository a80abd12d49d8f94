/*
 * Runs FolderDialogStartPath over a table of target texts in a real temporary tree, with the
 * folder work passed as the base for relative texts. An existing folder comes back itself without
 * a trailing slash, a missing folder or a file gives its nearest existing parent, and blank text
 * gives the home folder.
 */
#include "quillo/control/FolderDialogStart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quillo::control::FolderDialogStartPath;

TEST(FolderDialogStart, OpensAtTheTargetOrItsNearestExistingParentNeverAtTheWorkingDirectoryByAccident) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("work/rechnungen") && dir.mkpath("ziel/2026"));
    QFile file(dir.filePath("ziel/notiz.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Relative cases start here: "../ziel/2026" climbs out to ziel/2026, while "neu/unter", with
    // neither level present, falls all the way back to work.
    const QString work = dir.filePath("work");

    struct Case {
        const char* what;
        QString target, expected;
    } const cases[] = {
        {"an existing folder", dir.filePath("ziel/2026"), dir.filePath("ziel/2026")},
        {"with a trailing slash", dir.filePath("ziel/2026/"), dir.filePath("ziel/2026")},
        {"a missing folder", dir.filePath("ziel/2027"), dir.filePath("ziel")},
        {"missing two levels deep", dir.filePath("ziel/2027/januar"), dir.filePath("ziel")},
        {"a file, not a folder", dir.filePath("ziel/notiz.txt"), dir.filePath("ziel")},
        {"an empty text", "", QDir::homePath()},
        {"only blanks", "  ", QDir::homePath()},
        {"relative, existing", "rechnungen", dir.filePath("work/rechnungen")},
        {"relative, missing", "neu/unter", work},
        {"relative, upwards", "../ziel/2026", dir.filePath("ziel/2026")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderDialogStartPath(c.target, work), c.expected) << c.what;
}
