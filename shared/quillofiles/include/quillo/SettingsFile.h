#pragma once

// The settings file "Quillo.INI": the settings that hold for all archives, as "key = value" lines
// with ";" comments, Windows-1252 with CR LF. The settings tool writes it; both programs read it.

#include "quillo/AnsiText.h"
#include "quillo/Regional.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quillo {

struct QuilloSettings {
    qint16 scanIntervalTicks = 10; // minutes x 10: 6-second ticks
    DateTimeValue downTime;        // 00:00:00 without a date
    qint16 doDownAtDownTime = 0;   // self-termination at downTime exactly when 1

    bool operator==(const QuilloSettings&) const = default;
};

struct SettingsRead {
    QuilloSettings settings;
    // Values that could not be taken as written, each naming the line, the key and what holds
    // instead (German, for the user). Empty when everything was taken.
    QStringList problems;
};

// Reads "key = value" lines; keys without regard to case, a later line overrides an earlier one.
// DownTime and DoDownAtDownTime start from their defaults; ScanInterval starts from
// previousScanIntervalTicks and keeps it when the file has no such line.
// - ScanInterval: leading number x 10, halves to even; beyond 16 bits it is clamped and reported.
// - DownTime: a regional date-time or time, or a 24-hour "HH:MM" / "HH:MM:SS" in any locale. When
//   the last DownTime line is none of these, it is reported and DoDownAtDownTime is 0 for this read.
// - DoDownAtDownTime: leading number, halves to even; beyond 16 bits clamped and reported.
SettingsRead ParseSettingsLines(const QStringList& lines, qint16 previousScanIntervalTicks);

// nullopt when the file cannot be read (error says which file and why).
std::optional<SettingsRead> ReadSettingsFile(const QString& path, qint16 previousScanIntervalTicks,
                                             QString* error = nullptr);

// The eleven lines of the file. The format knows only 0 and 1 for DoDownAtDownTime: any value
// other than 0 is written as 1, as the settings form holds it.
QStringList SettingsFileLines(const QuilloSettings& settings);

WriteResult WriteSettingsFile(const QString& path, const QuilloSettings& settings);

} // namespace quillo
