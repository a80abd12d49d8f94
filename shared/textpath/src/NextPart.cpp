#include "quillo/TextPath.h"

// Field rules, in order:
// - separators at the front are skipped, so empty fields vanish and later fields move forward;
// - a field opened by '"' closes at '"', one opened by U+201E closes at U+201C, one opened by
//   U+201C closes at U+201C; inside it, the closing quote followed by the opening quote stands
//   for that opening quote alone;
// - after the closing quote, as many characters as the separator has are dropped, whatever they are;
// - a quote that is never closed makes a plain field, the quote included. This also holds when the
//   only closing quotes were doubled ones: the text is then taken as it stands, without collapsing
//   them, because an unterminated field is no quoted field at all;
// - an empty separator is never found, so the whole text is one field.

namespace quillo {
namespace {

constexpr QChar kAsciiQuote = u'"';
constexpr QChar kLowQuote = u'\u201E';  // code 132 in Windows-1252
constexpr QChar kLeftQuote = u'\u201C'; // code 147 in Windows-1252

// The closing quote for a field that begins with `open`, or a null QChar when it is no quote.
QChar closingQuoteFor(QChar open) {
    if (open == kAsciiQuote)
        return kAsciiQuote;
    if (open == kLowQuote || open == kLeftQuote)
        return kLeftQuote;
    return QChar();
}

// Takes a quoted field from text; false (text untouched) when the quote is never closed.
bool takeQuotedField(QString& text, const QString& separator, QString& field) {
    const QChar open = text.front();
    const QChar close = closingQuoteFor(open);
    if (close.isNull())
        return false;

    QString work = text;
    qsizetype closeAt = work.indexOf(close, 1);
    while (closeAt >= 0 && closeAt + 1 < work.size() && work[closeAt + 1] == open) {
        work.remove(closeAt, 1);
        closeAt = work.indexOf(close, closeAt + 1);
    }
    if (closeAt < 0)
        return false;

    field = work.mid(1, closeAt - 1);
    const qsizetype rest = closeAt + 1 + separator.size();
    text = rest < work.size() ? work.mid(rest) : QString();
    return true;
}

QString takePlainField(QString& text, const QString& separator) {
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    QString field;
    if (at < 0) {
        field = text;
        text.clear();
    } else {
        field = text.left(at);
        text.remove(0, at + separator.size());
    }
    return field;
}

} // namespace

QString NextPart(QString& text, const QString& separator) {
    if (!separator.isEmpty()) {
        while (text.startsWith(separator))
            text.remove(0, separator.size());
    }
    if (text.isEmpty())
        return QString();

    QString field;
    if (takeQuotedField(text, separator, field))
        return field;
    return takePlainField(text, separator);
}

} // namespace quillo
