// Exports into folders on the file systems people really export to, each mounted through FUSE.
#include "AttachmentExport.h"
#include "FiledropError.h"
#include "ForeignFolders.h"
#include "TemporaryName.h"
#include "WholeExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

using testing::FilesIn;
using testing::ForeignFolder;
using testing::kForeignKinds;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// One case per file system: skipped where its tools are missing, failed where they are installed
// but the mount does not come up.
class ForeignFolderExport : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        mount = std::make_unique<ForeignFolder>(GetParam());
        if (!mount->notInstalled().empty())
            GTEST_SKIP() << GetParam() << " not tested: " << mount->notInstalled();
        ASSERT_TRUE(mount->failure().empty()) << mount->failure();
    }
    void TearDown() override { mount.reset(); }

    // Hands one mail with these (own name, bytes) attachments to a fresh plug-in instance.
    std::string exportMail(const fs::path& target,
                           const std::vector<std::pair<std::string, std::string>>& parts) {
        std::vector<std::string> davidNames{""}, realNames{""};
        for (size_t i = 0; i < parts.size(); ++i) {
            davidNames.push_back(store / ("mail.$0" + std::to_string(i + 1)));
            WriteFile(davidNames.back(), parts[i].second);
            realNames.push_back(parts[i].first);
        }
        AttachmentExport exporter;
        exporter.setAttachments(davidNames, realNames);
        return exporter.processMail(target.string());
    }

    std::unique_ptr<ForeignFolder> mount;
    TempDir store;
};

struct Case {
    const char* what;
    std::map<std::string, std::string> before;                    // files already in the folder
    std::vector<std::pair<std::string, std::string>> attachments; // own name, bytes
    // Each expected file may have one of several names, as the file system decides.
    std::vector<std::pair<std::vector<std::string>, std::string>> exported;
};

const std::string kLong = std::string(296, 'x') + ".pdf";

const std::vector<Case> kCases = {
    {"plain names",
     {},
     {{"Rechnung.pdf", "A"}, {"Rechnung.pdf", "B"}},
     {{{"Rechnung.pdf"}, "A"}, {{"Rechnung 001.pdf"}, "B"}}},
    {"a name clashing only in case",
     {{"RECHNUNG.PDF", "old"}},
     {{"Rechnung.pdf", "new"}},
     {{{"Rechnung.pdf", "Rechnung 001.pdf"}, "new"}}},
    {"a question mark", {}, {{"Frage?.pdf", "Q"}}, {{{"Frage?.pdf", "Frage_.pdf"}, "Q"}}},
    {"a device name", {}, {{"CON.pdf", "C"}}, {{{"CON.pdf", "CON_.pdf"}, "C"}}},
    {"a trailing dot", {}, {{"Ende.", "E"}}, {{{"Ende.", "Ende_"}, "E"}}},
    {"a 300-byte name", {}, {{kLong, "L"}}, {{{std::string(236, 'x') + ".pdf"}, "L"}}},
    {"our temporary prefix twice",
     {},
     {{".quillo-export-x", "1"}, {".quillo-export-x", "2"}},
     {{{"_quillo-export-x"}, "1"}, {{"_quillo-export-x 001"}, "2"}}}, // shown, not hidden
};

// Every name of the table arrives once with its bytes; then a leftover of a killed export goes
// and a failed export leaves nothing behind. One test per file system, so that each is mounted once.
TEST_P(ForeignFolderExport, NamesArriveOnceAndFailuresLeaveNothing) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const bool asksForQuestionMarks =
            std::any_of(c.attachments.begin(), c.attachments.end(),
                        [](const auto& a) { return a.first.find('?') != std::string::npos; });
        if (asksForQuestionMarks && !mount->keepsQuestionMarks())
            continue;
        const fs::path target = mount->target() / c.what;
        fs::create_directory(target);
        for (const auto& [name, bytes] : c.before)
            WriteFile((target / name).string(), bytes);

        EXPECT_EQ(exportMail(target, c.attachments),
                  "+" + std::to_string(c.attachments.size()) + " Attachments erfolgreich ausgelagert");

        std::map<std::string, std::string> files = FilesIn(target);
        for (const auto& [name, bytes] : c.before) {
            EXPECT_EQ(files[name], bytes) << "an existing file was changed";
            files.erase(name);
        }
        for (const auto& [names, bytes] : c.exported) {
            const auto found = std::find_if(names.begin(), names.end(),
                                            [&](const std::string& n) { return files.count(n) > 0; });
            ASSERT_NE(found, names.end()) << "missing: " << names.front();
            EXPECT_EQ(files[*found], bytes) << *found;
            files.erase(*found);
        }
        for (const auto& [name, bytes] : files)
            ADD_FAILURE() << "unexpected file " << name;
    }

    const fs::path target = mount->target() / "failures";
    fs::create_directory(target);
    WriteFile((target / NewTemporaryName()).string(), "half of a killed export");
    WriteFile(store / "source", std::string(100000, 'z'));

    const CopyBytes halfThenFail = [](int in, int out) {
        char buffer[50000];
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got > 0 && write(out, buffer, static_cast<size_t>(got)) != got)
            return false;
        errno = ENOSPC;
        return false;
    };
    FolderWays ways;
    EXPECT_THROW(ExportFile(store / "source", (target / "Rechnung.pdf").string(), ways, halfThenFail),
                 FiledropError);
    for (const auto& [name, bytes] : FilesIn(target))
        ADD_FAILURE() << "a leftover or a partial file stayed: " << name << " (" << bytes.size() << " bytes)";

    ExportFile(store / "source", (target / "Rechnung.pdf").string(), ways);
    EXPECT_EQ(ReadFile((target / "Rechnung.pdf").string()), std::string(100000, 'z'));
    EXPECT_EQ(FilesIn(target).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ForeignFolderExport, ::testing::ValuesIn(kForeignKinds),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace quillo::filedrop
