/*
 * Exercises the connection and archive calls against a store directory on disk, which the Tool
 * helper fills and DAVID_ROOT points to. The tests cover version numbers and logon, the two steps
 * of creating a sub-archive, the round trip between folder paths and display names, and names that
 * try to leave the store. Refusals are expected as DavidError.
 */
#include "StoreFixture.h"

#include <quillo/David.h>

#include <fstream>
#include <set>

using namespace quillo::david;
namespace fs = std::filesystem;
using StoreConnection = quillo::david::testing::StoreFixture;

TEST_F(StoreConnection, VersionComesFromTheStoreAndLogonNeedsAStore) {
    DvISEApi api = DvISEApi::Create();
    EXPECT_EQ(api.ServerMajorVersion(), 8);
    EXPECT_EQ(api.ServerMinorVersion(), 0);
    EXPECT_EQ(api.ServerVersionText(), "8.00");
    api.SetPreLogonOption(1);
    EXPECT_EQ(api.Logon().ArchiveRootPath(), root().string());

    // The configuration file in the store's root overrides the version numbers; the checks read
    // them through newly created objects.
    std::ofstream(root() / "quillo-store.conf")
        << "ServerMajorVersion=7\nServerMinorVersion=5\nServerVersionText=7.50\n";
    EXPECT_EQ(DvISEApi::Create().ServerMajorVersion(), 7);
    EXPECT_EQ(DvISEApi::Create().ServerVersionText(), "7.50");

    setenv("DAVID_ROOT", (root() / "empty").c_str(), 1);
    // Creating the object has to succeed even without a store. The first call that needs the store
    // is the one that throws.
    const DvISEApi missing = DvISEApi::Create();
    EXPECT_THROW(missing.ServerMajorVersion(), DavidError);
    try {
        missing.Logon();
        FAIL() << "Logon without a store succeeded";
    } catch (const DavidError& e) {
        EXPECT_NE(e.number, 0);
        EXPECT_NE(e.description.find("no mail store"), std::string::npos) << e.description;
    }
}

TEST_F(StoreConnection, LogonRefusesCredentialsItCouldNotCheck) {
    const DvISEApi api = DvISEApi::Create();
    // Goes through the bare object because the typed Logon passes only empty texts and "AUTH".
    EXPECT_THROW(api.object().call("Logon", "admin", "secret", "", "", "", "AUTH"), DavidError);
}

TEST_F(StoreConnection, SubArchivesAreCreatedAndFoundByName) {
    Tool("mkarchive Eingang");
    const DavidConnection connection = DvISEApi::Create().Logon();
    const DavidArchive archive = connection.OpenArchive("Eingang");
    EXPECT_FALSE(archive.ArchiveId().empty());
    EXPECT_THROW(connection.OpenArchive("Eingang/Erledigt"), DavidError);

    for (const char* nameAndFolder : {"Erledigt{Erledigt}", "Fehler{Fehler}", "Log{Log}"}) {
        const DavidArchive created = archive.NewSubArchive(nameAndFolder);
        // Until CompleteCreation the archive has no id; afterwards it opens by name and has one.
        EXPECT_TRUE(created.ArchiveId().empty()) << nameAndFolder;
        created.CompleteCreation();
        // Cuts at the brace: "Erledigt{Erledigt}" becomes "Eingang/Erledigt".
        const std::string name =
            "Eingang/" + std::string(nameAndFolder).substr(0, std::string(nameAndFolder).find('{'));
        EXPECT_FALSE(connection.OpenArchive(name).ArchiveId().empty()) << name;
    }
    // The closing brace is missing, so the text does not split into name and folder.
    EXPECT_THROW(archive.NewSubArchive("Kaputt{Kaputt"), DavidError);
}

TEST_F(StoreConnection, PathsGiveDisplayNamesThatOpenTheSameArchive) {
    const DavidConnection connection = DvISEApi::Create().Logon();
    const auto folders = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root()))
            names.insert(entry.path().filename().string());
        return names;
    };
    // The names hold characters that a folder name has to carry without loss: the separator, a
    // blank, a dot, a percent sign, an umlaut and a backslash.
    for (const std::string name :
         {"Eingang", "Eingang/Erledigt", "Rechnungen 2026.12", "50% Rabatt/Ärger\\Streit"}) {
        SCOPED_TRACE(name);
        const auto before = folders();
        Tool("mkarchive '" + name + "'");
        std::string newest; // the deepest folder the tool made is the archive itself
        // A folder's name begins with that of its parent, so the longest new name is the deepest
        // folder.
        for (const std::string& folder : folders())
            if (!before.contains(folder) && folder.size() > newest.size())
                newest = folder;
        const DavidArchive byPath = connection.OpenArchiveByPath((root() / newest).string() + "/");
        // The display name is the full one with its parent, such as "Eingang/Erledigt", and
        // therefore fits OpenArchive.
        EXPECT_EQ(byPath.ArchiveName(), name);
        EXPECT_EQ(connection.OpenArchive(byPath.ArchiveName()).ArchiveId(), byPath.ArchiveId());
    }
}

TEST_F(StoreConnection, NoNameOrPathReachesOutsideTheStore) {
    Tool("mkarchive Eingang");
    const DavidConnection connection = DvISEApi::Create().Logon();
    // Lists the directory above the store, where an escaping name would leave its trace.
    const auto outside = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root().parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const auto before = outside();
    // The last two paths lead to the store's root itself, which is refused as an archive too.
    for (const char* path : {"/etc/", "../", "/", ""})
        EXPECT_THROW(connection.OpenArchiveByPath(root().string() + "/" + path), DavidError) << path;
    for (const char* name : {"..", "../x", "/etc", "Eingang/../..", ""})
        EXPECT_THROW(connection.OpenArchive(name), DavidError) << name;
    const DavidArchive archive = connection.OpenArchive("Eingang");
    // The name is accepted but stays a mere name: the archive opens under it, and the listing
    // outside is unchanged.
    archive.NewSubArchive("../../escape{x}").CompleteCreation();
    EXPECT_FALSE(connection.OpenArchive("Eingang/../../escape").ArchiveId().empty());
    EXPECT_EQ(outside(), before);
}
