/*
 * Checks the conversion between Windows-1252 bytes and text, the splitting of text into lines, and
 * the writing and reading of line files. The file tests work in a temporary folder that goes away
 * with the test. They compare the raw bytes on disk as well as the lines read back, so a fault
 * shared by writer and reader still shows.
 */
#include "quillo/AnsiText.h"
#include "quillo/SystemReason.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// Holds each byte value once in ascending order, NUL included. The counter is an int because a
// char could not reach 256 and the loop would never end.
QByteArray allBytes() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(static_cast<char>(b));
    return bytes;
}

// A failed open is recorded as a test failure, but the function goes on, since the ASSERT macros
// cannot be used in a function that returns a value.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(Cp1252, DecodesTheBytesThatDifferFromLatin1) {
    EXPECT_EQ(quillo::DecodeCp1252(QByteArray("\x80\x84\x93\x9F\xE4")),
              QStringLiteral("\u20AC\u201E\u201C\u0178\u00E4"));
    // Undefined bytes stay as the control characters of the same number.
    EXPECT_EQ(quillo::DecodeCp1252(QByteArray("\x81\x8D\x8F\x90\x9D")),
              QStringLiteral("\u0081\u008D\u008F\u0090\u009D"));
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    // No count can be -1, so a 0 afterwards shows that the call stored its result.
    int unmappable = -1;
    EXPECT_EQ(quillo::EncodeCp1252(quillo::DecodeCp1252(allBytes()), &unmappable), allBytes());
    EXPECT_EQ(unmappable, 0);
}

// U+0080 has to be refused rather than written as byte 80, because that byte already means the
// euro sign.
TEST(Cp1252, WritesUnmappableCharactersAsQuestionMarksAndCountsThem) {
    const struct {
        QString text;
        QByteArray bytes;
        int unmappable;
    } cases[] = {
        {QStringLiteral("\u20ACuro \u201Eok\u201C"), QByteArray("\x80uro \x84ok\x93"), 0},
        {QStringLiteral("a\u0100b\u4E2D"), QByteArray("a?b?"), 2},
        {QStringLiteral("x\U0001F600y"), QByteArray("x?y"), 1}, // one character, two UTF-16 units
        {QString(QChar(0x0080)), QByteArray("?"), 1},           // a control character 1252 does not hold
    };
    for (const auto& c : cases) {
        int unmappable = -1;
        EXPECT_EQ(quillo::EncodeCp1252(c.text, &unmappable), c.bytes) << c.text.toStdString();
        EXPECT_EQ(unmappable, c.unmappable) << c.text.toStdString();
    }
}

// A line end closes a line and does not open another, so "\r\n" is one empty line and "" is none.
// In "a\r\r\nb" the first CR ends "a", and the CR LF after it ends an empty line.
TEST(SplitAnsiLines, EndsLinesAtCrCrLfAndLoneLf) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"last line without end", {"last line without end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::SplitAnsiLines(c.text), c.lines) << c.text.toStdString();
}

TEST(AnsiFiles, WriteEndsEveryLineWithCrLfAndReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Quillo.CSV"));
    const QStringList lines = {QStringLiteral("ARCHIV;ZIEL;METHODE;AKTIV"), QString(),
                               QStringLiteral("\u201EPost\u201C;/srv/\u00C4nderung \u20AC;FILEDROP;1")};

    const quillo::WriteResult written = quillo::WriteAnsiLines(path, lines);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(written.unmappable, 0);
    // The empty second line shows up as two CR LF in a row, and the last line is ended too. A hex
    // escape swallows hex digits that follow it, so the character after each one here must not be
    // one.
    EXPECT_EQ(
        readBytes(path),
        QByteArray("ARCHIV;ZIEL;METHODE;AKTIV\r\n\r\n\x84Post\x93;/srv/\xC4nderung \x80;FILEDROP;1\r\n"));
    // An optional without a value never equals a list, so a failed read fails here as well.
    EXPECT_EQ(quillo::ReadAnsiLines(path), lines);
    // Only the target is left: the temporary file was renamed over it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Quillo.CSV")});
}

TEST(AnsiFiles, ReportsUnmappableCharactersOnWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Quillo.INI"));
    const quillo::WriteResult written =
        quillo::WriteAnsiLines(path, {QStringLiteral("\u4E2D\u6587"), QStringLiteral("ok")});
    // Characters lost to question marks are counted but do not make the write a failure.
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.unmappable, 2);
    EXPECT_EQ(readBytes(path), QByteArray("??\r\nok\r\n"));
}

TEST(AnsiFiles, FailuresSayWhyOrWhatFailedAndWhere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missingFile = dir.filePath(QStringLiteral("absent.ini"));
    QString reason;
    EXPECT_EQ(quillo::ReadAnsiLines(missingFile, &reason), std::nullopt);
    // The expected text comes from SystemReason because the wording depends on the C library and
    // the locale.
    EXPECT_EQ(reason, quillo::SystemReason(ENOENT));
    EXPECT_EQ(quillo::ReadAnsiLines(dir.path(), &reason), std::nullopt) << "a folder is no file to read";
    EXPECT_EQ(reason, quillo::SystemReason(EISDIR));

    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/Quillo.CSV"));
    const quillo::WriteResult written = quillo::WriteAnsiLines(inMissingFolder, {QStringLiteral("x")});
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.error.contains(QDir::toNativeSeparators(inMissingFolder)))
        << written.error.toStdString();
    EXPECT_EQ(QFile::exists(inMissingFolder), false);
}

} // namespace
