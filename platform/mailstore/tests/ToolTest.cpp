#include "RunTool.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <fstream>

using quillo::mailstore::testing::Fixture;
using quillo::mailstore::testing::RunMailstore;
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
    std::ofstream(settingsFile()) << "ServerMajorVersion=9\n";
    const ToolResult again = RunMailstore("init");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(settingsText(), "ServerMajorVersion=9\n");
    EXPECT_EQ(RunMailstore("bogus").status, 2);
}

TEST_F(Tool, DeliverIsAllOrNothingAndListShowsEachEntryOnOneLine) {
    ASSERT_EQ(RunMailstore("init").status, 0);
    ASSERT_EQ(RunMailstore("mkarchive Eingang/Erledigt").status, 0);
    EXPECT_EQ(RunMailstore("ls").output, "Eingang\nEingang/Erledigt\n");

    const ToolResult missingArchive = RunMailstore("deliver Ausgang " + Fixture("plain.eml").string());
    EXPECT_EQ(missingArchive.status, 1);
    EXPECT_NE(missingArchive.output.find("no archive 'Ausgang'"), std::string::npos) << missingArchive.output;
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
    EXPECT_EQ(RunMailstore("ls Eingang").output,
              "2\tRechnungen\tRechnung.pdf; liste.txt; Anhang 3.bin\n7\tNotiz: Rueckruf erbeten\t\n");
}
