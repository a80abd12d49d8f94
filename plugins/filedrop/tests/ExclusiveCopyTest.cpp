/*
 * Runs CopyToNewFile on real files and checks the two promises its callers rely on: it writes only
 * to a name that was free, and a copy that fails leaves no file at that name. Failing copies go
 * through copyFailure, which turns the thrown error into a value, so a test can examine its number
 * and text and then look at the disk. Two tests depend on what the machine offers, a second file
 * system and a kernel attribute file, and skip without it.
 */
#include "ExclusiveCopy.h"
#include "FiledropError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quillo::filedrop {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Runs the copy and returns the error it must raise.
FiledropError copyFailure(const std::string& source, const std::string& destination) {
    try {
        CopyToNewFile(source, destination);
    } catch (const FiledropError& e) {
        return e;
    }
    // ADD_FAILURE marks the test failed but neither throws nor returns, so the function still
    // needs a value to hand back.
    ADD_FAILURE() << "the copy to " << destination << " succeeded";
    return FiledropError(0, "");
}

TEST(CopyToNewFile, NeverWritesThroughAnEntryAlreadyAtTheName) {
    const TempDir dir;
    WriteFile(dir / "source", "new");
    WriteFile(dir / "elsewhere", "precious");
    WriteFile(dir / "taken", "old");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    // This link's target does not exist, so a plain creating open would follow it and create
    // "missing"; the last check looks for exactly that.
    fs::create_symlink(dir / "missing", dir / "dangling");

    for (const char* name : {"taken", "link", "dangling"}) {
        SCOPED_TRACE(name);
        const FiledropError e = copyFailure(dir / "source", dir / name);
        EXPECT_EQ(e.number(), FiledropError::FileExists);
        EXPECT_NE(std::string(e.what()).find(dir / name), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dir / "source"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(dir / "taken"), "old");
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_FALSE(fs::exists(dir / "missing")) << "a dangling link must not be followed";
}

TEST(CopyToNewFile, CopiesAcrossFileSystems) {
    // Between file systems the kernel may refuse its fast path; the bytes must arrive all the same.
    const TempDir dir;
    struct stat shm {
    }, temp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const fs::path shared = fs::path("/dev/shm") / dir.path().filename();
    fs::create_directory(shared);
    // 2 MiB and 5 bytes make 2097157, an odd size, so a copy in even-sized blocks has to handle a
    // short last one.
    const std::string content(2 * 1024 * 1024 + 5, 'q');
    WriteFile((shared / "source").string(), content);
    CopyToNewFile((shared / "source").string(), dir / "copy");
    fs::remove_all(shared);
    EXPECT_EQ(ReadFile(dir / "copy"), content);
}

TEST(CopyToNewFile, AFailedCopyRemovesOnlyItsPartialFile) {
    const TempDir dir;
    WriteFile(dir / "source", std::string(256 * 1024, 'x'));
    // A file size limit makes the writing fail half way, after the destination exists.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit drops, to 64 of the 256 KiB, so it can be raised again later. With the
    // signal ignored, a write past it returns an error instead of ending the process.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FiledropError e = copyFailure(dir / "source", dir / "copy");
    // The limit holds for the whole process, so it is lifted before anything else is written.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_NE(std::string(e.what()).find("Schreiben"), std::string::npos) << e.what();
    EXPECT_FALSE(fs::exists(dir / "copy"));
    EXPECT_EQ(fs::file_size(dir / "source"), 256u * 1024u);
}

TEST(CopyToNewFile, ACopyShorterThanItsSourceFailsAndLeavesNothing) {
    // A kernel attribute file says 4096 bytes and gives a few: the copy must not pass for whole.
    const std::string source = "/sys/devices/system/cpu/online";
    struct stat st {};
    // The size must be exactly 4096 because the expected message names that number.
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 4096)
        GTEST_SKIP() << "no sysfs attribute file at " << source;
    const TempDir dir;
    const FiledropError e = copyFailure(source, dir / "copy");
    EXPECT_NE(std::string(e.what()).find("von 4096 Bytes"), std::string::npos) << e.what();
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(CopyToNewFile, ASourceThatIsNoPlainFileCreatesNothing) {
    const TempDir dir;
    fs::create_directory(dir / "folder");
    const FiledropError e = copyFailure(dir / "folder", dir / "copy");
    EXPECT_NE(std::string(e.what()).find(dir / "folder"), std::string::npos) << e.what();
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

} // namespace
} // namespace quillo::filedrop
