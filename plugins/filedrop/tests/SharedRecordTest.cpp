// The export record is per store, shared by every scanner of the user, and used only when nobody
// else could have changed it.
#include "AttachmentExport.h"
#include "FiledropError.h"
#include "RecordPlace.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

using testing::FilesIn;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// The scope that opens a mail's identity, followed by a blank. It also names the store's journal
// file, so two scopes mean two journals in one folder.
const std::string kStoreA = "0123456789abcdef0123456789abcdef";
const std::string kStoreB = "fedcba9876543210fedcba9876543210";
// The result text for two exported attachments. It is the same when a mail was exported before, so
// the tests count files to tell a new export from a repeated one.
constexpr const char* kExported = "+2 Attachments erfolgreich ausgelagert";

// Every test gets its own store, target and state folder, so no record survives from one test to
// the next.
class SharedRecord : public ::testing::Test {
protected:
    // The records folder is only named here, not created: the first export has to make it, and one
    // test checks the permissions it gets.
    void SetUp() override {
        WriteFile(store / "a.$01", "invoice");
        WriteFile(store / "a.$02", "delivery note");
        records = state.path() / "quillo" / "exports";
    }
    // A plug-in instance of its own: a scanner starting, or a second one beside it.
    std::string handOver(const std::string& mail) {
        AttachmentExport exporter;
        exporter.setRecordFolder(records.string());
        // Both lists carry an empty entry at index 0 that is not exported; the two real
        // attachments follow it.
        exporter.setAttachments({"", store / "a.$01", store / "a.$02"},
                                {"", "Rechnung.pdf", "Lieferschein.pdf"});
        return exporter.processMail(target.path().string(), mail);
    }
    // Runs `work` in a child process; its exit status is 0 when `work` returned true.
    static pid_t inChild(const std::function<bool()>& work) {
        // The child starts with a copy of the fixture, but its failed expectations would not reach
        // the parent's test run. Only the exit status carries the outcome back.
        const pid_t pid = fork();
        if (pid == 0) {
            bool good = false;
            try {
                good = work();
            } catch (const std::exception& e) {
                fprintf(stderr, "child: %s\n", e.what());
            }
            // Ends the child on the spot. Returning into the test would run the TempDir
            // destructors and delete folders the parent still uses.
            _exit(good ? 0 : 1);
        }
        return pid;
    }
    static int exitStatus(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gives -1, so a crash is not mistaken for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir store, target, state;
    fs::path records;
};

TEST_F(SharedRecord, TwoStoresNamingAMailAlikeEachExportIt) {
    // Two IMAP accounts whose INBOX has the same UIDVALIDITY: only the store's scope tells them apart.
    EXPECT_EQ(handOver(kStoreA + " imap:INBOX;7:2"), kExported);
    // With a record that ignored the scope, this mail would count as done: the text would be the
    // same, but two files would lie in the target instead of four.
    EXPECT_EQ(handOver(kStoreB + " imap:INBOX;7:2"), kExported);
    EXPECT_EQ(FilesIn(target.path()).size(), 4u);
    EXPECT_TRUE(fs::is_regular_file(records / (kStoreA + ".journal")));
    EXPECT_TRUE(fs::is_regular_file(records / (kStoreB + ".journal")));
    // Only the owner may enter the folder (0700), whatever the umask of the process.
    EXPECT_EQ(fs::status(records).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SharedRecord, ScannersAtOnceShareTheRecordAndSeeWhatTheOthersAppended) {
    constexpr int kScanners = 4, kMails = 10;
    // The lambda below takes `s` by reference, yet each child keeps its own value, because fork
    // copies the memory before the loop moves on.
    std::vector<pid_t> scanners;
    for (int s = 0; s < kScanners; ++s)
        scanners.push_back(inChild([&] {
            for (int m = 0; m < kMails; ++m)
                if (handOver(kStoreA + " maildir:" + std::to_string(s) + "-" + std::to_string(m)) !=
                    kExported)
                    return false;
            return true;
        }));
    // All children are waited for before the files are counted: 4 scanners, 10 mails and 2
    // attachments make 80.
    for (const pid_t pid : scanners)
        EXPECT_EQ(exitStatus(pid), 0) << "no mail fails because another scanner uses the record";
    ASSERT_EQ(FilesIn(target.path()).size(), 2u * kScanners * kMails);
    // Every record of every scanner is there: handed over again, nothing is exported twice.
    for (int s = 0; s < kScanners; ++s)
        for (int m = 0; m < kMails; ++m)
            EXPECT_EQ(handOver(kStoreA + " maildir:" + std::to_string(s) + "-" + std::to_string(m)),
                      kExported);
    EXPECT_EQ(FilesIn(target.path()).size(), 2u * kScanners * kMails);

    // A scanner that has the record open sees what another appended since.
    int ready[2], go[2];
    // Two pipes fix the order: the child reports on `ready` that it has used the record, and waits
    // on `go` until the parent has exported the late mail.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t early = inChild([&] {
        AttachmentExport exporter;
        exporter.setRecordFolder(records.string());
        exporter.setAttachments({"", store / "a.$01", store / "a.$02"},
                                {"", "Rechnung.pdf", "Lieferschein.pdf"});
        if (exporter.processMail(target.path().string(), kStoreA + " maildir:early") != kExported)
            return false;
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
            return false;
        // Counted after the go signal, so the parent's two late files are already in. If the
        // child's open exporter missed the parent's entry, it would add two more.
        const std::size_t before = FilesIn(target.path()).size();
        return exporter.processMail(target.path().string(), kStoreA + " maildir:late") == kExported &&
               FilesIn(target.path()).size() == before;
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(handOver(kStoreA + " maildir:late"), kExported);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    EXPECT_EQ(exitStatus(early), 0) << "the late mail was exported twice";
    // The 80 files from before, two of the early mail and two of the late one, which both
    // processes handed over.
    EXPECT_EQ(FilesIn(target.path()).size(), 2u * kScanners * kMails + 4u);
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
}

TEST_F(SharedRecord, ARecordSomeoneElseCouldChangeIsRefused) {
    const std::string mail = kStoreA + " maildir:1";
    // The journal's path is worked out before the file exists; the cases below spoil either this
    // file or its folder.
    const fs::path file = RecordFileFor(records.string(), mail);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* said;
        bool needsRoot;
    };
    // Each `spoil` runs only after the journal has been written anew, and changes one thing, so
    // the refusal can be traced to it.
    const std::vector<Case> cases = {
        {"writable by others", [&] { fs::permissions(file, fs::perms(0666)); },
         "darf von anderen geändert werden", false},
        {"its folder writable by others", [&] { fs::permissions(records, fs::perms(0777)); },
         "darf von anderen geändert werden", false},
        {"owned by someone else", [&] { ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0); },
         "gehört einem anderen Benutzer", true},
        {"its folder owned by someone else", [&] { ASSERT_EQ(chown(records.c_str(), 65534, 65534), 0); },
         "gehört einem anderen Benutzer", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a file to another user takes root. The case is passed over with a printed line,
        // not GTEST_SKIP, which would leave the whole test.
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "not tested without root: a record " << c.what << "\n";
            continue;
        }
        // Starts each case from nothing. The mail of the other store then creates the folder and
        // leaves two files in the target, without touching the journal under test.
        fs::remove_all(records);
        fs::remove_all(target.path());
        fs::create_directory(target.path());
        ASSERT_EQ(handOver(kStoreB + " maildir:made"), kExported) << "makes the folder";
        WriteFile(file.string(), "I\t" + std::to_string(time(nullptr)) + "\t1\t7\t" + mail +
                                     "\t/forged\nD\t" + std::to_string(time(nullptr)) + "\t1\t0\t" + mail +
                                     "\t/forged\n");
        // Sets a mode that would be accepted, so that the umask of the test run cannot be what
        // causes the refusal.
        fs::permissions(file, fs::perms(0600));
        c.spoil();
        try {
            handOver(mail);
            ADD_FAILURE() << "a forged record was used";
        } catch (const FiledropError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            // The message names the journal file even where only its folder was spoiled.
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(FilesIn(target.path()).size(), 2u) << "nothing exported for the refused mail";
    }
}

TEST_F(SharedRecord, WithoutAHomeTheRecordIsRefusedNotPutIntoASharedFolder) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // The variables belong to the whole process and later tests may need them. An empty optional
    // marks one that was not set, as distinct from one set to an empty text.
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        unsetenv(name);
    }
    // No record folder is set here, so the exporter has to find the place from the environment.
    AttachmentExport exporter;
    exporter.setAttachments({"", store / "a.$01", store / "a.$02"}, {"", "Rechnung.pdf", "Lieferschein.pdf"});
    try {
        exporter.processMail(target.path().string(), kStoreA + " maildir:1");
        ADD_FAILURE() << "exported without a private record";
    } catch (const FiledropError& e) {
        EXPECT_NE(std::string(e.what()).find("weder XDG_STATE_HOME noch HOME"), std::string::npos)
            << e.what();
    }
    // Restored before the last check; a variable that was not set stays unset.
    for (const Saved& s : saved)
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
    EXPECT_TRUE(FilesIn(target.path()).empty());
}

} // namespace
} // namespace quillo::filedrop
