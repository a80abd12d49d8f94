// A disk that fails a sync or a write during an export or the record's append: the mail is reported
// failed, no file is left under any name, the record holds whole lines only, and the next hand-over
// exports every attachment once.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

using testing::FilesIn;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kMail = "0123456789abcdef0123456789abcdef maildir:1";

// The status is the exit code, or -1 when the process did not exit by itself, for example after a
// signal.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The hand-over in a process of its own, with `failure` (QUILLO_FAIL_IO) when it is not empty.
Outcome HandOver(const std::vector<std::string>& arguments, const std::string& failure,
                 const fs::path& scratch) {
    const fs::path out = scratch / "out", err = scratch / "err";
    const pid_t child = fork();
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit ends the child without running the exit handlers or flushing the buffers it
        // inherited from the test process. 126 and 127 stay apart from the 0 and 1 the test
        // expects of the program.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        // The variables are set after the fork, so they reach this one program only; the test
        // process and the later hand-over without a failure never see them.
        if (!failure.empty()) {
            setenv("LD_PRELOAD", QUILLO_FAILING_IO, 1);
            setenv("QUILLO_FAIL_IO", failure.c_str(), 1);
            // Under the sanitizers the shim comes first, before their runtime.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Options already set are kept and this one is appended: "detect_leaks=0" becomes
            // "detect_leaks=0:verify_asan_link_order=0".
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
        // execv wants an array of mutable char pointers that ends in a null pointer. The pointers
        // borrow from `arguments`, which outlives the call. No shell is involved, so the space in
        // kMail does not split it.
        std::vector<char*> argv{const_cast<char*>(QUILLO_FILEDROP_HANDOVER)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails, since on success it does not return.
        _exit(127);
    }
    Outcome run;
    int status = 0;
    // The output files are complete only once the child has ended, so the wait comes before they
    // are read.
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out.string());
    run.err = ReadFile(err.string());
    return run;
}

TEST(FailingDisk, AFailedSyncOrWriteFailsTheMailAndLeavesNothingHalfDone) {
    // The attachment files on a tmpfs, the target on another file system: each export is synced.
    char pattern[] = "/dev/shm/filedrop-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a writable
    // array and serves as the path afterwards.
    if (!mkdtemp(pattern))
        GTEST_SKIP() << "no tmpfs at /dev/shm for the attachment files";
    const fs::path attachments = pattern;
    WriteFile((attachments / "a.$01").string(), "invoice");
    WriteFile((attachments / "a.$02").string(), "delivery note");
    TempDir work;
    const std::string target = work / "ziel";
    const std::string records = work / "exports";
    // `failure` names the call to fail and a part of the path it applies to; `said` is a text that
    // the program's error output must then contain.
    struct Case {
        const char* what;
        std::string failure;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"the export's fdatasync", "fdatasync:" + target + "/", "Sichern auf den Datenträger"},
        {"one write of the export", "write:" + target + "/", "Schreiben"},
        {"a write that claims more than it wrote", "lying-write:" + target + "/", "Bytes"},
        {"the record's append", "write:.journal", "Exportjournal"},
        {"the record's fdatasync", "fdatasync:.journal", "Exportjournal"},
    };
    // The record folder, the target folder and the mail come first, then a pair for each
    // attachment: the file that holds its bytes and the name it is exported under.
    const std::vector<std::string> arguments{records,
                                             target,
                                             kMail,
                                             (attachments / "a.$01").string(),
                                             "Rechnung.pdf",
                                             (attachments / "a.$02").string(),
                                             "Lieferschein.pdf"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(target);
        // Every case hands over the same mail, so a record left by the case before would make it
        // count as exported already.
        fs::remove_all(records);
        // Only the target is made again. The record folder is left to the hand-over, and the loop
        // over it below throws if it does not exist.
        fs::create_directories(target);

        const Outcome failed = HandOver(arguments, c.failure, work.path());
        // Exactly 1 is wanted, as -1, 126 or 127 would mean that the program crashed or never
        // started.
        EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
        EXPECT_NE(failed.err.find(c.said), std::string::npos) << failed.err;
        EXPECT_TRUE(FilesIn(target).empty()) << "no file under any name, hidden or not";
        for (const auto& entry : fs::directory_iterator(records)) {
            const std::string record = ReadFile(entry.path().string());
            EXPECT_TRUE(record.empty() || record.back() == '\n') << "a line half written: " << record;
        }

        // The records and the target stay as the failed run left them, so this run shows that they
        // do not block or double an export.
        const Outcome again = HandOver(arguments, "", work.path());
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "+2 Attachments erfolgreich ausgelagert\n");
        EXPECT_EQ(FilesIn(target), (std::map<std::string, std::string>{
                                       {"Rechnung.pdf", "invoice"}, {"Lieferschein.pdf", "delivery note"}}));
    }
    fs::remove_all(attachments);
}

} // namespace
} // namespace quillo::filedrop
