/*
 * Checks how a free file name is chosen when the wanted one is taken. Each case fills a fresh
 * folder with files, folders or links, asks for a name through a small wrapper that opens the
 * folder first, and compares the whole path. The number comes from the entries with the same stem
 * and extension: the highest one found plus one, padded with zeros. Further tests cover suffixes
 * too large to be numbers and a counter that has no next value.
 */
#include "SichererDateiname.h"
#include "Fd.h"
#include "FiledropError.h"
#include "TempDir.h"

#include <quillo/CodeFolderReach.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace quillo::filedrop {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The free name at path, its folder opened as the export opens it.
std::string SichererDateiname(const fs::path& path, int minDigits) {
    // The function under test works on an open folder, so the parent of `path` is opened first and
    // stays open during the call.
    const Fd folder(OpenFolderWithoutLinks(path.parent_path()).fd);
    // The namespace has to be written out: a plain call would find this wrapper, which hides the
    // outer function and takes no descriptor.
    return filedrop::SichererDateiname(folder.get(), path, minDigits);
}

// What can occupy a name. The dangling link matters because a check that follows links would
// report its name as free.
enum class Kind { File, Folder, DanglingLink };

// Kind defaults to File, so most rows of the table need only the name.
struct Entry {
    const char* name;
    Kind kind = Kind::File;
};

// `wanted` and `expected` are bare names; the test puts the folder in front of both.
struct NamingCase {
    const char* title;
    std::vector<Entry> existing;
    const char* wanted;
    int minDigits;
    const char* expected;
};

void place(const TempDir& dir, const Entry& e) {
    switch (e.kind) {
    case Kind::File:
        testing::WriteFile(dir / e.name, "x");
        break;
    case Kind::Folder:
        fs::create_directory(dir / e.name);
        break;
    case Kind::DanglingLink:
        // "nowhere" is not created in any case, so the link leads to nothing.
        fs::create_symlink(dir / "nowhere", dir / e.name);
        break;
    }
}

