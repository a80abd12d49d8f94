#include "quillo/Regional.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>

// The regional format is the default QLocale: the system locale (LANG/LC_ALL), unless a test
// pins another one with QLocale::setDefault.

namespace quillo {
namespace {

// The locale's long time format without its time-zone part: "HH:mm:ss" under German settings.
QString timeWithSecondsFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression timeZone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    format.remove(timeZone);
    return format.trimmed();
}

// The locale's short date format with the full year, so that no century is lost:
// "dd.MM.yyyy" under German settings.
QString dateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// Single letters read one or two digits, so a hand-written "2:00:00" reads like "02:00:00".
QString lenient(QString format) {
    static const QRegularExpression twoDigits(QStringLiteral("(?<![A-Za-z])([HhmsdM])\\1(?![A-Za-z])"));
    return format.replace(twoDigits, QStringLiteral("\\1"));
}

// The regional forms first, then 24-hour "HH:MM:SS" and "HH:MM" in plain digits, as a file edited
// by hand holds them whatever the locale (a US locale's own form wants AM/PM, others their digits).
std::optional<QTime> parseTime(const QLocale& locale, const QString& text) {
    const std::array regional = {lenient(timeWithSecondsFormat(locale)),
                                 lenient(locale.timeFormat(QLocale::ShortFormat))};
    for (const QString& format : regional) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid())
            return time;
    }
    for (const QLatin1StringView format : {QLatin1StringView("H:m:s"), QLatin1StringView("H:m")}) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

} // namespace

QString RegionalDateTimeText(const DateTimeValue& value) {
    const QLocale locale;
    const QString time = locale.toString(value.time, timeWithSecondsFormat(locale));
    if (!value.date)
        return time;
    return locale.toString(*value.date, dateFormat(locale)) + u' ' + time;
}

std::optional<DateTimeValue> ParseRegionalDateTime(const QString& text) {
    const QLocale locale;
    const QString trimmed = text.trimmed();
    if (const auto time = parseTime(locale, trimmed))
        return DateTimeValue{std::nullopt, *time};

    // The date ends at a blank after which a time follows; some date formats hold blanks themselves.
    const QString format = lenient(dateFormat(locale));
    for (qsizetype blank = trimmed.indexOf(u' '); blank > 0; blank = trimmed.indexOf(u' ', blank + 1)) {
        const QDate date = locale.toDate(trimmed.left(blank).trimmed(), format);
        if (!date.isValid())
            continue;
        if (const auto time = parseTime(locale, trimmed.mid(blank + 1).trimmed()))
            return DateTimeValue{date, *time};
    }
    return std::nullopt;
}

} // namespace quillo
