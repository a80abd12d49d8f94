#pragma once

// The texts of one processed mail: attachment file names and the lines of its log entry.

#include <QString>
#include <QStringList>

namespace quillo::scanner {

// The archive keeps attachment n in its entry's base path + ".$" + the last two hexadecimal
// digits of n in capitals: 1 gives ".$01", 11 ".$0B", 256 ".$00".
QString AttachmentPath(const QString& fileBase, int n);

// Labels of the log lines, eleven characters each.
inline constexpr auto kSenderLabel = u"Absender   ";
inline constexpr auto kSentLabel = u"Gesendet   ";
inline constexpr auto kSubjectLabel = u"Betreff    ";
inline constexpr auto kAttachmentsLabel = u"Anhänge    ";
inline constexpr auto kProcessedLabel = u"Bearbeitet ";
inline constexpr auto kResultLabel = u"Resultat   ";

QString LogHeading(const QString& pluginName, const QString& pluginVersion); // name, two blanks, version

// "Anhänge    " + count, then "; " + each attachment's text.
QString AttachmentsLine(const QStringList& attachmentTexts);

// The log lines joined by CR LF.
QString JoinLogLines(const QStringList& lines);

} // namespace quillo::scanner
