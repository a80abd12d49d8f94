#pragma once

#include "quillo/David.h"
#include "quillo/Ui.h"
#include "quillo/control/ControlPlugins.h"
#include "quillo/control/ControlSession.h"

#include <functional>

namespace quillo::control {

inline const QString kLogonFailedTitle = QStringLiteral("QuilloControl Logon fehlgeschlagen");

// The logon message, with the store's reason beneath it.
QString LogonFailedText(const QString& reason);

// What the running program brings to its start.
struct StartupInputs {
    QString commandLine;   // taken unchanged: the archive's folder, or anything else
    QString programFolder; // the plug-in libraries beside the executable are deployed from here
    // Called instead of showing the form when the command line names no folder.
    std::function<void(Ui&)> installMenuEntry;
};

// Everything the settings tool does before its form is shown: logon, code folder, plug-ins, both
// files and the archive to edit. Failures that leave nothing to edit are reported and end the
// program through the Ui. The David objects live as long as this object.
class ControlStartup {
public:
    explicit ControlStartup(Ui& ui);

    // True when the form is to be shown for session(); false after the menu entry was installed.
    bool run(const StartupInputs& inputs);

    // Logon and code folder as run() does them, then only UpdatePlugins; true when nothing failed.
    bool updatePlugins(const StartupInputs& inputs);

    ControlSession& session() { return session_; }
    const PluginCatalog& plugins() const { return plugins_; }

private:
    void logOn();
    void openCodeFolder();
    void ensureCodeFolder(const QString& archiveRootPath);
    void readControlFile();
    void chooseArchive(const QString& commandLine);
    [[noreturn]] void fail(const QString& text, const QString& title = QString());

    Ui& ui_;
    david::DvISEApi david_;
    david::DavidConnection connection_;
    ControlSession session_;
    ControlPlugins plugins_;
};

} // namespace quillo::control
