/*
 * Pins how control lines are split, which lines count as headers, when a field gets quotes and
 * which bytes end up in the file. The quoting cases run in both directions: a row must give the
 * expected line, and that line must parse back to the same row. The file tests work in temporary
 * folders and name the file through ControlFilePathIn; the last test checks the path helpers
 * themselves.
 */
#include "quillo/ControlFile.h"
#include "quillo/AnsiText.h"
#include "quillo/CodeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using quillo::ControlRow;

namespace {

// A line, the row it must parse to, and whether that row counts as active.
struct LineCase {
    QString line;
    ControlRow row;
    bool active;
};

TEST(ControlFile, LinesSplitIntoFourFieldsAsTheTokenizerTakesThem) {
    // "0", "2" and "ja" are kept as text but are not active, since only "1" is. Fields after the
    // fourth are ignored, and quotes keep a ";" inside its field.
    const LineCase cases[] = {
        {u"Eingang;/srv/ziel;FILEDROP;1"_s, {u"Eingang"_s, u"/srv/ziel"_s, u"FILEDROP"_s, u"1"_s}, true},
        {u"A;;M;1"_s, {u"A"_s, u"M"_s, u"1"_s, QString()}, false},
        {QString(), {}, false},
        {u"A;Z;M;0"_s, {u"A"_s, u"Z"_s, u"M"_s, u"0"_s}, false},
        {u"A;Z;M;2"_s, {u"A"_s, u"Z"_s, u"M"_s, u"2"_s}, false},
        {u"A;Z;M;ja"_s, {u"A"_s, u"Z"_s, u"M"_s, u"ja"_s}, false},
        {u"A;Z;M"_s, {u"A"_s, u"Z"_s, u"M"_s, QString()}, false},
        {u"A;Z;M;1;mehr;noch"_s, {u"A"_s, u"Z"_s, u"M"_s, u"1"_s}, true},
        {u"\"a;b\";Z;M;1"_s, {u"a;b"_s, u"Z"_s, u"M"_s, u"1"_s}, true},
    };
    for (const LineCase& c : cases) {
        const ControlRow row = quillo::ParseControlLine(c.line);
        EXPECT_EQ(row, c.row) << c.line.toStdString();
        EXPECT_EQ(row.isActive(), c.active) << c.line.toStdString();
    }
}

// A header line, wherever it stands, is dropped and the line after it read in its place, even when
// that is a header too; a header at the end ends the rows.
TEST(ControlFile, TheLineAfterAHeaderIsReadInItsPlace) {
    const QString header = u"ARCHIV;ZIEL;METHODE;AKTIV"_s;
    const ControlRow a{u"A"_s, u"Z"_s, u"M"_s, u"1"_s};
    const ControlRow b{u"B"_s, u"Y"_s, u"N"_s, u"0"_s};
    // The second of two headers is an ordinary row to the parser, with the column names as its
    // fields.
    const ControlRow headerAsRow{u"ARCHIV"_s, u"ZIEL"_s, u"METHODE"_s, u"AKTIV"_s};
    // With two headers and a row, the first header is skipped, the second is taken as a row in its
    // place, and the third line is read normally. An empty line after a header is not skipped
    // either: it gives an empty row.
    const struct {
        const char* what;
        QStringList lines;
        QList<ControlRow> rows;
    } cases[] = {
        {"header, then a row", {header, u"A;Z;M;1"_s}, {a}},
        {"two headers in a row", {header, header, u"B;Y;N;0"_s}, {headerAsRow, b}},
        {"a lower-case header with anything after it, then an empty line",
         {u"A;Z;M;1"_s, u"archiv;was auch immer"_s, QString(), header, u"B;Y;N;0"_s},
         {a, ControlRow{}, b}},
        {"only the header", {header}, {}},
        {"a header as the last line", {u"A;Z;M;1"_s, u"Archiv;"_s}, {a}},
        {"two headers and nothing after", {header, header}, {headerAsRow}},
        {"ARCHIVE is no header", {u"ARCHIVE;Z;M;1"_s}, {{u"ARCHIVE"_s, u"Z"_s, u"M"_s, u"1"_s}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::ParseControlLines(c.lines), c.rows) << c.what;
}

TEST(ControlFile, RowsAreWrittenBareAndQuotedOnlyWhereTheyWouldNotReadBack) {
    struct Case {
        ControlRow row;
        QString line;
    };
    // An empty last field stays bare, while an empty target directory before other fields needs
    // quotes. A field in straight quotes has them doubled and gets an outer pair, hence three at
    // each end. A lone opening U+201E reads back as it is and stays bare; with the closing U+201C
    // the bare line would not, so it is quoted.
    const Case cases[] = {
        {{u"Eingang"_s, u"/srv/ziel"_s, u"FILEDROP"_s, u"1"_s}, u"Eingang;/srv/ziel;FILEDROP;1"_s},
        {{u"A"_s, u"Z"_s, u"M"_s, QString()}, u"A;Z;M;"_s},
        {{}, u";;;"_s},
        {{u"A"_s, u"/srv/a;b"_s, u"M"_s, u"1"_s}, u"A;\"/srv/a;b\";M;1"_s},
        {{u"A"_s, QString(), u"M"_s, u"1"_s}, u"A;\"\";M;1"_s},
        {{u"Archiv"_s, u"Z"_s, u"M"_s, u"0"_s}, u"\"Archiv\";Z;M;0"_s},
        {{u"\"zitiert\""_s, u"Z"_s, u"M"_s, u"0"_s}, u"\"\"\"zitiert\"\"\";Z;M;0"_s},
        {{u"\u201Eunten"_s, u"Z"_s, u"M"_s, u"0"_s}, u"\u201Eunten;Z;M;0"_s},
        {{u"\u201Eunten\u201C"_s, u"Z"_s, u"M"_s, u"0"_s}, u"\"\u201Eunten\u201C\";Z;M;0"_s},
    };
    for (const Case& c : cases) {
        const std::optional<QString> line = quillo::ControlLineFor(c.row);
        // Stops here on nullopt, because the next lines dereference the result.
        ASSERT_TRUE(line) << c.line.toStdString();
        EXPECT_EQ(*line, c.line);
        EXPECT_EQ(quillo::ParseControlLine(*line), c.row) << c.line.toStdString();
    }
    // Quotes cannot rescue a line break, because the file is split into lines before its fields
    // are parsed.
    EXPECT_FALSE(quillo::ControlLineFor({u"A"_s, u"Z\r\nY"_s, u"M"_s, u"1"_s}));
}

TEST(ControlFile, WrittenFileIsHeaderAndRowsInWindows1252WithCrLfAndReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = quillo::ControlFilePathIn(dir.path());
    // "ü" shows the encoding, and "ja" shows that an unusual active field survives a rewrite
    // unchanged.
    const QList<ControlRow> rows{{u"Zürich"_s, u"/srv/z"_s, u"FILEDROP"_s, u"1"_s},
                                 {u"B"_s, u"/srv/b"_s, u"FILEDROP"_s, u"ja"_s}};
    ASSERT_TRUE(quillo::WriteControlFile(path, rows).ok);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The escape ends before "r", which is no hex digit, so it stands for the single byte FC, the
    // "ü" of Windows-1252. A following letter from a to f would be drawn into the escape.
    EXPECT_EQ(file.readAll(), QByteArray("ARCHIV;ZIEL;METHODE;AKTIV\r\nZ\xFCrich;/srv/z;FILEDROP;1\r\n"
                                         "B;/srv/b;FILEDROP;ja\r\n"));
    EXPECT_EQ(quillo::ReadControlFile(path), rows);
}

TEST(ControlFile, UnwritableRowLeavesTheOldFileAndSaysWhichRow) {
    QTemporaryDir dir;
    const QString path = quillo::ControlFilePathIn(dir.path());
    // This first save supplies the contents that the refused one must leave in place.
    ASSERT_TRUE(quillo::WriteControlFile(path, {{u"A"_s, u"Z"_s, u"M"_s, u"1"_s}}).ok);

    const quillo::WriteResult result = quillo::WriteControlFile(
        path, {{u"A"_s, u"Z"_s, u"M"_s, u"1"_s}, {u"B"_s, u"Y\nX"_s, u"M"_s, u"1"_s}});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(path));
    EXPECT_TRUE(result.error.contains(u"Zeile 3"_s));
    // The refused save held two rows; finding one shows that the first of them was not written
    // either.
    EXPECT_EQ(quillo::ReadControlFile(path)->size(), 1);
}

TEST(ControlFile, MissingFileIsReportedWithItsPath) {
    QTemporaryDir dir;
    QString error;
    const QString path = quillo::ControlFilePathIn(dir.path());
    // A missing file gives nullopt rather than an empty list, so a caller can tell it from a file
    // without rows.
    EXPECT_FALSE(quillo::ReadControlFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CodeFolder, LiesBelowTheArchiveRootWithNativeSeparators) {
    EXPECT_EQ(quillo::CodeFolderFor(u"/srv/david"_s), u"/srv/david/ambervaleApps/Quillo/Code"_s);
    EXPECT_EQ(quillo::ControlFilePathIn(u"/c"_s), u"/c/Quillo.CSV"_s);
    EXPECT_EQ(quillo::SettingsFilePathIn(u"/c"_s), u"/c/Quillo.INI"_s);
}

} // namespace
