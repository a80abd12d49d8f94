/*
 * Runs both file writers against a disk with no space left. Each case saves once while there is
 * room, remembers the bytes, fills the disk and saves again. The second save must fail with the
 * system's text for ENOSPC and leave the remembered bytes in place.
 */
#include "quillo/ControlFile.h"
#include "quillo/SettingsFile.h"
#include "quillo/SystemReason.h"
#include "quillo/testing/TinyTmpfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one when contents are
// compared.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A save onto a full disk keeps the file as it was, leaves nothing beside it and says so with the
// system's words.
TEST(FullDisk, ASaveThatDoesNotFitKeepsTheOldFileAndReportsIt) {
    const QList<quillo::ControlRow> rows{{u"Eingang"_s, u"/srv/ziel"_s, u"FILEDROP"_s, u"1"_s}};
    const struct {
        const char* file;
        std::function<quillo::WriteResult(const QString&)> save;
    } cases[] = {
        {"Quillo.CSV", [&](const QString& path) { return quillo::WriteControlFile(path, rows); }},
        {"Quillo.INI", [](const QString& path) { return quillo::WriteSettingsFile(path, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Created inside the loop, so the second case does not start on the disk the first one
        // filled.
        const quillo::testing::TinyTmpfs disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.skipReason().toStdString();
        const QString path = disk.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(c.save(path).ok);
        const QByteArray old = Bytes(path);
        ASSERT_TRUE(disk.fill());

        const quillo::WriteResult result = c.save(path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, quillo::SystemReason(ENOSPC));
        EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
        EXPECT_EQ(Bytes(path), old);
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // show up.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{u".filler"_s, QString::fromLatin1(c.file)}));
    }
}

} // namespace
