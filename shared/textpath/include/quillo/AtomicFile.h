#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillo {

struct AtomicWriteFailure {
    int errorNumber = 0; // errno of the step that failed
    QString step;        // what could not be done, naming the file: "write /x/Quillo.INI"
};

// Replaces `path` with `bytes` as a whole or not at all: a temporary file in the same folder gets
// every byte (each write checked, then fsync and a size check), is renamed over the target and the
// folder is synced. On any failure the temporary file is removed, the old file stays as it was and
// the failure comes back; nothing is reported as written that is not on the disk.
std::optional<AtomicWriteFailure> WriteFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace quillo
