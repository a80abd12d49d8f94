// The record of hand-overs as a second scanner, or the next start, reads it.
#include "quillo/scanner/HandOverRecord.h"

#include <QTemporaryDir>

#include <filesystem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {
namespace {

// Two record objects on one file stand in for two processes. The writer leaves hand-overs at
// different stages, and the reader must tell them apart from the file alone.
TEST(HandOverRecordTest, WhereEachHandOverStandsAsAnotherProcessReadsIt) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath(u"record"_s).toStdString();
    HandOverRecord writer(file);
    // Line breaks, a tab and runs of spaces must come back from the file unchanged, so they may
    // not be mistaken for the record's own separators.
    const RecordedVerdict said{
        plugins::Verdict::NotHandled, u"kaputt\r\nzweite Zeile"_s,       u"Rechnung\t4711"_s,
        u"FILEDROP  1.0 Fehler"_s,    u"Zeile 1\r\nResultat   kaputt"_s, 2};
    writer.begin(u"Eingang"_s, u"a"_s);
    writer.begin(u"Eingang"_s, u"a"_s); // the scanner stopped once while handing it over
    writer.begin(u"Eingang"_s, u"b"_s);
    writer.verdict(u"Eingang"_s, u"b"_s, said);
    writer.logged(u"Eingang"_s, u"b"_s);
    writer.begin(u"Eingang"_s, u"c"_s);
    writer.verdict(u"Eingang"_s, u"c"_s, said);
    writer.ended(u"Eingang"_s, u"c"_s);
    // The same identity in another archive is a separate hand-over and must not add to the begins
    // of "a" in "Eingang".
    writer.begin(u"Anderes"_s, u"a"_s);
    writer.begin(u"Eingang"_s, u"d"_s);
    writer.abandoned(u"Eingang"_s, u"d"_s); // a stop request cut its hand-over short

    HandOverRecord reader(file);
    const QList<OpenHandOver> open = reader.open(u"Eingang"_s);
    // "a", "b" and "c" stay open, in the order they were begun; the abandoned "d" is gone although
    // it was begun.
    ASSERT_EQ(open.size(), 3);
    EXPECT_EQ(open[0].identity, u"a"_s);
    EXPECT_EQ(open[0].begins, 2);
    EXPECT_FALSE(open[0].verdict);
    // A verdict clears the count of begins: "b" was begun once but reads 0, while "a", without a
    // verdict, keeps its 2.
    EXPECT_EQ(open[1].begins, 0);
    ASSERT_TRUE(open[1].verdict);
    EXPECT_EQ(open[1].verdict->answer, said.answer);
    EXPECT_EQ(open[1].verdict->subject, said.subject);
    EXPECT_EQ(open[1].verdict->logContent, said.logContent);
    EXPECT_EQ(open[1].verdict->logMark, 2);
    EXPECT_TRUE(open[1].logged && !open[1].ended);
    EXPECT_TRUE(open[2].ended);
    // An ended hand-over stays open until it is counted, so "c" appears in both lists.
    EXPECT_EQ(reader.uncounted(u"Eingang"_s), QStringList{u"c"_s});

    reader.counted(u"Eingang"_s, {u"c"_s});
    // The writer, created before the reader, sees what the reader wrote: counting settles "c" and
    // leaves "a" and "b".
    EXPECT_EQ(writer.open(u"Eingang"_s).size(), 2);
    EXPECT_EQ(writer.open(u"Anderes"_s).size(), 1);
}

TEST(HandOverRecordTest, SettledHandOversAreCompactedAway) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath(u"record"_s).toStdString();
    HandOverRecord record(file);
    const RecordedVerdict said{
        plugins::Verdict::Handled, u"ok"_s, u"Betreff"_s, u"Kopf Ok"_s, u"Inhalt"_s, 0};
    record.begin(u"Eingang"_s, u"offen"_s);
    record.verdict(u"Eingang"_s, u"offen"_s, said);
    record.logged(u"Eingang"_s, u"offen"_s);
    QStringList ended;
    for (int i = 0; i < 1000; ++i) {
        const QString id = QString::number(i);
        record.begin(u"Eingang"_s, id);
        record.verdict(u"Eingang"_s, id, said);
        record.ended(u"Eingang"_s, id);
        ended << id;
    }
    // One call settles all 1000 ended hand-overs; only "offen", logged but never ended, must
    // survive compaction.
    record.counted(u"Eingang"_s, ended);
    const auto before = std::filesystem::file_size(file);

    const QList<OpenHandOver> open = HandOverRecord(file).open(u"Eingang"_s);
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0].logged && open[0].verdict);
    // Room for the one open entry but not for traces of the 1000 settled ones, which would take at
    // least a byte each.
    EXPECT_LT(std::filesystem::file_size(file), 200u) << "from " << before << " bytes";
    EXPECT_EQ(record.open(u"Eingang"_s).size(), 1); // the first reader follows the new file
}

} // namespace
} // namespace quillo::scanner
