/*
 * Keeps one count per archive in the settings store, under Quillo and Done, with the archive name
 * as the value name. Reading gives the count, or nullopt with a German message in problem; writing
 * gives false with such a message. An archive name without any character but blanks reads as 0,
 * and writing it succeeds without storing anything.
 */
#include "quillo/scanner/DoneCounter.h"

#include "quillo/PathCore.h"
#include "quillo/Registry.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

const QString kApp = u"Quillo"_s;
const QString kSection = u"Done"_s;

// The error number goes through quint32, so a negative one prints as eight hex digits: -1 reads
// 0xFFFFFFFF.
QString StoreProblem(const QString& archive, const QString& what, const RegistryError& failure) {
    return u"Zählerstand von %1 konnte nicht %2 werden: %3 (0x%4)"_s.arg(
        archive, what, failure.description(), QString::number(quint32(failure.number()), 16).toUpper());
}

// The store refuses a value name of blanks only, so a row without an archive name has no counter.
bool HasCounter(const QString& archive) {
    return std::any_of(archive.cbegin(), archive.cend(), [](QChar c) { return c != u' '; });
}

} // namespace

std::optional<qint32> ReadDoneCounter(const QString& archive, QString* problem) {
    if (!HasCounter(archive))
        return 0;
    QString text;
    try {
        text = GetRegSetting(kApp, kSection, archive, u"0"_s);
    } catch (const RegistryError& failure) {
        *problem = StoreProblem(archive, u"gelesen"_s, failure);
        return std::nullopt;
    }
    const double number = LeadingNumber(text.toStdString());
    // The negated test also catches NaN. The half-unit margins admit just what rounds into the
    // range: 2147483647.4 becomes 2147483647, while 2147483647.5 would round to 2147483648 and is
    // refused.
    if (!(number >= std::numeric_limits<qint32>::min() - 0.5 &&
          number < std::numeric_limits<qint32>::max() + 0.5)) {
        *problem = u"Zählerstand von %1 ist zu groß: %2"_s.arg(archive, text);
        return std::nullopt;
    }
    return static_cast<qint32>(RoundHalfEven(number));
}

bool WriteDoneCounter(const QString& archive, qint64 total, QString* problem) {
    if (!HasCounter(archive))
        return true;
    try {
        SaveRegSetting(kApp, kSection, archive, QString::number(total));
        return true;
    } catch (const RegistryError& failure) {
        *problem = StoreProblem(archive, u"gespeichert"_s, failure);
        return false;
    }
}

} // namespace quillo::scanner
