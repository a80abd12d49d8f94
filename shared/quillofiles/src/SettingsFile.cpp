/*
 * Turns "key = value" lines into settings plus a list of problems, and writes settings back as
 * eleven fixed lines. ParseSettingsLines trims and splits each line and hands it to a
 * SettingsParser, which carries the state from line to line. A number out of range is reported as
 * soon as its line is met. An unreadable down time is judged only in result(), because a later
 * line can still replace it.
 */
#include "quillo/SettingsFile.h"

#include "ReadNamedLines.h"
#include "quillo/PathCore.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace quillo {

namespace {

// Only blanks, as the file format trims; tabs stay part of the text.
QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // In a text of blanks only, begin runs up to end, the second loop does not start and the
    // result is empty.
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

double LeadingNumberOf(const QString& text) {
    return LeadingNumber(text.toStdString());
}

// Nearest 16-bit integer, halves to even; nullopt when the value does not fit.
std::optional<qint16> RoundedTo16Bit(double value) {
    constexpr double kLow = std::numeric_limits<qint16>::min() - 0.5;  // rounds up to the minimum
    constexpr double kHigh = std::numeric_limits<qint16>::max() + 0.5; // rounds up past the maximum
    // Written as a negated range so that NaN, for which both comparisons are false, gives nullopt
    // too. 32767.4 passes and becomes 32767; 32767.5 would round to 32768 and is refused.
    if (!(value >= kLow && value < kHigh))
        return std::nullopt;
    return static_cast<qint16>(RoundHalfEven(value));
}

// Called only for values that RoundedTo16Bit has refused, so the sign is enough to pick the limit.
qint16 Clamped16Bit(double value) {
    return value < 0 ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint16>::max();
}

// Holds the state of one read: take() must get the lines in file order, since later ones override
// earlier ones, and result() is asked after the last.
class SettingsParser {
public:
    explicit SettingsParser(qint16 previousTicks) { read_.settings.scanIntervalTicks = previousTicks; }

    // A key that matches none of the three is passed over without a problem.
    void take(const QString& key, const QString& value, qsizetype lineNumber) {
        if (key.compare(u"ScanInterval", Qt::CaseInsensitive) == 0)
            takeInterval(value, lineNumber);
        else if (key.compare(u"DownTime", Qt::CaseInsensitive) == 0)
            takeDownTime(value, lineNumber);
        else if (key.compare(u"DoDownAtDownTime", Qt::CaseInsensitive) == 0)
            takeDoDown(value, lineNumber);
    }

    // A down time nobody can read must not become a time nobody chose: the shut-down is off.
    SettingsRead result() const {
        // The changes go into a copy, so read_ keeps the switch as the file gave it. Doing this at
        // the end makes the order of the keys irrelevant: DoDownAtDownTime = 1 is turned off
        // whether it stands before or after the unreadable DownTime.
        SettingsRead read = read_;
        if (unreadableDownTime_) {
            read.settings.doDownAtDownTime = 0;
            read.problems.append(
                u"Zeile %1: DownTime = %2 ist keine Uhrzeit wie 22:00 oder 22:00:00; "
                u"die tägliche Selbstbeendigung ist ausgeschaltet"_s.arg(unreadableDownTime_->lineNumber)
                    .arg(unreadableDownTime_->value));
        }
        return read;
    }

private:
    void takeInterval(const QString& value, qsizetype lineNumber) {
        // Multiplied before rounding, so tenths of a minute survive: 2.5 gives 25 ticks, and .25
        // gives 2.5 ticks, which rounds to the even 2.
        const double ticks = LeadingNumberOf(value) * 10;
        if (const std::optional<qint16> rounded = RoundedTo16Bit(ticks)) {
            read_.settings.scanIntervalTicks = *rounded;
            return;
        }
        // Clamped before the message is built, because the message quotes the value that now
        // holds: 32767 ticks read as 3276.7 minutes.
        read_.settings.scanIntervalTicks = Clamped16Bit(ticks);
        read_.problems.append(u"Zeile %1: ScanInterval = %2 liegt außerhalb des möglichen Bereichs; "
                              u"es gilt %3 Minuten"_s.arg(lineNumber)
                                  .arg(value)
                                  .arg(PlainNumberText(read_.settings.scanIntervalTicks / 10.0)));
    }

