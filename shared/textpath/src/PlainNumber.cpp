#include "quillo/Regional.h"

#include <QLocale>

namespace quillo {

// Fifteen significant digits hide binary noise (0.1 + 0.2 gives .3), as a person would write it.
constexpr int kSignificantDigits = 15;

QString PlainNumberText(double value) {
    if (value == 0.0)
        return QStringLiteral("0"); // also for -0
    QString text = QString::number(value, 'g', kSignificantDigits);
    if (text.startsWith(u"0."))
        text.remove(0, 1);
    else if (text.startsWith(u"-0."))
        text.remove(1, 1);
    return text;
}

QString RegionalNumberText(double value) {
    // Group separators would make the text unreadable as a number again ("1.234,5").
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', kSignificantDigits);
}

} // namespace quillo
