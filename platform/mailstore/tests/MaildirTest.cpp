#include "Maildir.h"
#include "EntryKind.h"
#include "FileIo.h"
#include "StoreError.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillo::mailstore;
using quillo::mailstore::testing::TempDir;

namespace {

struct TwoMaildirs {
    explicit TwoMaildirs(const fs::path& targetParent) : target(targetParent / "target") {
        maildir::Create(source, true);
        maildir::Create(target, true);
    }
    TempDir dir;
    fs::path source = dir.path() / "source";
    fs::path target;
};

fs::path DeliverFlagged(const fs::path& maildir, const std::string& text) {
    const fs::path delivered = maildir::Deliver(maildir, maildir::Subdir::Cur, KindField(7),
                                                maildir::TextWriter(text), maildir::Durability::Now);
    const fs::path flagged = delivered.string() + "FS";
    fs::rename(delivered, flagged);
    return flagged;
}

bool SameFileSystem(const fs::path& a, const fs::path& b) {
    struct stat x {
    }, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev;
}

} // namespace

TEST(Maildir, DeliveredMessagesAreCompleteAndListedInDeliveryOrder) {
    TempDir dir;
    maildir::Create(dir.path(), false);
    const fs::path first = maildir::Deliver(dir.path(), maildir::Subdir::New, "", maildir::TextWriter("one"),
                                            maildir::Durability::Now);
    const fs::path second = maildir::Deliver(dir.path(), maildir::Subdir::Cur, "", maildir::TextWriter("two"),
                                             maildir::Durability::Later);
    EXPECT_EQ(maildir::ListMessages(dir.path()), (std::vector<fs::path>{first, second}));
    EXPECT_EQ(ReadWholeFile(second), "two");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));

    maildir::Replace(second, maildir::TextWriter("three"), maildir::Durability::Later);
    EXPECT_EQ(maildir::ListMessages(dir.path()).size(), 2u);
    EXPECT_EQ(ReadWholeFile(second), "three");
}

TEST(Maildir, MoveKeepsNameFlagsAndKindOnOneAndAcrossFileSystems) {
    const fs::path otherFileSystem = "/dev/shm";
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "within one file system");
        if (across && (!fs::is_directory(otherFileSystem) ||
                       SameFileSystem(otherFileSystem, fs::temp_directory_path())))
            GTEST_SKIP() << "no second file system at /dev/shm";
        TempDir targetParent(across ? otherFileSystem : fs::temp_directory_path());
        TwoMaildirs dirs(targetParent.path());
        const fs::path message = DeliverFlagged(dirs.source, "body");
        const fs::path moved = maildir::Move(message, dirs.target);
        EXPECT_EQ(moved, dirs.target / "cur" / message.filename());
        EXPECT_EQ(ReadWholeFile(moved), "body");
        EXPECT_FALSE(fs::exists(message));
        EXPECT_EQ(KindOfFile(moved.filename().string()), 7);
        EXPECT_TRUE(fs::is_empty(dirs.target / "tmp"));
    }
}

TEST(Maildir, MoveNeverOverwritesAndAFailedMoveLeavesTheMessage) {
    TempDir parent;
    TwoMaildirs dirs(parent.path());
    const fs::path message = DeliverFlagged(dirs.source, "mine");
    const fs::path occupant = dirs.target / "cur" / message.filename();
    {
        UniqueFd fd = CreateExclusive(occupant, 0600);
        WriteAll(fd.get(), "theirs", 6, "occupant");
    }

    const fs::path moved = maildir::Move(message, dirs.target);
    EXPECT_NE(moved, occupant);
    EXPECT_TRUE(moved.string().ends_with(",K=7:2,FS"));
    EXPECT_EQ(ReadWholeFile(moved), "mine");
    EXPECT_EQ(ReadWholeFile(occupant), "theirs");

    const fs::path second = DeliverFlagged(dirs.source, "stays");
    EXPECT_THROW(maildir::Move(second, parent.path() / "missing"), StoreError);
    EXPECT_EQ(ReadWholeFile(second), "stays");
}
