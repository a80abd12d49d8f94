/*
 * Decides at each tick whether the program ends, counts down or starts a pass, and supplies the
 * matching status text. After a pass, restart must set the countdown anew from the interval.
 */
#include "quillo/scanner/TickSchedule.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

// A value without date counts as that time on the epoch day 1899-12-30, as date-time values do.
qint64 MinuteNumber(const std::optional<QDate>& date, const QTime& time) {
    static const QDate kEpoch(1899, 12, 30);
    const qint64 days = date ? kEpoch.daysTo(*date) : 0;
    return days * 24 * 60 + time.hour() * 60 + time.minute();
}

} // namespace

// At 22:30, a down time of 22:00 without a date gives 1350 - 1320 = 30. The current time carries
// no date, so a down time dated after the epoch day gives a negative result.
qint64 MinutesSinceDownTime(const DateTimeValue& downTime, const QTime& now) {
    return MinuteNumber(std::nullopt, now) - MinuteNumber(downTime.date, downTime.time);
}

bool SelfTerminationDue(const QuilloSettings& settings, const QDateTime& now) {
    if (settings.doDownAtDownTime != 1)
        return false;
    const qint64 minutes = MinutesSinceDownTime(settings.downTime, now.time());
    // For 22:00 this holds from 22:01 to 23:00. The window does not run past midnight, where the
    // difference turns negative.
    return minutes > 0 && minutes <= 60;
}

QString FirstCountdownText() {
    return u" noch max. 6 sec bis zum ersten Scan "_s;
}

QString CountdownText(qint32 countdownTicks) {
    return u" noch max. "_s + QString::number(qint64(countdownTicks) * 6) + u" sec bis zum nächsten Scan "_s;
}

QString PassRunningText() {
    return u" Scan läuft "_s;
}

QString ArchiveRunningText(const QString& archive) {
    return u" Scan: "_s + archive + u" läuft "_s;
}

TickSchedule::Step TickSchedule::tick(const QuilloSettings& settings, const QDateTime& now) {
    // Checked before the countdown, so ending wins over a pass due at the same tick.
    if (SelfTerminationDue(settings, now))
        return {Action::EndProgram, QString()};
    --countdownTicks_; // never far below 0: a pass restarts it from a 16-bit interval
    // After restart(10), nine ticks count down and the tenth starts the pass.
    if (countdownTicks_ >= 1)
        return {Action::CountDown, CountdownText(countdownTicks_)};
    return {Action::StartPass, PassRunningText()};
}

QString TickSchedule::restart(qint16 scanIntervalTicks) {
    countdownTicks_ = scanIntervalTicks;
    return CountdownText(countdownTicks_);
}

} // namespace quillo::scanner
