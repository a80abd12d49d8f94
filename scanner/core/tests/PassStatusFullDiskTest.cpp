// The status file on a disk that has run full: the old file stays whole, nothing is left beside it,
// and the failure says why.
#include "quillo/SystemReason.h"
#include "quillo/scanner/PassStatus.h"
#include "quillo/testing/TinyTmpfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {
namespace {

ArchiveStatus Archive(const QString& name) {
    ArchiveStatus archive;
    archive.archive = name;
    archive.method = u"FILEDROP"_s;
    archive.targetDir = u"/srv/"_s + name;
    return archive;
}

// The marker keeps a vanished file apart from an empty one, so a comparison with the old bytes
// fails in either case.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(PassStatusOnAFullDisk, KeepsTheOldFileAndSaysWhy) {
    const quillo::testing::TinyTmpfs disk;
    // Without the small mounted disk there is nothing to fill, so the test is skipped, not failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString path = PassStatusPathIn(disk.path());
    PassStatus status;
    status.written = QDateTime(QDate(2026, 12, 16), QTime(12, 0));
    status.archives.append(Archive(u"Eingang"_s));
    QString error;
    ASSERT_TRUE(WritePassStatus(path, status, &error)) << error.toStdString();
    const QByteArray old = Bytes(path);
    // The disk is filled only after the first write, so that there is an old file to keep.
    ASSERT_TRUE(disk.fill());

    // The later time and the second archive make the new content differ, so an overwritten file
    // could not pass for the old one.
    status.written = status.written.addSecs(60);
    status.archives.append(Archive(u"Rechnungen"_s));
    EXPECT_FALSE(WritePassStatus(path, status, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // The expected reason comes from the error number, which spares the test from fixing the
    // system's wording.
    EXPECT_TRUE(error.contains(quillo::SystemReason(ENOSPC))) << error.toStdString();
    EXPECT_EQ(Bytes(path), old);
    QString readError;
    const auto read = ReadPassStatus(path, &readError);
    ASSERT_TRUE(read) << readError.toStdString();
    EXPECT_EQ(read->archives.size(), 1);
    // Hidden files are listed too, so a leftover temporary file would show up beside the filler
    // even if its name began with a dot.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{u".filler"_s, u"Quillo.status.json"_s}));
}

} // namespace
} // namespace quillo::scanner
