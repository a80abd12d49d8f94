/*
 * Runs the mailstore tool through a shell and checks exit status, output and what is left on disk
 * for init, mkarchive, deliver and ls on a local store. The fixture points the tool at a store and
 * a hive in the test's own folder by environment variables, which the commands inherit. Nothing
 * exists there at first, so a test that needs a store has to run init before anything else.
 */
#include "RunTool.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using quillo::mailstore::testing::Fixture;
using quillo::mailstore::testing::RunMailstore;
using quillo::mailstore::testing::RunTool;
using quillo::mailstore::testing::ToolFixture;
using quillo::mailstore::testing::ToolResult;
namespace fs = std::filesystem;

namespace {

using Tool = ToolFixture;

} // namespace

TEST_F(Tool, CommandsNeedAStoreAndInitKeepsAnExistingOne) {
    for (const char* command : {"ls", "mkarchive Eingang", "ls Eingang"}) {
        const ToolResult result = RunMailstore(command);
        EXPECT_NE(result.status, 0) << command;
        EXPECT_NE(result.output.find("mailstore init"), std::string::npos) << result.output;
    }
    ASSERT_EQ(RunMailstore("init").status, 0);
    // Replaces the settings with one known line; if the second init wrote them anew, this text
    // would not come back unchanged.
    std::ofstream(settingsFile()) << "ServerMajorVersion=9\n";
    const ToolResult again = RunMailstore("init");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(settingsText(), "ServerMajorVersion=9\n");
    // An unknown command exits with 2, while known commands that fail exit with 1 in the tests
    // below.
    EXPECT_EQ(RunMailstore("bogus").status, 2);
}

// The last step of init, registering the component, fails for a tool without its library beside
// it: whatever init made by then goes again, and what was there before stays.
TEST_F(Tool, AFailedInitLeavesNothingBehind) {
    const fs::path alone = dir.path() / "alone";
    fs::create_directories(alone);
    const fs::path built = fs::path(MAILSTORE_TOOL).parent_path();
    fs::copy_file(built / "mailstore", alone / "mailstore");
    fs::copy_file(built / "libquillo_component.so", alone / "libquillo_component.so");
    const std::string tool = (alone / "mailstore").string();
    const auto entries = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };

    const fs::path fresh = dir.path() / "new" / "store";
    // The assignment in front of the command overrides the fixture's DAVID_ROOT for this one run;
    // QUILLO_HIVE still comes from the fixture.
    const ToolResult failed = RunTool(tool, "DAVID_ROOT=" + fresh.string(), "init");
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("component library"), std::string::npos) << failed.output;
    // Neither new nor new/store existed, so init had to make both and both must go again.
    EXPECT_FALSE(fs::exists(dir.path() / "new")) << "the folders init made stay";

    const fs::path existing = dir.path() / "existing";
    fs::create_directories(existing);
    std::ofstream(existing / "keep.txt") << "not the store's\n";
    EXPECT_EQ(RunTool(tool, "DAVID_ROOT=" + existing.string(), "init").status, 1);
    EXPECT_EQ(entries(existing), std::set<std::string>{"keep.txt"});
    // The fixture's hive would lie in this folder too, so the list also shows that no hive.sqlite3
    // stays behind.
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"alone", "existing"}));
    EXPECT_EQ(entries(alone), (std::set<std::string>{"mailstore", "libquillo_component.so"}));
}

TEST_F(Tool, DeliverIsAllOrNothingAndListShowsEachEntryOnOneLine) {
    ASSERT_EQ(RunMailstore("init").status, 0);
    ASSERT_EQ(RunMailstore("mkarchive Eingang/Erledigt").status, 0);
    EXPECT_EQ(RunMailstore("ls").output, "Eingang\nEingang/Erledigt\n");

    const ToolResult missingArchive = RunMailstore("deliver Ausgang " + Fixture("plain.eml").string());
    EXPECT_EQ(missingArchive.status, 1);
    EXPECT_NE(missingArchive.output.find("no archive 'Ausgang'"), std::string::npos) << missingArchive.output;
    // The first file is good and only the second is missing. The empty list below shows that the
    // good one was not kept either.
    const ToolResult missingFile =
        RunMailstore("deliver Eingang " + Fixture("plain.eml").string() + " /no/such.eml");
    EXPECT_EQ(missingFile.status, 1);
    EXPECT_NE(missingFile.output.find("/no/such.eml"), std::string::npos) << missingFile.output;
    EXPECT_EQ(RunMailstore("ls Eingang").output, "");
    EXPECT_EQ(RunMailstore("deliver --kind x Eingang " + Fixture("note.eml").string()).status, 1);

    const ToolResult delivered = RunMailstore("deliver Eingang " + Fixture("attachments.eml").string());
    EXPECT_EQ(delivered.status, 0);
    EXPECT_EQ(delivered.output, "");
    ASSERT_EQ(RunMailstore("deliver --kind 7 Eingang " + Fixture("note.eml").string()).status, 0);
    // A line holds the kind, the title and the attachment names, separated by tabs. The kind is 2
    // where deliver got no --kind, and a mail without attachments still ends with its tab.
    EXPECT_EQ(RunMailstore("ls Eingang").output,
              "2\tRechnungen\tRechnung.pdf; liste.txt; Anhang 3.bin\n7\tNotiz: Rueckruf erbeten\t\n");
}
