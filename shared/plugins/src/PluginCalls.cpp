/*
 * Carries a mail to a plug-in and interprets the text it answers with. HandOverMail makes four
 * calls in a fixed order, the attachments and both bodies before ProcessMail, whose answer is the
 * result. That text is then split by verdictOf, which looks at the first character, and messageOf,
 * which takes the rest.
 */
#include "quillo/PluginCalls.h"

namespace quillo::plugins {

namespace qc = quillo::component;

QString pluginClassName(const QString& pluginName) {
    return pluginName + QStringLiteral(".clsQuilloPlugin");
}

QString textOf(const qc::Value& value) {
    return QString::fromStdString(value.toText());
}

qc::Value valueOf(const QString& text) {
    return qc::Value(text.toStdString());
}

qc::Value valueOf(const QStringList& texts) {
    std::vector<std::string> utf8;
    utf8.reserve(size_t(texts.size()));
    for (const QString& t : texts)
        utf8.push_back(t.toStdString());
    return qc::Value(utf8);
}

QString HandOverMail(const qc::Object& plugin, const QString& pluginName, const MailHandOver& handOver,
                     qc::Object& mail, const QString& targetDir) {
    QString result;
    // The leading '-' makes verdictOf report NotHandled for a call that threw. Each failure
    // replaces the previous text.
    const auto failed = [&](const std::string& description) {
        result = QStringLiteral("-Plugin ") + pluginName +
                 QStringLiteral(" konnte nicht gestartet werden.\r\n") + QString::fromStdString(description);
    };
    // Each call on its own: a failure of one does not keep the others from being made.
    const auto attempt = [&](auto&& call) {
        try {
            call();
        } catch (const qc::ComponentError& e) {
            failed(e.description);
        }
    };
    attempt([&] {
        // Passed by reference as the contract says; what the plug-in leaves in them is not used.
        qc::Value davidNames = valueOf(handOver.attachmentsDavidName);
        qc::Value realNames = valueOf(handOver.attachmentsRealName);
        plugin.call("Attachments", davidNames, realNames);
    });
    attempt([&] { plugin.call("MailHTML", valueOf(handOver.mailHtml)); });
    attempt([&] { plugin.call("MailText", valueOf(handOver.mailText)); });
    // Comes last so that its answer overwrites a failure noted by an earlier call; if it throws,
    // its own failure text stands instead. The mail goes in by reference, so the plug-in may
    // replace the caller's object.
    attempt([&] { result = textOf(plugin.call("ProcessMail", mail, valueOf(targetDir))); });
    return result;
}

Verdict verdictOf(const QString& result) {
    if (result.startsWith(u'+'))
        return Verdict::Handled;
    if (result.startsWith(u'-'))
        return Verdict::NotHandled;
    return Verdict::Failure;
}

// Drops the first character whatever it is, so "OK" gives "K"; an empty result gives an empty
// message.
QString messageOf(const QString& result) {
    return result.mid(1);
}

} // namespace quillo::plugins
