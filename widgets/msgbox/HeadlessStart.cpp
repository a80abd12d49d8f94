#include "quillo/HeadlessStart.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstring>

namespace quillo {

namespace {

QtMessageHandler g_nextHandler = nullptr;

void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!IsPlatformNote(message.toUtf8().constData()))
        g_nextHandler(type, context, message);
}

} // namespace

bool IsPlatformNote(const char* message) {
    // The offscreen platform lists every window-manager feature it lacks; a service has no
    // runtime dir of its own unless its unit makes one, and Qt falls back to a private one itself.
    static constexpr const char* kNotes[] = {"This plugin does not support",
                                             "QStandardPaths: XDG_RUNTIME_DIR not set"};
    for (const char* note : kNotes)
        if (std::strncmp(message, note, std::strlen(note)) == 0)
            return true;
    return false;
}

void PrepareHeadlessStart() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!g_nextHandler)
        g_nextHandler = qInstallMessageHandler(DropPlatformNotes);
}

} // namespace quillo
