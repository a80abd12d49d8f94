#pragma once

#include "quillo/component.h"

#include <QString>
#include <QStringList>

namespace quillo::plugins {

// The class every plug-in library offers, as "<plug-in name>.clsQuilloPlugin".
QString pluginClassName(const QString& pluginName);

// What one mail brings to the plug-in before ProcessMail. Both lists hold the empty element 0,
// then one element per attachment.
struct MailHandOver {
    QStringList attachmentsDavidName{QString()};
    QStringList attachmentsRealName{QString()};
    QString mailHtml;
    QString mailText;
};

// Hands one mail to the plug-in: Attachments, MailHTML, MailText, ProcessMail, in this order.
// A failing call leaves the failure text "-Plugin <name> konnte nicht gestartet werden." CR LF
// and the failure's description, and the remaining calls are still made; a ProcessMail that
// returns normally replaces that text with its result. `mail` passes by reference: afterwards it
// holds the mail object the plug-in left in it.
QString HandOverMail(const component::Object& plugin, const QString& pluginName, const MailHandOver& handOver,
                     component::Object& mail, const QString& targetDir);

enum class Verdict { Handled, NotHandled, Failure };
// "+" handled, "-" not handled, anything else (or nothing) a failure.
Verdict verdictOf(const QString& result);
// The log message: everything from the second character on.
QString messageOf(const QString& result);

// Text of a member read or call result, UTF-8 across the ABI.
QString textOf(const component::Value& value);
component::Value valueOf(const QString& text);
component::Value valueOf(const QStringList& texts);

} // namespace quillo::plugins
