/*
 * Pins how plugins are numbered and looked up: append hands out numbers from 1 upward, a number
 * outside the filled range reads as a blank entry, and a name search ignores case and gives 0 when
 * nothing matches.
 */
#include "quillo/PluginTable.h"

#include <gtest/gtest.h>

using quillo::plugins::PluginEntry;
using quillo::plugins::PluginTable;

namespace {

TEST(PluginTable, EntryZeroStaysEmptyAndNumbersFollowAppendOrder) {
    PluginTable table;
    EXPECT_EQ(table.PluginCount(), 0);
    for (int i = 1; i <= 25; ++i) // past two growth steps
        EXPECT_EQ(table.append({QString("P%1").arg(i), "1.0-0", {}, 1}), i);
    table.trim();
    EXPECT_EQ(table.PluginCount(), 25);
    EXPECT_EQ(table[17].Name, "P17");
    // 26 is the first number past the 25 appended entries, so it shows that reading beyond the end
    // gives a blank entry too.
    for (int32_t outside : {0, -1, 26}) {
        EXPECT_TRUE(table[outside].Name.isEmpty());
        EXPECT_EQ(table[outside].InterfaceLevel, 0);
        EXPECT_FALSE(table[outside].Instance);
    }
    table.clear();
    EXPECT_EQ(table.PluginCount(), 0);
    EXPECT_TRUE(table[0].Name.isEmpty());
}

TEST(PluginTable, NamesAreFoundWithoutRegardToCaseFirstMatchWinning) {
    PluginTable table;
    table.append({"FILEDROP", "1.0-3", {}, 1});
    table.append({"Probemod", "1.0-0", {}, 2});
    table.append({"filedrop", "9.9-9", {}, 1});
    const struct {
        const char* name;
        // "filedrop" matches entry 3 letter for letter, yet 1 is expected because entry 1 comes
        // first.
        int32_t number;
    } cases[] = {{"FILEDROP", 1}, {"filedrop", 1}, {"FileDrop", 1}, {"PROBEMOD", 2}, {"Probe", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(table.find(c.name), c.number) << c.name;
}

} // namespace
