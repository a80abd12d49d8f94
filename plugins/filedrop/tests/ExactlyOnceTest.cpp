// A mail handed over again after an interruption exports what is missing and nothing twice.
#include "AttachmentExport.h"
#include "ExportJournal.h"
#include "FiledropError.h"
#include "RecordPlace.h"
#include "TempDir.h"
#include "WholeExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace quillo::filedrop {
namespace {

using testing::FilesIn;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

class ExactlyOnce : public ::testing::Test {
protected:
    // A fresh plug-in instance, as after a restart: only the journal file carries over.
    std::string handOver(const std::string& mail, AttachmentExport::CopyFile copy = {}) {
        AttachmentExport exporter = copy ? AttachmentExport(std::move(copy)) : AttachmentExport();
        exporter.setRecordFolder(state.path().string());
        exporter.setAttachments({"", store / "a.$01", store / "a.$02"},
                                {"", "Rechnung.pdf", "Lieferschein.pdf"});
        return exporter.processMail(target.path().string(), mail);
    }
    void SetUp() override {
        WriteFile(store / "a.$01", "invoice");
        WriteFile(store / "a.$02", "delivery note");
    }

    TempDir store, target, state;
    const std::map<std::string, std::string> kOnce = {{"Rechnung.pdf", "invoice"},
                                                      {"Lieferschein.pdf", "delivery note"}};
};

TEST_F(ExactlyOnce, AMailHandedOverAgainExportsNothingTwice) {
    EXPECT_EQ(handOver("maildir:1.M1P1.host"), "+2 Attachments erfolgreich ausgelagert");
    // The move failed, the scanner was killed, the connection dropped: the same mail comes again.
    EXPECT_EQ(handOver("maildir:1.M1P1.host"), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(FilesIn(target.path()), kOnce);

    // Another program took the files away: they were exported; taking them again would book them twice.
    fs::remove(target / "Rechnung.pdf");
    EXPECT_EQ(handOver("maildir:1.M1P1.host"), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(FilesIn(target.path()).size(), 1u);

    // A different mail with equal bytes is a mail of its own.
    EXPECT_EQ(handOver("maildir:2.M2P2.host"), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(FilesIn(target.path()).size(), 3u);
}

TEST_F(ExactlyOnce, AnInterruptedMailExportsOnlyWhatIsMissing) {
    struct Interruption {
        const char* what;
        AttachmentExport::CopyFile copy;
    };
    const std::vector<Interruption> interruptions = {
        // The second export fails before its file appears.
        {"before the second file",
         [](const std::string& source, const Destination& destination) {
             if (destination.name == "Lieferschein.pdf")
                 throw FiledropError(FiledropError::DiskFull, "full", ENOSPC);
             ExportFile(source, destination.path);
         }},
        // The second file appeared, but its done mark never followed (killed right after the export).
        {"after the second file",
         [](const std::string& source, const Destination& destination) {
             ExportFile(source, destination.path);
             if (destination.name == "Lieferschein.pdf")
                 throw FiledropError(FiledropError::PathAccess, "killed", EIO);
         }},
    };
    for (const Interruption& interruption : interruptions) {
        SCOPED_TRACE(interruption.what);
        fs::remove_all(target.path());
        fs::create_directory(target.path());
        const std::string mail = std::string("imap:INBOX;7:") + interruption.what;
        EXPECT_THROW(handOver(mail, interruption.copy), FiledropError);
        EXPECT_EQ(handOver(mail), "+2 Attachments erfolgreich ausgelagert");
        EXPECT_EQ(FilesIn(target.path()), kOnce);
    }
}

TEST_F(ExactlyOnce, ARecordedNameHoldingOtherBytesIsNoExport) {
    // An intent was recorded, the export never happened, and another program used the name since.
    {
        ExportJournal journal(RecordFileFor(state.path().string(), "maildir:3"));
        journal.intend("maildir:3", 1, target / "Rechnung.pdf", 7, true);
    }
    WriteFile(target / "Rechnung.pdf", "someone else's");
    EXPECT_EQ(handOver("maildir:3"), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(FilesIn(target.path()),
              (std::map<std::string, std::string>{{"Rechnung.pdf", "someone else's"},
                                                  {"Rechnung 001.pdf", "invoice"},
                                                  {"Lieferschein.pdf", "delivery note"}}));
}

TEST_F(ExactlyOnce, ARecordCutShortByACrashIsIgnoredAndTheJournalStaysReadable) {
    EXPECT_EQ(handOver("maildir:4"), "+2 Attachments erfolgreich ausgelagert");
    {
        std::ofstream cut(RecordFileFor(state.path().string(), "maildir:4"), std::ios::app);
        cut << "I\t1\t2\t3\tmaildir:5\t/nowhere"; // no line end: the write was cut
    }
    EXPECT_EQ(handOver("maildir:4"), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(handOver("maildir:5"), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(FilesIn(target.path()).size(), 4u);
}

// The host records each verdict, so a mail whose hand-over ended needs its lines only until that
// record is on the disk: a journal of hundreds of ended mails keeps the newest few, and a mail cut
// short before its end keeps its lines.
TEST_F(ExactlyOnce, EndedMailsAreCompactedAwayAndAMailCutShortStays) {
    const std::string file = RecordFileFor(state.path().string(), "maildir:0");
    {
        ExportJournal journal(file);
        journal.intend("maildir:cut", 1, target / "Rechnung.pdf", 7, true);
    }
    for (int mail = 1; mail <= 300; ++mail)
        EXPECT_EQ(handOver("maildir:" + std::to_string(mail)), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_LT(fs::file_size(file), 48u * 1024) << "at most twice the kept mails, five lines each";
    ExportJournal journal(file);
    EXPECT_TRUE(journal.find("maildir:cut", 1));
    EXPECT_TRUE(journal.find("maildir:300", 2));
    EXPECT_FALSE(journal.find("maildir:1", 1));
    EXPECT_EQ(FilesIn(target.path()).size(), 600u);
}

} // namespace
} // namespace quillo::filedrop
