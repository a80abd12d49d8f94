/*
 * Builds text pieces for a mail's log entry and the paths of its attachment files, purely from the
 * values passed in.
 */
#include "quillo/scanner/MailLog.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

QString AttachmentPath(const QString& fileBase, int n) {
    // Only the low byte of n counts: 1 gives .$01, 26 gives .$1A, and 256 wraps to .$00. The
    // upper-casing touches the digits, not fileBase.
    return fileBase + u".$"_s + QStringLiteral("%1").arg(n & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString LogHeading(const QString& pluginName, const QString& pluginVersion) {
    return pluginName + u"  "_s + pluginVersion;
}

QString AttachmentsLine(const QStringList& attachmentTexts) {
    QString line = QString::fromUtf16(kAttachmentsLabel) + QString::number(attachmentTexts.size());
    for (const QString& text : attachmentTexts)
        line += u"; "_s + text;
    return line;
}

QString JoinLogLines(const QStringList& lines) {
    return lines.join(u"\r\n"_s);
}

} // namespace quillo::scanner
