/*
 * Checks that an export puts a whole file under its final name or leaves nothing behind. The tests
 * call ExportFile on real folders and provoke failures with a file size limit, with copy functions
 * that stop half way, and with a FolderWays object that rules out the better ways of creating a
 * file. Copy functions passed in also serve as a window: they list the target folder while the
 * export is running. Other tests cover names already taken, sources shared by a second name
 * instead of copied, and sources that cannot be copied whole.
 */
#include "WholeExport.h"
#include "FiledropError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillo::filedrop {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Runs the copy and returns the error it must raise.
FiledropError copyFailure(const std::string& source, const std::string& destination) {
    try {
        ExportFile(source, destination);
    } catch (const FiledropError& e) {
        return e;
    }
    // Marks the test as failed without leaving it. The error returned next has number 0 and no
    // text, so the caller's own checks can still run.
    ADD_FAILURE() << "the copy to " << destination << " succeeded";
    return FiledropError(0, "");
}

// The three names are a plain file, a link to a file and a link to nothing. Opening either link
// for writing in the usual way would write to, or create, the file it points to.
TEST(ExportFile, NeverWritesThroughAnEntryAlreadyAtTheName) {
    const TempDir dir;
    WriteFile(dir / "source", "new");
    WriteFile(dir / "elsewhere", "precious");
    WriteFile(dir / "taken", "old");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");

    for (const char* name : {"taken", "link", "dangling"}) {
        SCOPED_TRACE(name);
        const FiledropError e = copyFailure(dir / "source", dir / name);
        EXPECT_EQ(e.number(), FiledropError::FileExists);
        EXPECT_NE(std::string(e.what()).find(dir / name), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dir / "source"), std::string::npos) << e.what();
    }
    // Looked at after all three attempts: the file, the link and the link's target must be as they
    // were.
    EXPECT_EQ(ReadFile(dir / "taken"), "old");
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_FALSE(fs::exists(dir / "missing")) << "a dangling link must not be followed";
}

TEST(ExportFile, CopiesAcrossFileSystems) {
    // Between file systems the kernel may refuse its fast path; the bytes must arrive all the same.
    const TempDir dir;
    struct stat shm {
    }, temp{};
    // Different device numbers prove that the two folders lie on different file systems; with
    // equal ones the test would show nothing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // Borrows the unique name of the temporary folder, so that test runs at the same time do not
    // meet in /dev/shm.
    const fs::path shared = fs::path("/dev/shm") / dir.path().filename();
    fs::create_directory(shared);
    // 2 MiB and 5 bytes, so that a copy working in blocks has to deal with a short last piece.
    const std::string content(2 * 1024 * 1024 + 5, 'q');
    WriteFile((shared / "source").string(), content);
    ExportFile((shared / "source").string(), dir / "copy");
    // TempDir removes only its own folder, so this one has to be deleted by hand.
    fs::remove_all(shared);
    EXPECT_EQ(ReadFile(dir / "copy"), content);
}

// Lists names without reading the files. Names that begin with a dot are included, so a hidden
// partial file shows up too.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A source the export cannot take as a second name: its mode is not a new file's.
std::string unsharedSource(const TempDir& store, const std::string& content) {
    const std::string source = store / "source";
    WriteFile(source, content);
    // Two names of one file share one mode, so a second name would hand 0600 to the export, where
    // a new file under umask 022 has 0644. The bytes must be copied, and a copy function passed in
    // really runs.
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
    return source;
}

TEST(ExportFile, AWriteThatFailsHalfWayLeavesNothingInTheFolder) {
    const TempDir store, target;
    const std::string source = unsharedSource(store, std::string(256 * 1024, 'x'));
    // A file size limit makes the kernel refuse the writing half way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, as a process may raise that again without special rights. 64
    // KiB of the 256 KiB fit before writing fails. With SIGXFSZ ignored, the write returns an
    // error instead of ending the process.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FiledropError e = copyFailure(source, target / "copy");
    // Lifted before anything is checked, because the limit holds for every file this process
    // writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_NE(std::string(e.what()).find("Schreiben"), std::string::npos) << e.what();
    EXPECT_TRUE(namesIn(target.path()).empty()) << "not even a hidden partial file";
    EXPECT_EQ(fs::file_size(source), 256u * 1024u);
}

