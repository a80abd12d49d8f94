/*
 * Keeps open moves as lines in a file: a begin line opens a move, an end line settles it, and
 * begun_ holds what is left once the lines are read in order. The caller notes a begin, makes the
 * move, then notes its end; the backend is not touched here. Listing the unfinished moves is also
 * the moment when the file is compacted. Every access by a public method goes through Guarded,
 * which turns a RecordError into a StoreError.
 */
#include "MoveRecord.h"

#include "StoreError.h"

#include <cstring>

namespace quillo::mailstore {
namespace {

// Settled lines kept before the record is compacted to its open moves.
constexpr std::size_t kSettledLinesKept = 64;

// What decides which mails leave their archive unread is never taken from a file others may change.
[[noreturn]] void Refused(const RecordError& error) {
    // No case ends in a break, so each has to leave by an exception; one that returned would run
    // on into the next case's message.
    const std::string file = "The move record '" + error.file().string() + "'";
    switch (error.step()) {
    case RecordError::Step::NotRegular:
    case RecordError::Step::OtherOwner:
    case RecordError::Step::WritableByOthers:
        throw StoreError(file + " is no file of this user, or others may change it; it is not used");
    case RecordError::Step::FolderUntrusted:
        throw StoreError(file + " lies below '" + error.folder().string() +
                         "', which others may change; it is not used");
    case RecordError::Step::Open:
        ThrowSystemError("Cannot open the move record", error.file().string(), error.systemError());
    case RecordError::Step::Lock:
        ThrowSystemError("Cannot lock the move record", error.file().string(), error.systemError());
    case RecordError::Step::Read:
        ThrowSystemError("Cannot read the move record", error.file().string(), error.systemError());
    case RecordError::Step::Cut:
        ThrowSystemError("Cannot cut a line cut short from the move record", error.file().string(),
                         error.systemError());
    case RecordError::Step::Write:
        ThrowSystemError("Cannot write to the move record", error.file().string(), error.systemError());
    case RecordError::Step::Sync:
        ThrowSystemError("Cannot sync the move record", error.file().string(), error.systemError());
    case RecordError::Step::Rewrite:
        ThrowSystemError("Cannot compact the move record", error.file().string(), error.systemError());
    }
    // Reached only by a step without a case above; a [[noreturn]] function must not run off its
    // end.
    throw StoreError(file + " failed");
}

template <class Work> auto Guarded(Work work) {
    try {
        return work();
    } catch (const RecordError& error) {
        Refused(error);
    }
}

// Four fields for a plain move, six for one that waits for a mail stored before it. read() tells
// them apart by that count, so the two must change together.
LineRecord::Fields BeginLine(const MoveRecord::Move& move) {
    LineRecord::Fields fields{"begin", move.archive, move.location, move.target};
    if (!move.afterMessageId.empty()) {
        fields.push_back(move.afterFolder);
        fields.push_back(move.afterMessageId);
    }
    return fields;
}

} // namespace

// Both callbacks capture `this` and work on begun_, which the class declares before record_ so
// that it exists first and is destroyed last.
MoveRecord::MoveRecord(const fs::path& storeRoot)
    : record_(
          storeRoot / FileName, [this](const LineRecord::Fields& fields) { read(fields); },
          [this] { begun_.clear(); }) {}

// A second begin for the same archive and location replaces the first, an end without a begin
// erases nothing, and a line of another shape is passed over. Begin (a, 1), begin (a, 2), end (a,
// 1) leaves only (a, 2).
void MoveRecord::read(const LineRecord::Fields& f) {
    if ((f.size() == 4 || f.size() == 6) && f[0] == "begin")
        begun_[{f[1], f[2]}] = {f[1], f[2], f[3], f.size() == 6 ? f[4] : "", f.size() == 6 ? f[5] : ""};
    else if (f.size() == 3 && f[0] == "end")
        begun_.erase({f[1], f[2]});
}

// A move left open in an archive that is no longer scanned keeps one line, not every line since.
void MoveRecord::compact(LineRecord::Step& step) {
    // With 3 open moves, 67 lines are left alone and the 68th brings a rewrite. With none open, a
    // single line is enough, as nothing in the file is needed any more.
    if (step.linesRead() <= begun_.size() + kSettledLinesKept && !(begun_.empty() && step.linesRead() > 0))
        return;
    std::vector<LineRecord::Fields> open;
    for (const auto& [where, move] : begun_)
        open.push_back(BeginLine(move));
    step.rewrite(open);
}

std::vector<MoveRecord::Move> MoveRecord::unfinished(std::string_view archive) {
    return Guarded([&] {
        LineRecord::Step step(record_, false);
        std::vector<Move> moves;
        if (!step.exists())
            return moves;
        compact(step);
        // The map holds the open moves of every archive, since one file serves the whole store.
        for (const auto& [where, move] : begun_)
            if (where.first == archive)
                moves.push_back(move);
        return moves;
    });
}

void MoveRecord::begin(const Move& move, bool syncLater) {
    Guarded([&] {
        LineRecord::Step step(record_);
        step.append(BeginLine(move));
        if (!syncLater)
            record_.sync();
    });
}

void MoveRecord::sync() {
    Guarded([&] { record_.sync(); });
}

void MoveRecord::end(const Move& move) {
    // A lost end only makes the next listing look at a mail that has already moved.
    Guarded([&] {
        LineRecord::Step step(record_);
        // Archive and location are the key in begun_, so the target is not needed to settle a
        // move.
        step.append({"end", move.archive, move.location});
    });
}

} // namespace quillo::mailstore
