/*
 * Checks the line editing alone, without files or message boxes. A table of before and after lists
 * covers where a new entry goes and which number it gets, and separate tests cover the header
 * match and the question when an existing entry counts as up to date. The list comparisons also
 * prove that the other lines keep their text and order.
 */
#include "quillo/TobitIniEdit.h"

#include <gtest/gtest.h>

using quillo::EditMenuEntry;
using quillo::MenuEdit;

namespace {

const QString kExe = QStringLiteral("/opt/quillo/QuilloControl");
// Everything after the number, written out by hand rather than built with MenuEntryLine, so that a
// change of the format there makes these tests fail.
const QString kOurs = QStringLiteral("=QuilloControl,/opt/quillo/QuilloControl %s");

struct Case {
    const char* name;
    QStringList before;
    QStringList after;
};

// GoogleTest finds this function through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class EditMenuEntryTest : public ::testing::TestWithParam<Case> {};

TEST_P(EditMenuEntryTest, placesOurEntryWhereTheInfoCenterExpectsIt) {
    const MenuEdit edit = EditMenuEntry(GetParam().before, kExe);
    ASSERT_EQ(edit.outcome, MenuEdit::Outcome::Changed);
    EXPECT_EQ(edit.lines, GetParam().after);
}

// An own entry keeps its number: 02 stays 02 although 07 follows, because the scan stops at it. In
// the last case the Quillo line lies behind "[Next]" and is not seen, so a new 03 is added instead
// of a rewritten 09. The case names become part of the test names, which allows letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditMenuEntryTest,
    ::testing::Values(Case{"emptySectionGetsNumberOneBelowTheHeader",
                           {"[Other]", "x=1", "[DVWIN]", "Color=3"},
                           {"[Other]", "x=1", "[DVWIN]", "ArchiveCommand01" + kOurs, "Color=3"}},
                      Case{"newEntryFollowsTheHighestForeignOne",
                           {"[DVWIN]", "ArchiveCommand01=A,a.exe %s", "ArchiveCommand03=C,c.exe %s",
                            "Other=1"},
                           {"[DVWIN]", "ArchiveCommand01=A,a.exe %s", "ArchiveCommand03=C,c.exe %s",
                            "ArchiveCommand04" + kOurs, "Other=1"}},
                      Case{"oneDigitNumberCounts",
                           {"[dvwin]", "archivecommand5=E,e.exe %s"},
                           {"[dvwin]", "archivecommand5=E,e.exe %s", "ArchiveCommand06" + kOurs}},
                      Case{"ownEntryElsewhereIsRewrittenInPlace",
                           {"[DVWIN]", "ArchiveCommand02=QUILLOcontrol,C:\\Old\\QuilloControl.exe %s",
                            "ArchiveCommand07=G,g %s"},
                           {"[DVWIN]", "ArchiveCommand02" + kOurs, "ArchiveCommand07=G,g %s"}},
                      Case{"sectionEndsAtTheNextBracket",
                           {"[DVWIN]", "ArchiveCommand02=B,b %s", "[Next]", "ArchiveCommand09=Quillo,x %s"},
                           {"[DVWIN]", "ArchiveCommand02=B,b %s", "ArchiveCommand03" + kOurs, "[Next]",
                            "ArchiveCommand09=Quillo,x %s"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One header has a blank before it and the other one after it; neither matches, as the whole line
// is compared.
TEST(EditMenuEntry, sectionHeaderMustStandAloneUntrimmed) {
    EXPECT_EQ(EditMenuEntry({" [DVWIN]", "[DVWIN] ", "[Rest]"}, kExe).outcome, MenuEdit::Outcome::NoSection);
}

TEST(EditMenuEntry, ownEntryIsUpToDateOnlyForExactlyThisProgramPath) {
    const QString others = "ArchiveCommand01=A,a %s";
    const MenuEdit same =
        EditMenuEntry({"[DVWIN]", others, "ARCHIVECOMMAND04=quillocontrol," + kExe + " %S"}, kExe);
    EXPECT_EQ(same.outcome, MenuEdit::Outcome::AlreadyInstalled) << "key and menu text in any capitals";
    EXPECT_TRUE(same.lines.isEmpty());

    // Another program on Linux: the entry is pointed at this one.
    const MenuEdit otherCase = EditMenuEntry(
        {"[DVWIN]", others, "ArchiveCommand04=QuilloControl,/OPT/QUILLO/QUILLOCONTROL %s"}, kExe);
    // This holds where paths are compared with letter case; on Windows the same entry would count
    // as already installed.
    ASSERT_EQ(otherCase.outcome, MenuEdit::Outcome::Changed);
    EXPECT_EQ(otherCase.lines, (QStringList{"[DVWIN]", others, "ArchiveCommand04" + kOurs}));

    // Each line contains "Quillo" and is therefore taken for our own entry, but differs from it by
    // a longer path, trailing text or a shorter path. All must be rewritten.
    for (const QString& near : {"ArchiveCommand04=QuilloControl," + kExe + "2 %s",
                                "ArchiveCommand04=QuilloControl," + kExe + " %s extra",
                                QString("ArchiveCommand04=QuilloControl,/opt/quillo/Quillo %s")}) {
        EXPECT_EQ(EditMenuEntry({"[DVWIN]", near}, kExe).outcome, MenuEdit::Outcome::Changed)
            << near.toStdString();
    }
}

} // namespace
