/*
 * Tests the hive's contract for keys and values through its public calls: types, spelling, paths,
 * listing and deletion. Each test fills a hive through writeValue and reads it back by another
 * spelling or another call, so that storage and lookup are checked against each other. Results are
 * compared as codes first, then by content.
 */
#include "TempHive.h"

#include <QFile>

using namespace quillo::hive;

namespace {

using HiveValues = TempHive;

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failed read
// the caller still goes on and compares whatever is in out.
Value readBack(const Hive& hive, const QString& key, const QString& name) {
    Value out;
    EXPECT_EQ(hive.readValue(key, name, out), Ok) << hive.lastError().toStdString();
    return out;
}

TEST_F(HiveValues, TypedValuesComeBackAsWritten) {
    // The cases sit at the edges: text beyond ASCII and beyond 16 bits, an embedded null
    // character, empty text and empty bytes, the smallest and largest 32-bit number, and type 7,
    // which has no enumerator. The bytes that begin with zero need an explicit length, or the
    // array would end before them.
    const QList<Value> cases = {
        Value::string(QStringLiteral("Grüße „aus“ Köln – 5 €")),
        Value::string(QString()),
        Value::string(QStringLiteral("tab\tand\u0000null"), RegSz),
        Value::string(QStringLiteral("😀 \u4e2d\u6587")),
        Value::string(QStringLiteral("%HOME%\\x"), RegExpandSz),
        Value::dword(0),
        Value::dword(0xFFFFFFFFu),
        Value::binary(QByteArray("\x00\x01\xff", 3)),
        Value::binary(QByteArray()),
        Value::binary(QByteArray("other"), ValueType(7)),
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString name = QStringLiteral("v%1").arg(i);
        ASSERT_EQ(hive->writeValue(QStringLiteral("SOFTWARE\\Test"), name, cases[i]), Ok);
        EXPECT_EQ(readBack(*hive, QStringLiteral("SOFTWARE\\Test"), name), cases[i]) << i;
    }
}

TEST_F(HiveValues, NamesCompareWithoutCaseForAllOfUnicodeButKeepTheirFirstSpelling) {
    ASSERT_EQ(hive->writeValue(QStringLiteral("Software\\Übersicht"), QStringLiteral("Eingänge"),
                               Value::string(QStringLiteral("1"))),
              Ok);
    // Differs from the first write by case alone, including Ü and Ä, which SQLite's built-in
    // NOCASE would not fold. It must replace the value and not add a second one.
    ASSERT_EQ(hive->writeValue(QStringLiteral("SOFTWARE\\ÜBERSICHT"), QStringLiteral("EINGÄNGE"),
                               Value::string(QStringLiteral("2"))),
              Ok);

    EXPECT_EQ(readBack(*hive, QStringLiteral("software\\übersicht"), QStringLiteral("eingänge")).text,
              QStringLiteral("2"));
    QList<NamedValue> values;
    ASSERT_EQ(hive->listValues(QStringLiteral("SOFTWARE\\übersicht"), values), Ok);
    ASSERT_EQ(values.size(), 1);
    // The data is that of the second write, but the name and the key keep the spelling of the
    // first.
    EXPECT_EQ(values[0].name, QStringLiteral("Eingänge"));
    QStringList subkeys;
    ASSERT_EQ(hive->listSubkeys(QStringLiteral("software"), subkeys), Ok);
    EXPECT_EQ(subkeys, QStringList{QStringLiteral("Übersicht")});
}

TEST_F(HiveValues, PatternCharactersInNamesMatchOnlyThemselves) {
    // The names hold the wildcards of SQL's LIKE (_ and %) and GLOB (* and ?) as well as quotes
    // and a comment mark, so they go wrong if they ever act as a pattern or as SQL text.
    const QStringList names = {QStringLiteral("A_B"), QStringLiteral("AXB"), QStringLiteral("A%"),
                               QStringLiteral("A*"),  QStringLiteral("A?"),  QStringLiteral("a'b\"c;--")};
    for (const QString& name : names) {
        ASSERT_EQ(hive->writeValue(QStringLiteral("Done"), name, Value::string(name)), Ok);
        // The same names serve as key names too, each with its value under the empty name.
        ASSERT_EQ(hive->writeValue(QStringLiteral("Keys\\") + name, QString(), Value::string(name)), Ok);
    }
    // Reading starts after all writes, so a name that had matched another one, such as A_B and
    // AXB, would show the wrong text.
    for (const QString& name : names) {
        EXPECT_EQ(readBack(*hive, QStringLiteral("Done"), name).text, name);
        EXPECT_EQ(readBack(*hive, QStringLiteral("Keys\\") + name, QString()).text, name);
    }
    Value out;
    // As a LIKE pattern, "A_" would match "A%", "A*" and "A?"; as a plain name it matches none.
    EXPECT_EQ(hive->readValue(QStringLiteral("Done"), QStringLiteral("A_"), out), NotFound);
}

TEST_F(HiveValues, ReadingAMissingHiveKeyOrValueFindsNothingAndCreatesNothing) {
    Value out;
    EXPECT_EQ(hive->readValue(QStringLiteral("SOFTWARE\\Test"), QStringLiteral("x"), out), NotFound);
    EXPECT_EQ(hive->keyExists(QStringLiteral("SOFTWARE")), NotFound);
    QList<NamedValue> values;
    EXPECT_EQ(hive->listValues(QStringLiteral("SOFTWARE"), values), NotFound);
    EXPECT_EQ(hive->deleteValue(QStringLiteral("SOFTWARE"), QStringLiteral("x")), NotFound);
    EXPECT_EQ(hive->deleteKey(QStringLiteral("SOFTWARE")), NotFound);
    // Neither the reads nor the deletes above may create the file; only a write does.
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_EQ(hive->writeValue(QStringLiteral("SOFTWARE\\Test"), QStringLiteral("x"), Value::dword(1)), Ok);
    // With the file in place, a missing key and a missing value under an existing key give the
    // same code.
    EXPECT_EQ(hive->readValue(QStringLiteral("SOFTWARE\\Other"), QStringLiteral("x"), out), NotFound);
    EXPECT_EQ(hive->readValue(QStringLiteral("SOFTWARE\\Test"), QStringLiteral("y"), out), NotFound);
    EXPECT_EQ(hive->keyExists(QStringLiteral("SOFTWARE\\Other")), NotFound);
    EXPECT_FALSE(hive->lastError().isEmpty());
}

TEST_F(HiveValues, AWriteCreatesTheKeysAlongThePathAndReplacesTheValue) {
    ASSERT_EQ(hive->writeValue(QStringLiteral("a\\b\\c"), QStringLiteral("n"), Value::string("old")), Ok);
    // "N" names the same value as "n", and the new value replaces the type along with the data.
    ASSERT_EQ(hive->writeValue(QStringLiteral("a\\b\\c"), QStringLiteral("N"), Value::dword(7)), Ok);

    // No call created "a" or "a\b" by itself; they come from the write to "a\b\c".
    EXPECT_EQ(hive->keyExists(QStringLiteral("a")), Ok);
    EXPECT_EQ(hive->keyExists(QStringLiteral("a\\b")), Ok);
    QList<NamedValue> values;
    ASSERT_EQ(hive->listValues(QStringLiteral("a\\b\\c"), values), Ok);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].value, Value::dword(7));
}