TEST(ExportFile, TheFinalNameAppearsOnlyWithTheWholeFile) {
    const TempDir store, target;
    const std::string content(300 * 1024, 'y');
    const std::string source = unsharedSource(store, content);

    // Half the bytes, then what a full disk answers; the folder is looked at in between.
    std::set<std::string> seenMidway;
    // Copies 150 of the 300 KiB and then reports failure by returning false with errno set, which
    // is how a copy function tells ExportFile the cause.
    const CopyBytes fullDisk = [&](int in, int out) {
        std::vector<char> half(content.size() / 2);
        if (::read(in, half.data(), half.size()) != ssize_t(half.size()) ||
            ::write(out, half.data(), half.size()) != ssize_t(half.size()))
            return false;
        seenMidway = namesIn(target.path());
        // Set last, since listing the folder makes system calls that may change errno.
        errno = ENOSPC;
        return false;
    };
    const FiledropError e = [&] {
        try {
            ExportFile(source, target / "Rechnung.pdf", fullDisk);
        } catch (const FiledropError& failure) {
            return failure;
        }
        // Reached only if the export went through; the number 0 then fails the DiskFull check.
        return FiledropError(0, "no failure");
    }();
    EXPECT_EQ(e.number(), FiledropError::DiskFull) << e.what();
    EXPECT_EQ(seenMidway.count("Rechnung.pdf"), 0u);
    EXPECT_TRUE(namesIn(target.path()).empty());

    // Lists the folder when all bytes are written but ExportFile has not yet regained control, the
    // last moment at which the final name must be missing.
    const CopyBytes watched = [&](int in, int out) {
        const bool copied = CopyAllBytes(in, out);
        seenMidway = namesIn(target.path());
        return copied;
    };
    // Uses the name of the failed attempt again, which also shows that the failure did not leave
    // it occupied.
    ExportFile(source, target / "Rechnung.pdf", watched);
    EXPECT_EQ(seenMidway.count("Rechnung.pdf"), 0u) << "named before it was whole";
    EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"Rechnung.pdf"});
    EXPECT_EQ(ReadFile(target / "Rechnung.pdf"), content);
}

// A folder that lacks the better ways, as FUSE, FAT and cloud mounts do: every way still exports
// whole, never replaces a file and leaves nothing behind a failure.
TEST(ExportFile, EveryWayExportsWholeAndLeavesNothingBehindAFailure) {
    // Each row takes away one more way from the front of kWaysInOrder, so the next one has to do
    // the work. Only the last row, with four refused, lets the final name be seen during the copy.
    const struct {
        const char* what;
        int refusedWays; // the first n ways of the list are missing
        bool wholeAtOnce;
    } folders[] = {{"unnamed files", 0, true},
                   {"hidden name, exclusive rename", 1, true},
                   {"hidden name, link", 2, true},
                   {"reservation, renamed over", 3, true},
                   {"reservation, written in place", 4, false}};
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.what);
        const TempDir store, target;
        const std::string content(200 * 1024, 'w');
        const std::string source = unsharedSource(store, content);
        struct stat dir {};
        // Refusals are noted by device and inode of the target folder, not by its path.
        ASSERT_EQ(::stat(target.path().c_str(), &dir), 0);
        // A new object for each row, so that refusals do not carry over.
        FolderWays ways;
        for (int i = 0; i < folder.refusedWays; ++i)
            ways.refuse(dir.st_dev, dir.st_ino, kWaysInOrder[i]);

        // Writes 100 of the 200 KiB and then reports an I/O error, so each way has a partial file
        // to clear up.
        const CopyBytes failHalfWay = [](int in, int out) {
            char half[100 * 1024];
            if (::read(in, half, sizeof half) != ssize_t(sizeof half) ||
                ::write(out, half, sizeof half) != ssize_t(sizeof half))
                return false;
            errno = EIO;
            return false;
        };
        // The failure comes first and the success second, with the same name and folder: a
        // leftover would block the export that follows.
        EXPECT_THROW(ExportFile(source, target / "Rechnung.pdf", ways, failHalfWay), FiledropError);
        EXPECT_TRUE(namesIn(target.path()).empty());

        std::set<std::string> seenMidway;
        const CopyBytes watched = [&](int in, int out) {
            const bool copied = CopyAllBytes(in, out);
            seenMidway = namesIn(target.path());
            return copied;
        };
        ExportFile(source, target / "Rechnung.pdf", ways, watched);
        EXPECT_EQ(ReadFile(target / "Rechnung.pdf"), content);
        EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"Rechnung.pdf"});
        // In-place writing shows the name once while the copy runs; the other four ways keep it
        // out of sight until the bytes are complete.
        EXPECT_EQ(seenMidway.count("Rechnung.pdf"), folder.wholeAtOnce ? 0u : 1u)
            << "named while being written";

        // A third export meets the finished file. A plain rename would silently replace it, so the
        // ways that rename must also end with EEXIST.
        const FiledropError e = [&] {
            try {
                ExportFile(source, target / "Rechnung.pdf", ways);
            } catch (const FiledropError& failure) {
                return failure;
            }
            return FiledropError(0, "no failure");
        }();
        EXPECT_EQ(e.systemError(), EEXIST) << e.what();
        EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"Rechnung.pdf"});
    }
}

