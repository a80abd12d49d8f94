/*
 * Checks the timing rules behind the scanner's ticks with made-up times, without a scanner or a
 * window: when the down time ends the program, and how a countdown of ticks leads to the next
 * pass. restart() sets the count and tick() uses it up, returning an action and a status text. The
 * caller passes in settings and time, so no test has to wait.
 */
#include "quillo/scanner/TickSchedule.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using quillo::DateTimeValue;
using quillo::QuilloSettings;
using quillo::scanner::TickSchedule;

namespace {

// All times share one date, so 0:10 lies before 23:30 and not after it.
QDateTime Today(int hour, int minute, int second) {
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute, second));
}

TEST(DownTime, EndsFromTheFirstToTheSixtiethMinuteAfterItWithinTheSameDay) {
    struct Case {
        const char* name;
        DateTimeValue downTime;
        qint16 doDown;
        QDateTime now;
        bool due;
    };
    const DateTimeValue twoAm{std::nullopt, QTime(2, 0)};
    const DateTimeValue lateEvening{std::nullopt, QTime(23, 30)};
    // The distance from the down time is taken in whole minutes and must lie from 1 to 60: 2:00:59
    // is still 0 minutes after 2:00, 3:00:59 is 60 and 3:01:00 is 61.
    const Case cases[] = {
        {"the down time's own minute", twoAm, 1, Today(2, 0, 59), false},
        {"the next minute", twoAm, 1, Today(2, 1, 0), true},
        {"the sixtieth minute", twoAm, 1, Today(3, 0, 59), true},
        {"the sixty-first minute", twoAm, 1, Today(3, 1, 0), false},
        {"before the down time", twoAm, 1, Today(1, 59, 59), false},
        {"switched off", twoAm, 0, Today(2, 30, 0), false},
        {"any value but 1 is off", twoAm, 2, Today(2, 30, 0), false},
        {"late evening", lateEvening, 1, Today(23, 59, 0), true},
        {"not past midnight", lateEvening, 1, Today(0, 10, 0), false},
        {"a down time with a date never ends", {QDate(2026, 12, 16), QTime(2, 0)}, 1, Today(2, 30, 0), false},
        {"the default of midnight", {}, 1, Today(0, 1, 0), true},
    };
    for (const Case& c : cases) {
        QuilloSettings settings;
        settings.downTime = c.downTime;
        settings.doDownAtDownTime = c.doDown;
        EXPECT_EQ(quillo::scanner::SelfTerminationDue(settings, c.now), c.due) << c.name;
    }
}

TEST(TickSchedule, CountsDownFromTheIntervalAndStartsAPassBelowOne) {
    QuilloSettings settings; // self-termination off
    TickSchedule schedule;
    TickSchedule::Step step = schedule.tick(settings, Today(12, 0, 0));
    EXPECT_EQ(step.action, TickSchedule::Action::StartPass) << "the first tick after the start";
    EXPECT_EQ(step.status, u" Scan läuft "_s);

    // Ten ticks of 6 seconds make the 60. Each tick lowers the count before reporting it, so the
    // loop sees 54 down to 6 and the tenth tick reaches 0. The time passed in stays at noon: calls
    // are counted, not seconds.
    EXPECT_EQ(schedule.restart(10), u" noch max. 60 sec bis zum nächsten Scan "_s);
    for (int left = 9; left >= 1; --left) {
        step = schedule.tick(settings, Today(12, 0, 0));
        ASSERT_EQ(step.action, TickSchedule::Action::CountDown);
        EXPECT_EQ(step.status, u" noch max. %1 sec bis zum nächsten Scan "_s.arg(left * 6));
    }
    EXPECT_EQ(schedule.tick(settings, Today(12, 0, 0)).action, TickSchedule::Action::StartPass)
        << "the tenth tick after a pass";
}

TEST(TickSchedule, AnIntervalOfZeroOrLessStartsAPassOnEveryTick) {
    for (const qint16 interval : {qint16(0), qint16(-5)}) {
        TickSchedule schedule;
        for (int pass = 0; pass < 3; ++pass) {
            schedule.restart(interval);
            EXPECT_EQ(schedule.tick({}, Today(12, 0, 0)).action, TickSchedule::Action::StartPass);
        }
    }
}

TEST(TickSchedule, TheDownTimeComesBeforeTheCountdown) {
    QuilloSettings settings;
    settings.downTime = {std::nullopt, QTime(2, 0)};
    settings.doDownAtDownTime = 1;
    TickSchedule schedule;
    schedule.restart(10);
    EXPECT_EQ(schedule.tick(settings, Today(2, 1, 0)).action, TickSchedule::Action::EndProgram);
    // The count is still 10, so tick() decided on the down time before taking anything off the
    // countdown.
    EXPECT_EQ(schedule.countdownTicks(), 10);
}

} // namespace