// The width is the largest of minDigits, two and the length of the longest suffix found. "0012"
// gives "0013"; "Kopie" has five letters and counts as 0, so "00001" follows; minDigits 0 still
// gives "01".
TEST(SichererDateiname, ChoosesTheNextFreeNumberedName) {
    // A fraction is rounded to the nearest whole number, a half to the even one, before one is
    // added: 2.5 becomes 2 and gives 003, 3.5 becomes 4 and gives 005. Blanks inside are dropped,
    // so "1 2" is 12 and gives 013. In the Kasse row, U+212A is the Kelvin sign, which folds to k.
    const std::vector<NamingCase> cases = {
        {"a free name stays", {}, "Rechnung.pdf", 3, "Rechnung.pdf"},
        {"a taken name gets 001", {{"Rechnung.pdf"}}, "Rechnung.pdf", 3, "Rechnung 001.pdf"},
        {"001 taken too gives 002",
         {{"Rechnung.pdf"}, {"Rechnung 001.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 002.pdf"},
        {"the highest number counts",
         {{"Rechnung.pdf"}, {"Rechnung 7.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 008.pdf"},
        {"a longer suffix widens",
         {{"Rechnung.pdf"}, {"Rechnung 0012.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 0013.pdf"},
        {"a word suffix widens, counts 0",
         {{"Rechnung.pdf"}, {"Rechnung Kopie.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 00001.pdf"},
        {"no extension", {{"Liste"}}, "Liste", 3, "Liste 001"},
        {"no extension, 001 taken", {{"Liste"}, {"Liste 001"}}, "Liste", 3, "Liste 002"},
        {"no extension ignores dotted names", {{"Liste"}, {"Liste 005.txt"}}, "Liste", 3, "Liste 001"},
        {"another extension is ignored",
         {{"Rechnung.pdf"}, {"Rechnung 009.txt"}},
         "Rechnung.pdf",
         3,
         "Rechnung 001.pdf"},
        {"letters compare without case",
         {{"Rechnung.pdf"}, {"RECHNUNG 004.PDF"}},
         "Rechnung.pdf",
         3,
         "Rechnung 005.pdf"},
        {"the first letter compares without case too",
         {{"Rechnung.pdf"}, {"rechnung 008.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 009.pdf"},
        {"a sign that folds to an ASCII letter counts",
         {{"Kasse.pdf"}, {"\u212Aasse 003.pdf"}},
         "Kasse.pdf",
         3,
         "Kasse 004.pdf"},
        {"umlauts compare without case",
         {{"Übersicht.pdf"}, {"ÜBERSICHT 002.pdf"}},
         "Übersicht.pdf",
         3,
         "Übersicht 003.pdf"},
        {"a half rounds down to even",
         {{"Rechnung.pdf"}, {"Rechnung 2.5.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 003.pdf"},
        {"a half rounds up to even",
         {{"Rechnung.pdf"}, {"Rechnung 3.5.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 005.pdf"},
        {"blanks inside the number are skipped",
         {{"Rechnung.pdf"}, {"Rechnung 1 2.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 013.pdf"},
        {"the counter may outgrow the width",
         {{"Rechnung.pdf"}, {"Rechnung 999.pdf"}},
         "Rechnung.pdf",
         3,
         "Rechnung 1000.pdf"},
        {"at least two digits", {{"a.txt"}}, "a.txt", 0, "a 01.txt"},
        {"a folder takes the name", {{"Rechnung.pdf", Kind::Folder}}, "Rechnung.pdf", 3, "Rechnung 001.pdf"},
        {"a dangling link takes the name",
         {{"Rechnung.pdf", Kind::DanglingLink}},
         "Rechnung.pdf",
         3,
         "Rechnung 001.pdf"},
        {"a numbered folder counts",
         {{"Rechnung.pdf"}, {"Rechnung 004.pdf", Kind::Folder}},
         "Rechnung.pdf",
         3,
         "Rechnung 005.pdf"},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.title);
        // A new folder for each case, as leftovers of the one before would raise the number.
        const TempDir dir;
        for (const Entry& e : c.existing)
            place(dir, e);
        EXPECT_EQ(SichererDateiname(dir / c.wanted, c.minDigits), dir / c.expected);
    }
}

// The whole numbers lie just outside the signed 32-bit range, -2147483648 to 2147483647, or far
// beyond it; 1e400 is too large even for a double.
TEST(SichererDateiname, SuffixesBeyond32BitsAreNoNumbers) {
    // A timestamp someone saved there must not block the name for ever.
    const std::vector<const char*> suffixes = {"20240115093000", "2147483648", "-2147483649", "1e400"};
    for (const char* suffix : suffixes) {
        SCOPED_TRACE(suffix);
        const TempDir dir;
        testing::WriteFile(dir / "Rechnung.pdf", "x");
        testing::WriteFile(dir / ("Rechnung " + std::string(suffix) + ".pdf"), "x");
        // The 4 still counts and gives 005. The three digits also show that an ignored suffix does
        // not widen the number: the timestamp alone has 14 characters.
        testing::WriteFile(dir / "Rechnung 04.pdf", "x");
        EXPECT_EQ(SichererDateiname(dir / "Rechnung.pdf", 3), dir / "Rechnung 005.pdf");
    }
}

// 2147483647 is still a valid number, so it is taken as the highest, and adding one leaves the
// range. The call must report that and not wrap round to a negative number.
TEST(SichererDateiname, ACounterBeyond32BitsFails) {
    const TempDir dir;
    testing::WriteFile(dir / "Rechnung.pdf", "x");
    testing::WriteFile(dir / "Rechnung 2147483647.pdf", "x");
    try {
        SichererDateiname(dir / "Rechnung.pdf", 3);
        ADD_FAILURE() << "no overflow reported";
    } catch (const FiledropError& e) {
        EXPECT_EQ(e.number(), FiledropError::Overflow);
        // The message names the path that was wanted, not the file whose number is too high.
        EXPECT_NE(std::string(e.what()).find(dir / "Rechnung.pdf"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace quillo::filedrop
