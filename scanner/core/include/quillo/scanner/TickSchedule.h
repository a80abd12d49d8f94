#pragma once

// The 6-second tick: daily down time, countdown to the next pass, and the texts it shows.

#include "quillo/Regional.h"
#include "quillo/SettingsFile.h"

#include <QDateTime>
#include <QString>

namespace quillo::scanner {

// Minute boundaries from the down time to the time of day `now`, within one day: seconds play no
// part, and a down time that carries a date lies far outside the hour that matters.
qint64 MinutesSinceDownTime(const DateTimeValue& downTime, const QTime& now);

// Self-termination is on exactly for 1 and due from one to sixty minutes after the down time.
bool SelfTerminationDue(const QuilloSettings& settings, const QDateTime& now);

QString FirstCountdownText();                 // " noch max. 6 sec bis zum ersten Scan "
QString CountdownText(qint32 countdownTicks); // " noch max. 60 sec bis zum nächsten Scan "
QString PassRunningText();                    // " Scan läuft "
QString ArchiveRunningText(const QString& archive);

class TickSchedule {
public:
    enum class Action { EndProgram, CountDown, StartPass };
    struct Step {
        Action action;
        QString status; // message panel text; empty for EndProgram
    };

    // One tick: the down time first, then the countdown.
    Step tick(const QuilloSettings& settings, const QDateTime& now);
    // A pass has ended: the countdown starts again from the interval; returns the text to show.
    QString restart(qint16 scanIntervalTicks);

    qint32 countdownTicks() const { return countdownTicks_; }

private:
    qint32 countdownTicks_ = 0;
};

} // namespace quillo::scanner
