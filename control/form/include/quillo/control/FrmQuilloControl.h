#pragma once

#include "quillo/Ui.h"
#include "quillo/control/ControlFormWidgets.h"
#include "quillo/control/ControlSession.h"
#include "quillo/control/PluginListRules.h"

#include <QWidget>

#include <functional>

namespace quillo::control {

class PluginDropDown;

// The folder dialog, opened at startPath: the chosen folder, or an empty text when it was cancelled.
// The platform's folder dialog stands in for the shell's.
using FolderPicker = std::function<QString(QWidget* owner, const QString& title, const QString& startPath)>;
FolderPicker ShellFolderPicker();

// What the form takes from its surroundings; tests replace the dialog and the clock.
struct FormSeams {
    FolderPicker pickFolder = ShellFolderPicker();
    SecondsClock clock = SteadySecondsClock();
};

// The settings tool's one window. It edits the session that start-up filled; only OK writes.
class FrmQuilloControl : public QWidget {
    Q_OBJECT
public:
    // Creates the active flag's TickBox through the Tickwell library; nullptr and error when the
    // library cannot make one.
    static FrmQuilloControl* create(ControlSession& session, const PluginCatalog& plugins, Ui& ui,
                                    FormSeams seams, QString* error);
    ~FrmQuilloControl() override;

    // Shows the session's archive and settings; starts the focus timer.
    void fill();

    const ControlFormWidgets& widgets() const { return w_; }
    QWidget* activeBox() const { return chkQuilloAktivieren_; }
    bool saved() const { return saved_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrmQuilloControl(ControlSession& session, const PluginCatalog& plugins, Ui& ui, FormSeams seams,
                     QString* tickBoxError);

private slots:
    // Connected by name: the TickBox comes from its library's factory as a plain widget.
    void chkQuilloAktivieren_Change();

private:
    void chkDoDown_Click(bool checked);
    void cmdBrowse_Click();
    void cmdOK_Click();
    void dtpDownTime_Change(const QTime& time);
    void vscUpDownScanInterval_Change(int value);
    void tmrFocus_Timer();

    void orderTabStops();
    bool activeChecked() const;
    void setActiveChecked(bool checked);
    void showScanInterval();

    ControlSession& session_;
    Ui& ui_;
    FormSeams seams_;
    ControlFormWidgets w_;
    QWidget* chkQuilloAktivieren_;
    PluginDropDown* dropDown_;
    bool scrollBusy_ = false;
    bool saved_ = false;
};

} // namespace quillo::control
