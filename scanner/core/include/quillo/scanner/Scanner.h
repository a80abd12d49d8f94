#pragma once

// The scanner without its windows: start-up, the control and settings files, the tick and the
// scan pass. The Qt windows own the widgets and timers, implement ScannerView, and forward their
// events here; message boxes and the immediate program end go through the Ui.

#include "quillo/ControlFile.h"
#include "quillo/FileStamp.h"
#include "quillo/PluginLoader.h"
#include "quillo/PluginTable.h"
#include "quillo/SettingsFile.h"
#include "quillo/Ui.h"
#include "quillo/scanner/Clock.h"
#include "quillo/scanner/HandOverRecord.h"
#include "quillo/scanner/PassRecorder.h"
#include "quillo/scanner/ProcessArchive.h"
#include "quillo/scanner/ScannerView.h"
#include "quillo/scanner/StoreLogon.h"
#include "quillo/scanner/TickSchedule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillo::scanner {

// One data line of the control file as the scanner holds it.
struct Definition {
    ControlRow row;       // the four fields as read
    qint16 pluginEntry{}; // number in the plug-in table; 0 for none
};

// The exit status when the scanner cannot work until an administrator acts (sysexits'
// "configuration error"): a logon the store refuses, no code folder, a control file that is
// missing or holds no archive at start.
inline constexpr int kExitNotSetUp = 78;

class Scanner {
public:
    Scanner(Ui& ui, ScannerView& view, const Clock& clock);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The main window's load: placement, David version and logon, code folder, plug-ins, both
    // files, and the timers. commandLine is the program's arguments joined by one blank; exactly
    // "DEBUG" (any letter case) selects the developer folder and the PROBEMOD plug-in alone.
    // Failures tell the user and end the program through the Ui.
    void start(const QString& commandLine);

    // How long start() waits before it logs on again when the store's server cannot be reached.
    void setLogonRetry(std::chrono::seconds wait) { logonRetry_ = wait; }

    // Without a display nobody is there to add an archive while the scanner waits: a control file
    // without rows ends the program with kExitNotSetUp after start(), as a missing one does.
    void endIfNoArchive();

    // The tick timer's event (every 6000 ms).
    void tick();

    // The main window is asked to close. True: close now. False: a pass is running, the close
    // must be ignored, and the core closes every window itself as soon as the pass has ended.
    bool requestClose();

    bool passRunning() const { return passRunning_; }
    bool ended() const { return ended_; }
    // Ended by the daily down time, not by a close or a signal: a service comes back after the hour.
    bool endedAtDownTime() const { return endedAtDownTime_; }
    const QString& codeFolder() const { return codeFolder_; }
    const QList<Definition>& definitions() const { return definitions_; }
    const plugins::PluginTable& pluginTable() const { return pluginTable_; }
    const QuilloSettings& settings() const { return settings_; }
    qint32 countdownTicks() const { return schedule_.countdownTicks(); }

private:
    QString logOn();
    void loadDefinitions();
    [[noreturn]] void endNotSetUp(const QString& why);
    void verifyTargetDirectories();
    void showDefinitions();
    void loadSettings();
    void reloadChangedFiles();
    void scanPass();
    void scanDefinition(int row, const Definition& definition);
    void markCounted(const QString& archive, const QStringList& identities);
    void endPass();
    void writePassStatus();
    void report(const QString& problem);
    // The message panel's text, followed by what stopped an archive in the last pass.
    void showStatus(const QString& text);

    Ui& ui_;
    ScannerView& view_;
    const Clock& clock_;
    plugins::PluginTable pluginTable_;
    plugins::PluginLoader pluginLoader_;

    QString codeFolder_;
    QString controlFilePath_;
    QString settingsFilePath_;
    QList<Definition> definitions_;
    QuilloSettings settings_;
    // The files as they were at the last read; nothing when missing then.
    std::optional<FileStamp> controlFileStamp_;
    std::optional<FileStamp> settingsFileStamp_;

    TickSchedule schedule_;
    PassRecorder passes_;
    QStringList passFailures_;
    std::unique_ptr<HandOverRecord> handOvers_; // from the start on
    std::chrono::seconds logonRetry_ = kDefaultLogonRetry;
    bool started_ = false; // the start sequence has finished
    bool passRunning_ = false;
    bool closeRequested_ = false;
    bool ended_ = false;
    bool endedAtDownTime_ = false;
};

} // namespace quillo::scanner