mode_t currentUmask() {
    // The umask can be read only by setting it, so it is 0 for a moment and then put back. It
    // belongs to the whole process: a file created by another thread in between would get too wide
    // a mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(ExportFile, AFileOfTheSameFileSystemIsSharedNotCopied) {
    const TempDir dir;
    fs::create_directory(dir / "store");
    fs::create_directory(dir / "target");
    // Created with the default mode and on the same file system as the target, the two conditions
    // for sharing it.
    const std::string shareable = dir / "store/shareable";
    WriteFile(shareable, "bytes once");
    ExportFile(shareable, dir / "target/a.pdf");

    struct stat original {
    }, exported{};
    ASSERT_EQ(::stat(shareable.c_str(), &original), 0);
    ASSERT_EQ(::stat((dir / "target/a.pdf").c_str(), &exported), 0);
    // Equal inode numbers mean one file with two names. Removing the name in the store therefore
    // takes nothing from the export.
    EXPECT_EQ(exported.st_ino, original.st_ino) << "a second name, no byte copied";
    fs::remove(shareable); // the store removes its file; the export stays
    EXPECT_EQ(ReadFile(dir / "target/a.pdf"), "bytes once");

    // Shared or copied, an export gets the mode of a new file.
    const std::string unshared = unsharedSource(dir, "copied bytes");
    ExportFile(unshared, dir / "target/b.pdf");
    ASSERT_EQ(::stat((dir / "target/b.pdf").c_str(), &exported), 0);
    // The mask drops the file type and keeps the permission bits. With umask 022 the expected mode
    // is 0644, although the source has 0600.
    EXPECT_EQ(exported.st_mode & 07777, 0666 & ~currentUmask());
    EXPECT_EQ(fs::status(unshared).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "the source is left as it was";
    EXPECT_EQ(ReadFile(dir / "target/b.pdf"), "copied bytes");
}

TEST(ExportFile, ACopyShorterThanItsSourceFailsAndLeavesNothing) {
    // A kernel attribute file says 4096 bytes and gives a few: the copy must not pass for whole.
    const std::string source = "/sys/devices/system/cpu/online";
    struct stat st {};
    // The test needs a regular file whose stated size is larger than what reading it yields; where
    // the system offers none, it is skipped.
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 4096)
        GTEST_SKIP() << "no sysfs attribute file at " << source;
    const TempDir dir;
    const FiledropError e = copyFailure(source, dir / "copy");
    // The message gives the size the source promised, so the shortfall can be seen from it.
    EXPECT_NE(std::string(e.what()).find("von 4096 Bytes"), std::string::npos) << e.what();
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

// A folder can be opened for reading like a file, so a successful open is not enough. The type has
// to be refused before anything appears in the target.
TEST(ExportFile, ASourceThatIsNoPlainFileCreatesNothing) {
    const TempDir dir;
    fs::create_directory(dir / "folder");
    const FiledropError e = copyFailure(dir / "folder", dir / "copy");
    EXPECT_NE(std::string(e.what()).find(dir / "folder"), std::string::npos) << e.what();
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

} // namespace
} // namespace quillo::filedrop
