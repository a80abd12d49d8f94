#include "AttachmentExport.h"
#include "FiledropError.h"
#include "TempDir.h"
#include "WholeExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace quillo::filedrop {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kFailed = "-Beim Auslagern der Anhänge traten Fehler auf";

// A mail's attachments as the archive keeps them: store files "<base>.$01", ... with contents.
struct Mail {
    std::vector<std::string> davidNames{""};
    std::vector<std::string> realNames{""};

    void add(const std::string& storePath, const std::string& ownName) {
        davidNames.push_back(storePath);
        realNames.push_back(ownName);
    }
};

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

class AttachmentExportTest : public ::testing::Test {
protected:
    std::string storeFile(const std::string& hex, const std::string& content) {
        const std::string path = store / ("mail.$" + hex);
        WriteFile(path, content);
        return path;
    }
    std::string hand(const Mail& mail) {
        exporter.setAttachments(mail.davidNames, mail.realNames);
        return exporter.processMail(target.path().string());
    }

    TempDir store;
    TempDir target;
    AttachmentExport exporter;
};

TEST_F(AttachmentExportTest, WithoutAttachmentsNothingIsDone) {
    EXPECT_EQ(exporter.processMail(target.path().string()), "-Kein Anhang - Wird nicht bearbeitet");
    EXPECT_EQ(hand(Mail{}), "-Kein Anhang - Wird nicht bearbeitet");
    EXPECT_EQ(hand(Mail{{}, {}}), "-Kein Anhang - Wird nicht bearbeitet");
    EXPECT_TRUE(namesIn(target.path()).empty());
}

