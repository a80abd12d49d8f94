// The move record keeps what a crash left readable and refuses a file someone else could have written.
#include "MoveRecord.h"
#include "StoreError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using quillo::mailstore::MoveRecord;
using quillo::mailstore::StoreError;
using quillo::mailstore::testing::TempDir;

namespace {

std::vector<std::string> Locations(MoveRecord& record) {
    std::vector<std::string> locations;
    for (const MoveRecord::Move& move : record.unfinished("Eingang"))
        locations.push_back(move.location);
    return locations;
}

TEST(MoveRecordFile, ALineCutShortByACrashNeitherCountsNorSwallowsTheNextOne) {
    TempDir dir;
    std::ofstream(dir.path() / MoveRecord::FileName) << "begin\tEingang\t1:1\tErledigt\n"
                                                     << "begin\tEingang\t1:2\tErle";
    chmod((dir.path() / MoveRecord::FileName).c_str(), 0600);
    MoveRecord record(dir.path());
    record.begin({"Eingang", "1:3", "Erledigt"});
    EXPECT_EQ(Locations(record), (std::vector<std::string>{"1:1", "1:3"}));
    record.end({"Eingang", "1:1", "Erledigt"});
    EXPECT_EQ(Locations(record), (std::vector<std::string>{"1:3"}));
}

// A move that waits for its log entry keeps where that goes and its Message-ID (with a tab in the
// folder's name, which the line escapes), beside the lines written before such moves existed.
TEST(MoveRecordFile, AMoveWaitingForAStoredMailKeepsWhichMailAndWhere) {
    TempDir dir;
    std::ofstream(dir.path() / MoveRecord::FileName) << "begin\tEingang\t1:1\tErledigt\n";
    chmod((dir.path() / MoveRecord::FileName).c_str(), 0600);
    MoveRecord record(dir.path());
    record.begin({"Eingang", "1:2", "Erledigt", "Eingang.Log\talt", "<a1@quillo.localhost>"});
    const std::vector<MoveRecord::Move> moves = record.unfinished("Eingang");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].afterMessageId, "");
    EXPECT_EQ(moves[1].target, "Erledigt");
    EXPECT_EQ(moves[1].afterFolder, "Eingang.Log\talt");
    EXPECT_EQ(moves[1].afterMessageId, "<a1@quillo.localhost>");
}

TEST(MoveRecordFile, AFileOthersMayChangeOrOwnIsRefused) {
    const struct {
        const char* what;
        mode_t mode;
        bool foreignOwner;
    } cases[] = {{"writable by others", 0666, false}, {"owned by another user", 0600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreignOwner && geteuid() != 0)
            continue; // only root can give a file away
        TempDir dir;
        const auto file = dir.path() / MoveRecord::FileName;
        std::ofstream(file) << "begin\tEingang\t1:1\tErledigt\n";
        chmod(file.c_str(), c.mode);
        if (c.foreignOwner) {
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        }
        MoveRecord record(dir.path());
        try {
            record.unfinished("Eingang");
            ADD_FAILURE() << "the record was used";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
        EXPECT_THROW(record.begin({"Eingang", "1:2", "Erledigt"}), StoreError);
    }
}

} // namespace
