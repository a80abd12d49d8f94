// A mailed library never reaches the folder code is loaded from, however the target names it.
#include "AttachmentExport.h"
#include "ForeignFolders.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

using testing::FilesIn;
using testing::ForeignFolder;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kFailed = "-Beim Auslagern der Anhänge traten Fehler auf";

// Every file in the folder and the folders inside it.
size_t filesBelow(const fs::path& folder) {
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    return files;
}

class CodeFolderTarget : public ::testing::Test {
protected:
    CodeFolderTarget() { fs::create_directories(code); }

    // One mail with the attachment EVIL.dll into target, by a plug-in loaded from codeFolder.
    std::string mailEvilTo(const std::string& target, const std::string& codeFolder) {
        WriteFile(store / "mail.$01", "MZ evil");
        AttachmentExport exporter;
        exporter.setCodeFolder(codeFolder);
        exporter.setAttachments({"", store / "mail.$01"}, {"", "EVIL.dll"});
        return exporter.processMail(target);
    }

    TempDir dir;
    TempDir store;
    const fs::path code = dir.path() / "david/ambervaleApps/Quillo/Code";
};

// A place that names the code folder: the target to give, the code folder the plug-in was loaded
// from, and why the case cannot run here (empty: it can).
struct Place {
    std::string target;
    std::string codeFolder;
    std::string skipped;
};

TEST_F(CodeFolderTarget, NoSpellingOfTheCodeFolderTakesAnExport) {
    std::unique_ptr<ForeignFolder> exfat;
    std::string bound;
    const struct {
        const char* what;
        std::function<Place()> place;
    } cases[] = {
        {"the code folder itself",
         [&] {
             return Place{code.string(), code.string(), ""};
         }},
        {"a link to it",
         [&] {
             fs::create_directory_symlink(code, dir.path() / "link");
             return Place{dir / "link", code.string(), ""};
         }},
        {"a path through a link above it",
         [&] {
             fs::create_directory_symlink(code.parent_path().parent_path(), dir.path() / "apps");
             return Place{dir / "apps/Quillo/Code", code.string(), ""};
         }},
        {"a bind mount of it",
         [&]() -> Place {
             if (::geteuid() != 0)
                 return {"", "", "bind mounts need root (as in CI)"};
             fs::create_directory(dir.path() / "bind");
             if (::mount(code.c_str(), (dir.path() / "bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
                 return {"", "", std::string("mount --bind failed: ") + std::strerror(errno)};
             bound = dir / "bind";
             return {bound, code.string(), ""};
         }},
        {"a folder inside its bind mount",
         [&]() -> Place {
             if (bound.empty())
                 return {"", "", "no bind mount"};
             fs::create_directory(code / "Unterordner");
             return {bound + "/Unterordner", code.string(), ""};
         }},
        {"its spelling in other letters on exFAT",
         [&]() -> Place {
             exfat = std::make_unique<ForeignFolder>("exfat");
             if (!exfat->notInstalled().empty())
                 return {"", "", "exFAT: " + exfat->notInstalled()};
             if (!exfat->failure().empty())
                 return {"", "", "FAILED " + exfat->failure()};
             fs::create_directory(exfat->target() / "Code");
             return {(exfat->target() / "CODE").string(), (exfat->target() / "Code").string(), ""};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Place place = c.place();
        if (place.skipped.starts_with("FAILED "))
            ADD_FAILURE() << place.skipped;
        if (!place.skipped.empty()) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << place.skipped << "\n";
            continue;
        }
        EXPECT_TRUE(mailEvilTo(place.target, place.codeFolder)
                        .starts_with(kFailed + "\r\nZielverzeichnis " + place.target));
        EXPECT_EQ(filesBelow(place.codeFolder), 0u) << "a mailed library in the code folder";
    }
    if (!bound.empty())
        ::umount2(bound.c_str(), MNT_DETACH);
}

// A second user of a shared folder swaps the target with a link to the code folder, again and
// again, while mails are exported: each goes into the real folder or is refused, never to the code.
TEST_F(CodeFolderTarget, ALinkSwappedInDuringAPassLeadsNowhere) {
    const fs::path shared = dir.path() / "shared";
    fs::create_directories(shared / "in");
    fs::create_directory_symlink(code, shared / "swap");
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (;;)
            ::renameat2(AT_FDCWD, (shared / "in").c_str(), AT_FDCWD, (shared / "swap").c_str(),
                        RENAME_EXCHANGE);
    }
    int exported = 0, refused = 0;
    for (int mail = 0; mail < 300; ++mail) {
        const std::string result = mailEvilTo((shared / "in").string(), code.string());
        (result.starts_with("+1 ") ? exported : refused)++;
        EXPECT_TRUE(result.starts_with("+1 ") || result.find("symbolischen Link") != std::string::npos)
            << result;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);

    EXPECT_EQ(filesBelow(code), 0u) << "a mailed library in the code folder";
    const fs::path real = fs::is_symlink(shared / "in") ? shared / "swap" : shared / "in";
    EXPECT_EQ(FilesIn(real).size(), static_cast<size_t>(exported)) << refused << " refused";
}

} // namespace
} // namespace quillo::filedrop