TEST_F(AttachmentExportTest, CopiesEveryAttachmentUnderItsOwnName) {
    const std::string large(3 * 1024 * 1024 + 17, 'L'); // larger than one copy chunk
    Mail mail;
    mail.add(storeFile("01", "PDF"), "Rechnung.pdf");
    mail.add(storeFile("02", large), "Daten.bin");
    EXPECT_EQ(hand(mail), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(ReadFile(target / "Rechnung.pdf"), "PDF");
    EXPECT_EQ(ReadFile(target / "Daten.bin"), large);
    EXPECT_EQ(ReadFile(store / "mail.$01"), "PDF") << "the store stays unchanged";
}

TEST_F(AttachmentExportTest, NeverOverwritesOnRepeatedOrEqualNames) {
    Mail mail;
    mail.add(storeFile("01", "first"), "Rechnung.pdf");
    mail.add(storeFile("02", "second"), "Rechnung.pdf");
    EXPECT_EQ(hand(mail), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(hand(mail), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(namesIn(target.path()), (std::set<std::string>{"Rechnung.pdf", "Rechnung 001.pdf",
                                                             "Rechnung 002.pdf", "Rechnung 003.pdf"}));
    EXPECT_EQ(ReadFile(target / "Rechnung.pdf"), "first");
    EXPECT_EQ(ReadFile(target / "Rechnung 001.pdf"), "second");
    EXPECT_EQ(ReadFile(target / "Rechnung 002.pdf"), "first");
    EXPECT_EQ(ReadFile(target / "Rechnung 003.pdf"), "second");
}

TEST_F(AttachmentExportTest, NamesFollowWhatOtherProgramsDoInTheFolderBetweenExports) {
    Mail mail;
    mail.add(storeFile("01", "data"), "Rechnung.pdf");
    const auto exportedAs = [&] {
        const std::set<std::string> before = namesIn(target.path());
        EXPECT_EQ(hand(mail), "+1 Attachments erfolgreich ausgelagert");
        std::set<std::string> added;
        for (const std::string& name : namesIn(target.path()))
            if (!before.contains(name))
                added.insert(name);
        return added.size() == 1 ? *added.begin() : std::string("?");
    };
    const fs::path elsewhere = store / "elsewhere.pdf";
    struct Step {
        const char* title;
        std::function<void()> otherProgram;
        const char* expected;
    };
    const std::vector<Step> steps = {
        {"a free name", [] {}, "Rechnung.pdf"},
        {"taken", [] {}, "Rechnung 001.pdf"},
        {"another program adds a higher number", [&] { WriteFile(target / "Rechnung 050.pdf", "x"); },
         "Rechnung 051.pdf"},
        {"another program moves a wider number in",
         [&] {
             WriteFile(elsewhere.string(), "x");
             fs::rename(elsewhere, target.path() / "rechnung 00099.PDF");
         },
         "Rechnung 00100.pdf"},
        {"another program takes the numbered files away",
         [&] {
             for (const std::string& name : namesIn(target.path()))
                 if (name != "Rechnung.pdf")
                     fs::remove(target.path() / name);
         },
         "Rechnung 001.pdf"},
        {"the folder is replaced by another one",
         [&] {
             fs::rename(target.path(), target.path().string() + ".old");
             fs::create_directory(target.path());
             WriteFile(target / "Rechnung.pdf", "x");
             WriteFile(target / "Rechnung 7.pdf", "x");
             fs::remove_all(target.path().string() + ".old");
         },
         "Rechnung 008.pdf"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        step.otherProgram();
        EXPECT_EQ(exportedAs(), step.expected);
    }
}

TEST_F(AttachmentExportTest, ReportsEveryProblemInOrderAndKeepsWhatWasCopied) {
    const std::string missing = store / "mail.$01";
    Mail mail;
    mail.add(missing, "Fehlt.pdf");
    mail.add(storeFile("02", "ok"), "Da.pdf");
    EXPECT_EQ(hand(mail), kFailed + "\r\nDer Anhang " + missing + " wurde nicht gefunden");
    EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"Da.pdf"});

    const std::string gone = target / "weg";
    exporter.setAttachments(mail.davidNames, mail.realNames);
    EXPECT_EQ(exporter.processMail(gone), kFailed + "\r\nDer Anhang " + missing + " wurde nicht gefunden" +
                                              "\r\nZielverzeichnis " + gone + " existiert nicht (mehr)!");
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(AttachmentExportTest, AMissingTargetStopsBeforeAnyCopy) {
    Mail mail;
    mail.add(storeFile("01", "a"), "a.pdf");
    mail.add(storeFile("02", "b"), "b.pdf");
    exporter.setAttachments(mail.davidNames, mail.realNames);
    const std::string file = target / "eine Datei";
    WriteFile(file, "not a folder");
    EXPECT_EQ(exporter.processMail(file),
              kFailed + "\r\nZielverzeichnis " + file + " existiert nicht (mehr)!");
    EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"eine Datei"});
}

TEST_F(AttachmentExportTest, AttachmentNamesNeverLeaveTheTargetDirectory) {
    struct NameCase {
        std::string own;
        const char* landsAs;
    };
    const std::vector<NameCase> cases = {
        {"C:\\Users\\kunde\\Rechnung.pdf", "Rechnung.pdf"},
        {"../../etc/passwd", "passwd"},
        {"docs:readme.txt", "readme.txt"},
        {"", "Anhang"},
        {".", "Anhang"},
        {"..", "Anhang"},
        {"ordner/", "Anhang"},
        {"a\001b\tc.txt", "a_b_c.txt"},
        {"Zeile\r\n.txt", "Zeile__.txt"},
        {std::string("a\0b.txt", 7), "a_b.txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.own);
        const TempDir out;
        Mail mail;
        mail.add(storeFile("01", "data"), c.own);
        exporter.setAttachments(mail.davidNames, mail.realNames);
        EXPECT_EQ(exporter.processMail(out.path().string()), "+1 Attachments erfolgreich ausgelagert");
        EXPECT_EQ(namesIn(out.path()), std::set<std::string>{c.landsAs});
        EXPECT_EQ(ReadFile(out / c.landsAs), "data");
    }
}

TEST_F(AttachmentExportTest, AnOverlongNameIsShortenedKeepingItsExtension) {
    std::string own;
    for (int i = 0; i < 150; ++i)
        own += "ä"; // 300 bytes
    own += ".pdf";
    Mail mail;
    mail.add(storeFile("01", "data"), own);
    EXPECT_EQ(hand(mail), "+1 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(hand(mail), "+1 Attachments erfolgreich ausgelagert");
    const std::set<std::string> names = namesIn(target.path());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
        EXPECT_TRUE(name.ends_with(".pdf")) << name;
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(own.starts_with(name.substr(0, 200))) << "cut inside a character: " << name;
    }
}

TEST_F(AttachmentExportTest, AShorterSecondListIsAnIndexErrorAndForgetsTheMailBefore) {
    Mail before;
    before.add(storeFile("01", "old"), "Alt.pdf");
    exporter.setAttachments(before.davidNames, before.realNames);
    try {
        exporter.setAttachments({"", "a", "b"}, {"", "a"});
        ADD_FAILURE() << "no error";
    } catch (const FiledropError& e) {
        EXPECT_EQ(e.number(), FiledropError::SubscriptOutOfRange);
    }
    EXPECT_EQ(exporter.processMail(target.path().string()), "-Kein Anhang - Wird nicht bearbeitet");
    EXPECT_TRUE(namesIn(target.path()).empty());
}

TEST_F(AttachmentExportTest, WildcardCharactersAreOrdinaryInNamesAndFolders) {
    const TempDir out;
    const std::string folder = out / "Belege? *neu*";
    fs::create_directory(folder);
    Mail mail;
    mail.add(storeFile("01", "first"), "Can you read a file such as this?");
    mail.add(storeFile("02", "second"), "Can you read a file such as this?");
    exporter.setAttachments(mail.davidNames, mail.realNames);
    EXPECT_EQ(exporter.processMail(folder), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(ReadFile(folder + "/Can you read a file such as this?"), "first");
    EXPECT_EQ(ReadFile(folder + "/Can you read a file such as this? 001"), "second");
}

// A share mounted with Windows rules refuses these characters in names with EINVAL.
void CopyAsOnAWindowsShare(const std::string& source, const Destination& destination) {
    if (destination.name.find_first_of("<>\"|?*") != std::string::npos)
        throw FiledropError(FiledropError::PathAccess, "refused: " + destination.path, EINVAL);
    ExportFile(source, destination.path);
}

TEST_F(AttachmentExportTest, NamesAShareRefusesAreExportedWithUnderscores) {
    AttachmentExport onShare(CopyAsOnAWindowsShare);
    testing::WriteFile(target / "Frage_ _a_b_.txt", "earlier");
    Mail mail;
    mail.add(storeFile("01", "data"), "Frage? <a|b>.txt");
    onShare.setAttachments(mail.davidNames, mail.realNames);
    EXPECT_EQ(onShare.processMail(target.path().string()), "+1 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(namesIn(target.path()), (std::set<std::string>{"Frage_ _a_b_.txt", "Frage_ _a_b_ 001.txt"}));
    EXPECT_EQ(ReadFile(target / "Frage_ _a_b_ 001.txt"), "data");
}

// A folder that ignores case, as FAT and Windows shares do: "exists" for a name no listing shows.
void CopyAsInACaselessFolder(const std::string& source, const Destination& destination) {
    const fs::path wanted(destination.path);
    for (const auto& e : fs::directory_iterator(wanted.parent_path())) {
        std::string a = e.path().filename().string(), b = wanted.filename().string();
        std::transform(a.begin(), a.end(), a.begin(), ::tolower);
        std::transform(b.begin(), b.end(), b.begin(), ::tolower);
        if (a == b)
            throw FiledropError::fromErrno(EEXIST, "exists: " + destination.path);
    }
    ExportFile(source, destination.path);
}

TEST_F(AttachmentExportTest, ANameTheFolderFindsTakenGetsTheNextNumber) {
    AttachmentExport caseless(CopyAsInACaselessFolder);
    WriteFile(target / "RECHNUNG.PDF", "old");
    WriteFile(target / "rechnung 001.pdf", "older");
    Mail mail;
    mail.add(storeFile("01", "new"), "Rechnung.pdf");
    mail.add(storeFile("02", "newer"), "Rechnung.pdf");
    caseless.setAttachments(mail.davidNames, mail.realNames);
    EXPECT_EQ(caseless.processMail(target.path().string()), "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(namesIn(target.path()), (std::set<std::string>{"RECHNUNG.PDF", "rechnung 001.pdf",
                                                             "Rechnung 002.pdf", "Rechnung 003.pdf"}));
    EXPECT_EQ(ReadFile(target / "RECHNUNG.PDF"), "old");
    EXPECT_EQ(ReadFile(target / "Rechnung 002.pdf"), "new");
    EXPECT_EQ(ReadFile(target / "Rechnung 003.pdf"), "newer");
}

TEST_F(AttachmentExportTest, OtherCopyFailuresStillFailTheCall) {
    AttachmentExport refusing([](const std::string&, const Destination& destination) {
        throw FiledropError(FiledropError::PathAccess, "refused: " + destination.path, EINVAL);
    });
    Mail mail;
    mail.add(storeFile("01", "data"), "Rechnung.pdf");
    refusing.setAttachments(mail.davidNames, mail.realNames);
    EXPECT_THROW(refusing.processMail(target.path().string()), FiledropError);
}

} // namespace
} // namespace quillo::filedrop
