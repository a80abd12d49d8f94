#pragma once

#include <quillo/LineRecord.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo::mailstore {

namespace fs = std::filesystem;

// The moves of one store that were begun and not confirmed: a move cut short (the server gone
// mid-MOVE, a connection lost before the answer, a copy across file systems killed before the
// original went) is finished at the next listing of its archive instead of being handed over again.
// One file beside the store's settings; a begun move is on disk before its command goes out (one
// sync for a set of moves sent together), its end is noted after the confirmation. Shared safely by
// several programs on one store (LineRecord), and compacted to the moves still open once the
// settled ones outnumber them.
class MoveRecord {
public:
    static constexpr const char* FileName = "quillo-moves";

    struct Move {
        std::string archive;  // where the mail was
        std::string location; // its place there (the backend's own)
        std::string target;   // the backend's own name of where it goes
        // A mail stored just before, whose answer was still on its way (the mail's log entry): the
        // move is made only once that is stored. Its container and Message-ID, empty for none.
        std::string afterFolder = {};
        std::string afterMessageId = {};
    };

    explicit MoveRecord(const fs::path& storeRoot);

    // Moves of `archive` begun and never confirmed, as the file says now.
    std::vector<Move> unfinished(std::string_view archive);
    // On disk when it returns, unless `syncLater`: then sync() must come before the move is made.
    void begin(const Move& move, bool syncLater = false);
    void end(const Move& move);
    // Puts the begun moves on disk.
    void sync();

private:
    void read(const LineRecord::Fields& fields);
    void compact(LineRecord::Step& step);

    std::map<std::pair<std::string, std::string>, Move> begun_; // by (archive, location)
    LineRecord record_;
};

} // namespace quillo::mailstore
