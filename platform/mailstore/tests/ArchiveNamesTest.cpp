/*
 * Checks the mapping between archive names and Maildir folder names in both directions, then the
 * inputs each direction must turn down: a bad name throws, a foreign folder gives no archive.
 */
#include "ArchiveNames.h"
#include "StoreError.h"

#include <gtest/gtest.h>

using namespace quillo::mailstore;

TEST(ArchiveNames, DisplayNamesMapToMaildirFoldersAndBack) {
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"Eingang", ".Eingang"},
        {"Eingang/Erledigt", ".Eingang.Erledigt"},
        {"Rechnungen 2026.12", ".Rechnungen 2026%2E12"},
        {"..", ".%2E%2E"},
        {"50% Rabatt", ".50%25 Rabatt"},
        {"Büro/Ärger", ".Büro.Ärger"},
        {"a\\b", ".a%5Cb"},
        {"tab\there", ".tab%09here"},
        {"&AOQ-", ".&AOQ-"},
    };
    // The slash becomes the dot between levels, so a dot in a name has to be escaped: otherwise
    // "2026.12" would come back as "2026/12".
    for (const auto& c : cases) {
        EXPECT_EQ(FolderForArchive(c.name), c.folder) << c.name;
        EXPECT_EQ(ArchiveForFolder(c.folder), std::optional<std::string>(c.name)) << c.folder;
    }
}

TEST(ArchiveNames, NamesThatCouldEscapeOrVanishAreRefused) {
    for (const std::string& name :
         std::vector<std::string>{"", "/etc", "a//b", "a/", std::string(300, 'x'), "bad\xff"})
        EXPECT_THROW(FolderForArchive(name), StoreError) << name;
}

TEST(ArchiveNames, FoldersNotWrittenByTheStoreAreNoArchives) {
    // With the leading dot this is 256 characters long.
    const std::string tooLong = "." + std::string(255, 'x');
    for (const std::string& folder :
         std::vector<std::string>{"cur", ".", "..", ".a..b", ".a.", ".%2e", ".%41", ".a%2", ".a%", tooLong})
        EXPECT_EQ(ArchiveForFolder(folder), std::nullopt) << folder;
}
