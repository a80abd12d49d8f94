/*
 * Checks NextPart, which takes one field off the front of a text and shortens that text in place.
 * The table lists texts with the fields expected from repeated calls, and takeAll makes those
 * calls until nothing is left. A last test looks at a single call on a text of separators only.
 */
#include "quillo/TextPath.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The name serves as the label in failure messages.
struct NextPartCase {
    const char* name;
    QString text;
    QString separator;
    QStringList fields; // taken one after another until the text is empty
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of NextPartCase.
// Without it a failing case would not be printed by its name.
void PrintTo(const NextPartCase& c, std::ostream* out) {
    *out << c.name;
}

// The text is taken by value because NextPart eats it up, while the caller still needs its own.
QStringList takeAll(QString text, const QString& separator) {
    QStringList fields;
    // A bound that no sound run reaches: a looping tokenizer fails the test instead of hanging it.
    for (int guard = 0; guard < 100 && !text.isEmpty(); ++guard)
        fields.append(quillo::NextPart(text, separator));
    // This is also what fails when the guard ended the loop with text left over.
    EXPECT_TRUE(text.isEmpty());
    return fields;
}

class NextPartTable : public ::testing::TestWithParam<NextPartCase> {};

TEST_P(NextPartTable, SplitsTheTextIntoTheseFields) {
    const NextPartCase& c = GetParam();
    EXPECT_EQ(takeAll(c.text, c.separator), c.fields) << c.name;
}

const QString q = QStringLiteral("\"");
const QString low = QStringLiteral("\u201E");  // opens, code 132
const QString left = QStringLiteral("\u201C"); // closes, code 147

// Within quotes a doubled quote stands for one, so "a""b";c gives a"b and c. A quote that is never
// closed loses its meaning: it stays in the field and the separator splits as usual, so "abc;d
// gives "abc and d.
INSTANTIATE_TEST_SUITE_P(
    Rules, NextPartTable,
    ::testing::Values(
        NextPartCase{"plain fields", "A;B;C", ";", {"A", "B", "C"}},
        NextPartCase{"empty middle field is skipped", "A;;B", ";", {"A", "B"}},
        NextPartCase{"leading separators are skipped", ";;A", ";", {"A"}},
        NextPartCase{"blanks are kept", " A ; B", ";", {" A ", " B"}},
        NextPartCase{"quoted field holds the separator", q + "x;y" + q + ";z", ";", {"x;y", "z"}},
        NextPartCase{"doubled ascii quote", q + "a" + q + q + "b" + q + ";c", ";", {"a\"b", "c"}},
        NextPartCase{"low quote closes at left quote", low + "a;b" + left + ";c", ";", {"a;b", "c"}},
        NextPartCase{"left then low stands for one low",
                     low + "a" + left + low + "b" + left + ";c",
                     ";",
                     {"a" + low + "b", "c"}},
        NextPartCase{"left quote opens and closes", left + "a;b" + left + ";c", ";", {"a;b", "c"}},
        NextPartCase{"character after closing quote is dropped", q + "ab" + q + "x;c", ";", {"ab", "c"}},
        NextPartCase{"unclosed quote is a plain field", q + "abc;d", ";", {q + "abc", "d"}},
        NextPartCase{
            "only doubled quotes, never closed", q + "a" + q + q + "b;c", ";", {q + "a" + q + q + "b", "c"}},
        NextPartCase{"multi-character separator", "A::B::::C", "::", {"A", "B", "C"}},
        NextPartCase{"quote with multi-character separator", q + "a::b" + q + "::c", "::", {"a::b", "c"}},
        NextPartCase{"method text", "FILEDROP:copies attachments", ":", {"FILEDROP", "copies attachments"}},
        NextPartCase{"empty separator takes everything", "A;B", "", {"A;B"}},
        NextPartCase{"quote at the very end", q + "ab" + q, ";", {"ab"}}));

// The single call has to use up all three separators, or a caller looping until the text is empty
// would get further empty fields.
TEST(NextPart, OnlySeparatorsGiveAnEmptyFieldAndAnEmptyText) {
    QString text = QStringLiteral(";;;");
    EXPECT_EQ(quillo::NextPart(text, QStringLiteral(";")), QString());
    EXPECT_TRUE(text.isEmpty());
}

} // namespace
