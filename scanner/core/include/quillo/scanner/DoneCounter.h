#pragma once

// Per-archive done counters in the registry store (application "Quillo", section "Done"): the
// total of the entry counts that passes have found.

#include <QString>

#include <optional>

namespace quillo::scanner {

// The counter's leading number (0 when the text has none, no counter is stored yet, or the archive
// name is empty or blank: such a row has no counter and the store is not asked).
// nullopt when the store fails or the number does not fit 32 bits; problem then says why.
std::optional<qint32> ReadDoneCounter(const QString& archive, QString* problem);

// false when the store fails; problem then says why. A row without an archive name stores nothing.
bool WriteDoneCounter(const QString& archive, qint64 total, QString* problem);

} // namespace quillo::scanner