    // The last DownTime line decides, like every key; the time read before an unreadable one stays
    // for display only.
    void takeDownTime(const QString& value, qsizetype lineNumber) {
        if (const std::optional<DateTimeValue> parsed = ParseRegionalDateTime(value)) {
            read_.settings.downTime = *parsed;
            // A readable line also cancels the complaint about an earlier unreadable one.
            unreadableDownTime_.reset();
            return;
        }
        // Replaces any earlier unreadable line, so one read reports at most one down time.
        unreadableDownTime_ = UnreadableLine{lineNumber, value};
    }

    void takeDoDown(const QString& value, qsizetype lineNumber) {
        const double number = LeadingNumberOf(value);
        if (const std::optional<qint16> rounded = RoundedTo16Bit(number)) {
            read_.settings.doDownAtDownTime = *rounded;
            return;
        }
        // Either limit differs from 1, so a clamped switch leaves self-termination off.
        read_.settings.doDownAtDownTime = Clamped16Bit(number);
        read_.problems.append(u"Zeile %1: DoDownAtDownTime = %2 liegt außerhalb des möglichen Bereichs; "
                              u"es gilt %3"_s.arg(lineNumber)
                                  .arg(value)
                                  .arg(read_.settings.doDownAtDownTime));
    }

    struct UnreadableLine {
        qsizetype lineNumber;
        QString value;
    };

    SettingsRead read_;
    // Set exactly while the latest DownTime line seen could not be read.
    std::optional<UnreadableLine> unreadableDownTime_;
};

} // namespace

SettingsRead ParseSettingsLines(const QStringList& lines, qint16 previousScanIntervalTicks) {
    SettingsParser parser(previousScanIntervalTicks);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = TrimBlanks(lines[i]);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // Only the first "=" splits: "ScanInterval = 3 = 4" passes on "3 = 4", whose leading
        // number is 3. Line numbers count from 1 and include comments and empty lines, so they
        // match the file.
        parser.take(TrimBlanks(line.left(equals)), TrimBlanks(line.mid(equals + 1)), i + 1);
    }
    return parser.result();
}

std::optional<SettingsRead> ReadSettingsFile(const QString& path, qint16 previousScanIntervalTicks,
                                             QString* error) {
    const std::optional<QStringList> lines = ReadNamedLines(path, error);
    if (!lines)
        return std::nullopt;
    return ParseSettingsLines(*lines, previousScanIntervalTicks);
}

QStringList SettingsFileLines(const QuilloSettings& settings) {
    // Dividing by 10.0 keeps the tenths: 15 ticks become 1.5, where an integer division would give
    // 1.
    return {
        u"ScanInterval = "_s + PlainNumberText(settings.scanIntervalTicks / 10.0),
        u";  Default is 1"_s,
        u";  Specifies the interval between two Quillo scans in minutes"_s,
        QString(),
        u"DownTime = "_s + RegionalDateTimeText(settings.downTime),
        u";  Default is 00:00:00"_s,
        u";  At this time Quillo will terminate itself. Has to be restarted manually or via scheduler"_s,
        QString(),
        u"DoDownAtDownTime = "_s + (settings.doDownAtDownTime != 0 ? u"1"_s : u"0"_s),
        u";  Default is 0     (no automatic termination at downtime)"_s,
        u";  DoDownAtDownTime = 1  enables the automatic termination at downtime"_s,
    };
}

WriteResult WriteSettingsFile(const QString& path, const QuilloSettings& settings) {
    return WriteAnsiLines(path, SettingsFileLines(settings));
}

} // namespace quillo