TEST_F(HiveValues, DeletingRemovesTheValueOrTheWholeKeyTreeAndNothingBeside) {
    // "gone2" begins with the name of the deleted key, so it would vanish if the tree were chosen
    // by a bare prefix without the separator.
    for (const char* key : {"top\\gone", "top\\gone\\deeper\\deepest", "top\\kept", "top\\gone2"})
        ASSERT_EQ(hive->writeValue(QString::fromUtf8(key), QStringLiteral("v"), Value::string(key)), Ok);
    ASSERT_EQ(hive->writeValue(QStringLiteral("top\\kept"), QStringLiteral("w"), Value::dword(1)), Ok);

    EXPECT_EQ(hive->deleteValue(QStringLiteral("TOP\\KEPT"), QStringLiteral("W")), Ok);
    EXPECT_EQ(hive->deleteValue(QStringLiteral("top\\kept"), QStringLiteral("w")), NotFound);
    // Takes "top\gone\deeper" and what lies under it along, although the path is spelled
    // differently from the writes.
    EXPECT_EQ(hive->deleteKey(QStringLiteral("Top\\Gone")), Ok);

    QStringList subkeys;
    ASSERT_EQ(hive->listSubkeys(QStringLiteral("top"), subkeys), Ok);
    // "kept" was written before "gone2", so the expected list is in order of name and not of
    // writing.
    EXPECT_EQ(subkeys, (QStringList{QStringLiteral("gone2"), QStringLiteral("kept")}));
    EXPECT_EQ(hive->keyExists(QStringLiteral("top\\gone\\deeper")), NotFound);
    EXPECT_EQ(readBack(*hive, QStringLiteral("top\\kept"), QStringLiteral("v")).text,
              QStringLiteral("top\\kept"));
    // Recreating a deleted key starts it empty.
    ASSERT_EQ(hive->createKey(QStringLiteral("top\\gone")), Ok);
    Value out;
    EXPECT_EQ(hive->readValue(QStringLiteral("top\\gone"), QStringLiteral("v"), out), NotFound);
}

TEST_F(HiveValues, KeyPathsWithEmptyNamesAreRefused) {
    // The empty name stands at the start, at the end and in the middle of the path; reads refuse
    // it as writes do, with InvalidParameter instead of NotFound.
    for (const char* key : {"\\a", "a\\", "a\\\\b"}) {
        EXPECT_EQ(hive->writeValue(QString::fromUtf8(key), QStringLiteral("v"), Value::dword(1)),
                  InvalidParameter)
            << key;
        Value out;
        EXPECT_EQ(hive->readValue(QString::fromUtf8(key), QStringLiteral("v"), out), InvalidParameter) << key;
    }
    // The empty path names no key that could be deleted, so it is refused and does not clear the
    // hive.
    EXPECT_EQ(hive->deleteKey(QString()), InvalidParameter);
}

} // namespace
