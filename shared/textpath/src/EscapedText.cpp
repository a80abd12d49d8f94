/*
 * Converts a QString to UTF-8, escapes it with the string_view overload and converts back.
 */
#include "quillo/EscapedText.h"

namespace quillo {

QString EscapeOutsideText(const QString& text, LineBreaks breaks) {
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(EscapeOutsideText(std::string_view(utf8.constData(), utf8.size()), breaks));
}

} // namespace quillo
