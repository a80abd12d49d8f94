/*
 * Exercises LineRecord on real files in temporary folders, with several records on one file
 * standing in for separate processes. Reader plays the owner: it collects the lines it is fed and
 * forgets them on restart, so its list shows exactly what an owner would know. The tests compare
 * that list with the raw bytes of the file. Steps sit in blocks of their own because a second
 * record can lock the file only after the first step has ended.
 */
#include "quillo/LineRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Declared first in each test, it is destroyed last, after the records in it have closed their
// files.
struct TempFolder {
    TempFolder() {
        // mkdtemp() replaces the X characters in place, so the name must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/linerecord-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// A record as its owners keep it: every line read, forgotten when read anew.
struct Reader {
    // The callbacks capture this, so a Reader must stay where it was built; its LineRecord member
    // already rules out copying.
    explicit Reader(const fs::path& file)
        : record(
              file, [this](const LineRecord::Fields& f) { lines.push_back(f); }, [this] { lines.clear(); }) {}
    // Taking a step is enough to catch up; the list is copied before the step's destructor
    // releases the lock.
    std::vector<LineRecord::Fields> readNow() {
        LineRecord::Step step(record);
        return lines;
    }
    std::vector<LineRecord::Fields> lines;
    LineRecord record;
};

std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LineRecordTest, FieldsKeepEveryByteAndOthersSeeThem) {
    TempFolder dir;
    const fs::path file = dir.path / "record";
    // Covers both separators, the escape character, an empty field, a carriage return and a NUL
    // byte; the explicit length 5 keeps the string from ending at the NUL.
    const LineRecord::Fields odd = {"tab\there", "line\nbreak", "100%", std::string("nul\0x", 5), "", "\r"};
    Reader writer(file), other(file);
    {
        LineRecord::Step step(writer.record);
        step.append({"begin", "a"});
        step.append(odd);
    }
    EXPECT_EQ(other.readNow(), (std::vector<LineRecord::Fields>{{"begin", "a"}, odd}));
    const std::string text = Text(file);
    // Two lines give two newlines: the one inside a field must have been written in encoded form.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(LineRecordTest, ALineCutShortIsNeverReadAndCutBeforeTheNext) {
    TempFolder dir;
    const fs::path file = dir.path / "record";
    {
        Reader first(file);
        LineRecord::Step step(first.record);
        step.append({"whole"});
    }
    {
        // Imitates a crash during an append by writing text without its final newline.
        std::ofstream out(file, std::ios::app);
        out << "half\tline";
    }
    Reader second(file);
    EXPECT_EQ(second.readNow(), (std::vector<LineRecord::Fields>{{"whole"}}));
    {
        LineRecord::Step step(second.record);
        step.append({"next"});
    }
    EXPECT_EQ(Text(file), "whole\nnext\n");
}

TEST(LineRecordTest, ARewriteReplacesTheFileForEveryReader) {
    TempFolder dir;
    const fs::path file = dir.path / "record";
    Reader compacting(file), other(file);
    {
        LineRecord::Step step(compacting.record);
        for (int i = 0; i < 1000; ++i)
            step.append({"settled", std::to_string(i)});
        step.append({"open", "x"});
        // 1000 settled lines and one open line were read back as they were appended, hence 1001;
        // the rewrite starts the count again at 0.
        EXPECT_EQ(step.linesRead(), 1001u);
        step.rewrite({{"open", "x"}});
        EXPECT_EQ(step.linesRead(), 0u);
    }
    EXPECT_EQ(compacting.lines, (std::vector<LineRecord::Fields>{{"open", "x"}}));
    EXPECT_EQ(other.readNow(), (std::vector<LineRecord::Fields>{{"open", "x"}}));
    {
        LineRecord::Step step(other.record);
        step.append({"after"});
    }
    // The compacted line must appear once: had the rewrite not moved the read position behind it,
    // this step would feed it again.
    EXPECT_EQ(compacting.readNow(), (std::vector<LineRecord::Fields>{{"open", "x"}, {"after"}}));
    EXPECT_EQ(Text(file), "open\tx\nafter\n");
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

TEST(LineRecordTest, AMissingFileIsMadeOnlyWhenAsked) {
    TempFolder dir;
    Reader reader(dir.path / "record");
    {
        LineRecord::Step step(reader.record, false);
        EXPECT_FALSE(step.exists());
    }
    EXPECT_FALSE(fs::exists(dir.path / "record"));
    LineRecord::Step step(reader.record, true);
    EXPECT_TRUE(step.exists());
    // The file is created with mode 0600, so the owner alone may read and write it.
    EXPECT_EQ(fs::status(dir.path / "record").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LineRecordTest, ARecordOthersMayChangeIsRefused) {
    TempFolder dir;
    const fs::path file = dir.path / "record";
    { std::ofstream(file) << "begin\tx\n"; }
    ::chmod(file.c_str(), 0620);
    // Constructing the reader opens nothing, so the refusal is expected from the step inside the
    // try block.
    Reader reader(file);
    try {
        LineRecord::Step step(reader.record);
        FAIL() << "a group-writable record was used";
    } catch (const RecordError& e) {
        EXPECT_EQ(e.step(), RecordError::Step::WritableByOthers);
        EXPECT_EQ(e.file(), file);
    }
    // The mode is checked while opening, before any line is read, so the owner has seen nothing of
    // the refused file.
    EXPECT_TRUE(reader.lines.empty());
}

} // namespace
} // namespace quillo
