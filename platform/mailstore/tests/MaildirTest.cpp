/*
 * Exercises delivery, replacement, listing and moving of messages on real directories in temporary
 * folders. A move has two steps: MovedName chooses the target path, then Move carries it out.
 * FinishMove takes the same pair of paths again to complete a move that was interrupted. The tests
 * check both ends afterwards, so that a message is neither lost, doubled nor written over another.
 */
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

// The source lies in a folder of its own, while the caller chooses where the target goes, so the
// two can be on different file systems.
struct TwoMaildirs {
    explicit TwoMaildirs(const fs::path& targetParent) : target(targetParent / "target") {
        maildir::Create(source, true);
        maildir::Create(target, true);
    }
    // Must stay before source: members are initialised in the order of their declaration, and
    // source is built from this path.
    TempDir dir;
    fs::path source = dir.path() / "source";
    fs::path target;
};

// Delivers to cur, then adds the flags F and S by renaming. Appending is enough because the
// delivered name ends with an empty flag list, ":2,", which becomes ":2,FS".
fs::path DeliverFlagged(const fs::path& maildir, const std::string& text) {
    const fs::path delivered = maildir::Deliver(maildir, maildir::Subdir::Cur, KindField(7),
                                                maildir::TextWriter(text), maildir::Durability::Now);
    const fs::path flagged = delivered.string() + "FS";
    fs::rename(delivered, flagged);
    return flagged;
}

// Compares device numbers. A path that cannot be read gives false, so a caller must check for
// existence first if false is to mean "different".
bool SameFileSystem(const fs::path& a, const fs::path& b) {
    struct stat x {
    }, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev;
}

} // namespace

TEST(Maildir, DeliveredMessagesAreCompleteAndListedInDeliveryOrder) {
    TempDir dir;
    maildir::Create(dir.path(), false);
    // One message goes to new and the other to cur, so the listing has to join both folders and
    // still put the earlier delivery first.
    const fs::path first = maildir::Deliver(dir.path(), maildir::Subdir::New, "", maildir::TextWriter("one"),
                                            maildir::Durability::Now);
    const fs::path second = maildir::Deliver(dir.path(), maildir::Subdir::Cur, "", maildir::TextWriter("two"),
                                             maildir::Durability::Later);
    EXPECT_EQ(maildir::ListMessages(dir.path()), (std::vector<fs::path>{first, second}));
    EXPECT_EQ(ReadWholeFile(second), "two");
    // A finished delivery leaves nothing in tmp, where Maildir messages are written before they
    // get their final place.
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));

    // The path stays the same: the count remains two and the old name now holds the new text.
    maildir::Replace(second, maildir::TextWriter("three"), maildir::Durability::Later);
    EXPECT_EQ(maildir::ListMessages(dir.path()).size(), 2u);
    EXPECT_EQ(ReadWholeFile(second), "three");
}

// A moved mail keeps its flags and kind under a new unique part: moved back later, it is a new mail.
TEST(Maildir, MoveKeepsFlagsAndKindUnderANewNameOnOneAndAcrossFileSystems) {
    const fs::path otherFileSystem = "/dev/shm";
    // The case within one file system runs first, so it has been checked even where the second is
    // skipped.
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "within one file system");
        if (across && (!fs::is_directory(otherFileSystem) ||
                       SameFileSystem(otherFileSystem, fs::temp_directory_path())))
            GTEST_SKIP() << "no second file system at /dev/shm";
        TempDir targetParent(across ? otherFileSystem : fs::temp_directory_path());
        TwoMaildirs dirs(targetParent.path());
        const fs::path message = DeliverFlagged(dirs.source, "body");
        const fs::path moved = maildir::MovedName(message, dirs.target);
        bool copied = false;
        // The callback reports that a copy was made. Within one file system a rename is enough and
        // it stays unset; a rename cannot cross file systems, so there it must be set.
        maildir::Move(message, moved, [&] { copied = true; });
        EXPECT_EQ(copied, across);
        EXPECT_EQ(moved.parent_path(), dirs.target / "cur");
        // Takes the name up to the first comma or colon: "abc,K=7:2,FS" gives "abc".
        const auto unique = [](const fs::path& file) {
            const std::string name = file.filename().string();
            return name.substr(0, name.find_first_of(",:"));
        };
        EXPECT_NE(unique(moved), unique(message));
        EXPECT_TRUE(moved.string().ends_with(",K=7:2,FS"));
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
    // MovedName only chooses a path. Putting a file there before the move stands for another
    // program taking the name in between.
    const fs::path occupant = maildir::MovedName(message, dirs.target);
    {
        UniqueFd fd = CreateExclusive(occupant, 0600);
        WriteAll(fd.get(), "theirs", 6, "occupant");
    }
    EXPECT_THROW(maildir::Move(message, occupant, [] {}), StoreError);
    EXPECT_EQ(ReadWholeFile(occupant), "theirs");
    EXPECT_EQ(ReadWholeFile(message), "mine");
    // The target maildir does not exist, so this move fails for another reason, and the message
    // must again stay readable in its old place.
    EXPECT_THROW(maildir::Move(message, maildir::MovedName(message, parent.path() / "missing"), [] {}),
                 StoreError);
    EXPECT_EQ(ReadWholeFile(message), "mine");
}

// A copy across file systems cut before the original went: the original goes, the copy stays;
// cut before the copy was in place: the move is made again.
TEST(Maildir, AMoveCutShortIsFinished) {
    TempDir parent;
    TwoMaildirs dirs(parent.path());
    const fs::path copied = DeliverFlagged(dirs.source, "copied");
    const fs::path copy = maildir::MovedName(copied, dirs.target);
    // Copying by hand gives the state of a move cut after the copy: both files exist. For the
    // second pair only the target name is chosen.
    fs::copy_file(copied, copy);
    const fs::path notCopied = DeliverFlagged(dirs.source, "not copied");
    const fs::path notThere = maildir::MovedName(notCopied, dirs.target);
    maildir::FinishMove(copied, copy);
    maildir::FinishMove(notCopied, notThere);
    maildir::FinishMove(copied, copy); // finished already: nothing happens
    EXPECT_TRUE(maildir::ListMessages(dirs.source).empty());
    // One message from each pair: the repeated call has neither added a second copy nor removed
    // the first.
    EXPECT_EQ(maildir::ListMessages(dirs.target).size(), 2u);
    EXPECT_EQ(ReadWholeFile(copy), "copied");
    EXPECT_EQ(ReadWholeFile(notThere), "not copied");
}
