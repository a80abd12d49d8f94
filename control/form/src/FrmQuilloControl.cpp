/*
 * Runs the settings window on top of a ControlSession. fill() copies the session into the widgets
 * and has to follow create(). Changes to the scan interval, the switch-off time and its flag go
 * into the session's settings at once, while the method, target folder and active flag stay in the
 * widgets until OK passes them to SaveOnOk. The session and the Ui are held by reference and must
 * outlive the window.
 */
#include "quillo/control/FrmQuilloControl.h"

#include "quillo/Regional.h"
#include "quillo/control/PluginDropDown.h"
#include "quillo/control/SaveOnOk.h"
#include "quillo/control/ScanIntervalSteps.h"
#include "quillo/control/VersionLine.h"
#include "quillo/tickwell/Factory.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

namespace quillo::control {

namespace {

constexpr quint32 kGreen = 0x0000FF00; // blue-green-red
// Red sits in the lowest byte here, the reverse of Qt's own QRgb order, so these values must not
// be passed to QColor as they are.
constexpr quint32 kRed = 0x000000FF;

} // namespace

FolderPicker ShellFolderPicker() {
    return [](QWidget* owner, const QString& title, const QString& startPath) {
        return QDir::toNativeSeparators(
            QFileDialog::getExistingDirectory(owner, title, startPath, QFileDialog::ShowDirsOnly));
    };
}

// A constructor cannot return a failure, so the missing TickBox is detected here and the
// half-built form deleted together with its children. The error pointer may be null. A form that
// is returned has no parent to delete it.
FrmQuilloControl* FrmQuilloControl::create(ControlSession& session, const PluginCatalog& plugins, Ui& ui,
                                           FormSeams seams, QString* error) {
    QString tickBoxError;
    auto* form = new FrmQuilloControl(session, plugins, ui, std::move(seams), &tickBoxError);
    if (form->chkQuilloAktivieren_)
        return form;
    if (error)
        *error = tickBoxError;
    delete form;
    return nullptr;
}

// Members are initialised in the order of their declaration: w_ has to exist before the TickBox
// and the drop-down, which take widgets from it. The clock is read from seams_, because the
// parameter has already been moved from.
FrmQuilloControl::FrmQuilloControl(ControlSession& session, const PluginCatalog& plugins, Ui& ui,
                                   FormSeams seams, QString* tickBoxError)
    : session_(session), ui_(ui), seams_(std::move(seams)), w_(BuildControlForm(this)),
      chkQuilloAktivieren_(
          tickwell::createControl(QString::fromLatin1(tickwell::TickBoxClassName), w_.fraFor1, tickBoxError)),
      dropDown_(
          new PluginDropDown(w_.grdCombo, w_.txtMethode, plugins, ui, session.codeFolder, seams_.clock)) {
    setObjectName(QStringLiteral("frmQuilloControl"));
    // Leaves the form unconnected; create() sees the null pointer and deletes it.
    if (!chkQuilloAktivieren_)
        return;
    chkQuilloAktivieren_->setObjectName(QStringLiteral("chkQuilloAktivieren"));
    // fieldColumnLeft is already in pixels, so only the other three values pass through Px.
    chkQuilloAktivieren_->setGeometry(w_.fieldColumnLeft, Px(1200), Px(255), Px(255));
    connect(chkQuilloAktivieren_, SIGNAL(Change()), this, SLOT(chkQuilloAktivieren_Change()));

    connect(w_.chkDoDown, &QCheckBox::toggled, this, &FrmQuilloControl::chkDoDown_Click);
    connect(w_.cmdBrowse, &QToolButton::clicked, this, &FrmQuilloControl::cmdBrowse_Click);
    connect(w_.cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(w_.cmdMethodenwahl, &QToolButton::clicked, dropDown_, &PluginDropDown::open);
    connect(w_.cmdOK, &QPushButton::clicked, this, &FrmQuilloControl::cmdOK_Click);
    connect(w_.dtpDownTime, &QTimeEdit::timeChanged, this, &FrmQuilloControl::dtpDownTime_Change);
    connect(w_.vscUpDownScanInterval, &QScrollBar::valueChanged, this,
            &FrmQuilloControl::vscUpDownScanInterval_Change);
    connect(w_.tmrFocus, &QTimer::timeout, this, &FrmQuilloControl::tmrFocus_Timer);
    // Lets a click into the method field open the list just as the button beside it does.
    w_.txtMethode->installEventFilter(this);
    orderTabStops();
    // The form itself takes the focus when the timer fires, so that no input field holds it.
    setFocusPolicy(Qt::ClickFocus);
}

FrmQuilloControl::~FrmQuilloControl() = default;

// Tab follows the form, top to bottom and left to right. The TickBox comes from its library after
// all other controls and would otherwise be reached only after OK.
void FrmQuilloControl::orderTabStops() {
    const QList<QWidget*> order = {w_.txtShowname,       w_.txtRealname,
                                   chkQuilloAktivieren_, w_.txtMethode,
                                   w_.cmdMethodenwahl,   w_.grdCombo,
                                   w_.txtTargetDir,      w_.cmdBrowse,
                                   w_.txtScanInterval,   w_.vscUpDownScanInterval,
                                   w_.chkDoDown,         w_.dtpDownTime,
                                   w_.cmdCancel,         w_.cmdOK};
    // Each call links one neighbouring pair, so the 14 widgets need 13 calls, made from the front
    // to form one chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void FrmQuilloControl::fill() {
    w_.lblCopyright->setText(VersionLine(ControlVersion()));
    w_.lblCopyright->adjustSize();
    w_.txtRealname->setText(session_.realName);
    w_.txtShowname->setText(session_.showName);

    // Both ways once, so that the change handler has coloured the box whatever its state.
    setActiveChecked(true);
    setActiveChecked(false);
    // currentDefinition counts from 1, so row 1 is at index 0. With 0 there is no row to show: the
    // active box stays unchecked and the method and folder are not set.
    if (session_.currentDefinition > 0) {
        const ControlRow& row = session_.definitions.at(session_.currentDefinition - 1);
        setActiveChecked(row.isActive());
        w_.txtMethode->setText(row.method);
        w_.txtTargetDir->setText(row.targetDir);
    }

    // Without the flag, setValue would reach the change handler, which would treat the loaded
    // value as a step made by the user.
    scrollBusy_ = true;
    w_.vscUpDownScanInterval->setValue(session_.settings.scanIntervalTicks);
    scrollBusy_ = false;
    showScanInterval();
    w_.dtpDownTime->setTime(session_.settings.downTime.time);
    const bool doDown = session_.settings.doDownAtDownTime != 0;
    w_.chkDoDown->setChecked(doDown);
    // toggled is emitted only when the state changes, so a box that already matches would never
    // reach the handler. The direct call also brings any non-zero flag to 1.
    chkDoDown_Click(doDown);

    w_.tmrFocus->start();
}

bool FrmQuilloControl::activeChecked() const {
    // Read by property name, because the pointer is only a QWidget and the TickBox's own type is
    // not known here.
    return chkQuilloAktivieren_->property("Checked").toBool();
}

void FrmQuilloControl::setActiveChecked(bool checked) {
    chkQuilloAktivieren_->setProperty("Checked", checked);
}

void FrmQuilloControl::chkDoDown_Click(bool checked) {
    session_.settings.doDownAtDownTime = checked ? 1 : 0;
}

void FrmQuilloControl::chkQuilloAktivieren_Change() {
    chkQuilloAktivieren_->setProperty("BackColor", activeChecked() ? kGreen : kRed);
}

void FrmQuilloControl::cmdBrowse_Click() {
    // No start path: the dialog opens without the current target selected. Taken as it comes: a
    // cancelled dialog empties the field.
    w_.txtTargetDir->setText(
        seams_.pickFolder(this, QStringLiteral("Bitte Zielverzeichnis auswählen"), QString()));
}

void FrmQuilloControl::cmdOK_Click() {
    const EditedRow edited{w_.txtShowname->text(), w_.txtMethode->text(), w_.txtTargetDir->text(),
                           activeChecked()};
    // Any outcome other than Saved keeps the window open with the entries untouched.
    if (SaveOnOk(ui_, session_, edited) != SaveOutcome::Saved)
        return;
    // Set before close(), so that code reacting to the closing already reads the right answer.
    saved_ = true;
    close();
}

void FrmQuilloControl::dtpDownTime_Change(const QTime& time) {
    session_.settings.downTime.time = time; // a date part, if the file gave one, stays
}

void FrmQuilloControl::vscUpDownScanInterval_Change(int value) {
    // Setting the value below lands here again.
    if (scrollBusy_)
        return;
    scrollBusy_ = true;
    // The value reported by the bar is only a request: StepScanInterval works out the new interval
    // from the current one and that value, and the bar is then set to it.
    w_.vscUpDownScanInterval->setValue(StepScanInterval(session_.settings.scanIntervalTicks, value));
    // Read back from the bar, which has limited the value to 1 to 600; that range fits a qint16.
    session_.settings.scanIntervalTicks = static_cast<qint16>(w_.vscUpDownScanInterval->value());
    showScanInterval();
    scrollBusy_ = false;
}

void FrmQuilloControl::showScanInterval() {
    // Dividing by 10.0 keeps the fraction: 15 ticks show as 1.5, where an integer division would
    // give 1.
    w_.txtScanInterval->setText(RegionalNumberText(session_.settings.scanIntervalTicks / 10.0));
}

void FrmQuilloControl::tmrFocus_Timer() {
    w_.tmrFocus->stop();
    setFocus(Qt::OtherFocusReason);
}

bool FrmQuilloControl::eventFilter(QObject* watched, QEvent* event) {
    // Reacts to the release, not the press. Pressing on the field takes the focus from an open
    // list and closes it, and the release then calls open(), where the reopen guard can tell that
    // both belong to one click.
    if (watched == w_.txtMethode && event->type() == QEvent::MouseButtonRelease)
        dropDown_->open();
    // The event is passed on, so the field still handles the click itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace quillo::control
