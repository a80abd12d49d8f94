/*
 * Creates the settings window's child widgets and hands their pointers back in one struct; it
 * connects no signals. BuildControlForm sets up the window and its font, then builds the
 * description, the two frames, the buttons, the hidden method list and the focus timer. Positions
 * are written in twips and turned into pixels by TwipRect. Labels are measured after creation, and
 * neighbouring controls shift when the text needs more room. Each widget has a Qt parent that
 * deletes it, so the pointers are valid only as long as the form lives.
 */
#include "quillo/control/ControlFormWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace quillo::control {

namespace {

const QColor kLightGrey(0xE0, 0xE0, 0xE0);
const QColor kScrollBarColour(0xC8, 0xC8, 0xC8); // the system's scroll-bar colour
// The least room between a text and the control after it, when a wide font moves that control.
constexpr int kMinimumGap = Px(90);

// Position and size are rounded separately, so a right edge can differ by a pixel from the
// converted sum: left 8260 and width 250 give 551 + 17 = 568, while Px(8510) is 567.
QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// Expects a rectangle already converted by TwipRect, in pixels despite the parameter's name;
// converting it again would shrink it. Returning the widget in its own type lets callers create,
// place and assign it in one expression.
template <typename W> W* Place(W* widget, const char* name, const QRect& twipsGeometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(twipsGeometry);
    return widget;
}

// Sets both roles because plain backgrounds are painted with Window and button faces with Button.
// Without the auto-fill flag a child would show its parent's background instead of its own colour.
void Fill(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Button, colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// Labels size themselves to their text; only the wrapping description keeps its box.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    // The zero size is only a start value; adjustSize replaces it with what the text needs in the
    // font inherited from the form.
    auto* label = Place(new QLabel(text, parent), name, TwipRect(left, top, 0, 0));
    label->adjustSize();
    return label;
}

QLineEdit* Field(QWidget* parent, const char* name, const QRect& geometry, bool readOnly) {
    auto* field = Place(new QLineEdit(parent), name, geometry);
    // A read-only field, unlike a disabled one, still takes the focus and lets its text be
    // selected and copied.
    field->setReadOnly(readOnly);
    return field;
}

// Children of the frame are placed relative to its own corner, so their coordinates are not those
// of the form.
QGroupBox* Frame(QWidget* parent, const char* name, const QString& caption, const QRect& geometry) {
    auto* frame = Place(new QGroupBox(caption, parent), name, geometry);
    Fill(frame, kLightGrey);
    return frame;
}

// A small downward triangle, the drop-down's picture.
QIcon DropDownPicture() {
    QPixmap pixmap(7, 4);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(7, 0), QPoint(3, 4)}));
    return QIcon(pixmap);
}

QToolButton* PictureButton(QWidget* parent, const char* name, const QRect& geometry, const QIcon& icon) {
    auto* button = Place(new QToolButton(parent), name, geometry);
    button->setIcon(icon);
    // Uses the icon's first listed size, 7 by 4 for the triangle, so that it is not scaled; 16 by
    // 16 serves for an icon that lists none.
    button->setIconSize(icon.availableSizes().value(0, QSize(16, 16)));
    // Clicking must take the focus, so that an open list loses it first.
    button->setFocusPolicy(Qt::StrongFocus);
    Fill(button, kLightGrey);
    return button;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = Place(new QPushButton(text, parent), name, geometry);
    Fill(button, kLightGrey);
    return button;
}

// Moves the followers right as far as the leader's text needs, keeping at least the gap.
void KeepClearOf(const QWidget* leader, const QList<QWidget*>& followers, int gap) {
    // QRect::right() is the last pixel inside, hence the + 1. A leader whose text ends at 100 with
    // a gap of 6 needs its first follower at 106; if that stands at 104, all followers move by 2
    // and keep their distances from each other. The list must not be empty, and its first entry
    // must be the leftmost.
    const int shift = leader->geometry().right() + 1 + gap - followers.first()->x();
    if (shift > 0)
        for (QWidget* follower : followers)
            follower->move(follower->x() + shift, follower->y());
}

void BuildArchiveFrame(QWidget* form, ControlFormWidgets& w) {
    QGroupBox* f = w.fraFor1 =
        Frame(form, "fraFor1", QStringLiteral("Für jedes Archiv gesondert einstellbar "),
              TwipRect(120, 840, 8775, 2415));
    // Kept only to measure their right edges below; the frame owns the labels.
    const QLabel* labels[] = {
        Label(f, "lbLShow", QStringLiteral("Archiv Showname"), 120, 360),
        Label(f, "lblArchivReal", QStringLiteral("Archiv Realname"), 120, 720),
        Label(f, "lblAktiv", QStringLiteral("Quillo aktiv"), 120, 1170),
        Label(f, "lblMethode", QStringLiteral("Methode"), 120, 1560),
        Label(f, "lblTarget", QStringLiteral("Zielverzeichnis"), 120, 1920),
    };
    w.txtShowname = Field(f, "txtShowname", TwipRect(1560, 360, 6975, 285), true);
    w.txtRealname = Field(f, "txtRealname", TwipRect(1560, 720, 6975, 285), true);
    w.txtMethode = Field(f, "txtMethode", TwipRect(1560, 1560, 6975, 285), true);
    // Created after txtMethode and therefore stacked above it: the button covers 8260 to 8510
    // twips, inside the field, which reaches 8535.
    w.cmdMethodenwahl =
        PictureButton(f, "cmdMethodenwahl", TwipRect(8260, 1590, 250, 250), DropDownPicture());
    w.txtTargetDir = Field(f, "txtTargetDir", TwipRect(1560, 1920, 6375, 315), true);
    w.cmdBrowse = PictureButton(f, "cmdBrowse", TwipRect(8040, 1920, 495, 315),
                                form->style()->standardIcon(QStyle::SP_DirOpenIcon));

    // A font wider than the one the twips were measured in moves the fields' column right; the
    // fields keep their right edges, so the buttons on and beside them stay.
    int labelsEnd = 0;
    for (const QLabel* label : labels)
        labelsEnd = std::max(labelsEnd, label->geometry().right() + 1);
    // Px(1560) is 104 pixels and the gap is 6. Labels ending at 98 or less leave the column at
    // 104; a label ending at 110 moves it to 116. The form places the TickBox by the same value.
    w.fieldColumnLeft = std::max(Px(1560), labelsEnd + kMinimumGap);
    for (QLineEdit* field : {w.txtShowname, w.txtRealname, w.txtMethode, w.txtTargetDir}) {
        QRect geometry = field->geometry();
        // setLeft moves the left edge alone and so narrows the field; moving the whole rectangle
        // would push it under the buttons.
        geometry.setLeft(w.fieldColumnLeft);
        field->setGeometry(geometry);
    }
}

void BuildCommonFrame(QWidget* form, ControlFormWidgets& w) {
    QGroupBox* f = w.fraForAll =
        Frame(form, "fraForAll", QStringLiteral("Für alle von Quillo überwachten Archive gemeinsam "),
              TwipRect(120, 3360, 8775, 855));
    const QLabel* lblRescanInterval =
        Label(f, "lblRescanInterval", QStringLiteral("Scan Intervall"), 120, 480);
    // Typed text would never be used: only the scroll bar sets the interval.
    w.txtScanInterval = Field(f, "txtScanInterval", TwipRect(1560, 420, 495, 315), true);
    w.txtScanInterval->setText(QStringLiteral("1"));
    w.vscUpDownScanInterval =
        Place(new QScrollBar(Qt::Vertical, f), "vscUpDownScanInterval", TwipRect(2085, 420, 180, 315));
    // The value counts tenths of a minute: the form shows it divided by ten in front of "min", so
    // 1 to 600 covers 0.1 to 60 minutes.
    w.vscUpDownScanInterval->setRange(1, 600);
    w.vscUpDownScanInterval->setSingleStep(1);
    w.vscUpDownScanInterval->setPageStep(1);
    w.vscUpDownScanInterval->setValue(1);
    // A dragged thumb reports once, on release, so a drag is one step like a click.
    w.vscUpDownScanInterval->setTracking(false);
    QLabel* lblMin = Label(f, "lblMin", QStringLiteral("min"), 2400, 480);
    w.chkDoDown = Place(new QCheckBox(QStringLiteral("Automatisch abschalten um"), f), "chkDoDown",
                        TwipRect(4320, 450, 2295, 255));
    Fill(w.chkDoDown, kLightGrey);
    w.dtpDownTime = Place(new QTimeEdit(f), "dtpDownTime", TwipRect(6720, 450, 1095, 255));
    w.dtpDownTime->setDisplayFormat(QStringLiteral("hh:mm"));
    QLabel* lblUhr = Label(f, "lblUhr", QStringLiteral("Uhr"), 8040, 480);

    // Each part of the row follows the text before it when a wider font needs more room.
    KeepClearOf(lblRescanInterval, {w.txtScanInterval, w.vscUpDownScanInterval, lblMin}, kMinimumGap);
    // Widened before the next call, because KeepClearOf reads the box's right edge to decide how
    // far the time field must move.
    w.chkDoDown->resize(std::max(w.chkDoDown->width(), w.chkDoDown->sizeHint().width()),
                        w.chkDoDown->height());
    KeepClearOf(w.chkDoDown, {w.dtpDownTime, lblUhr}, kMinimumGap);
}

QTableWidget* BuildDropDown(QWidget* form) {
    // A child of the form, not of the archive frame, so the frame's edge does not clip a long
    // list. Place and size here are provisional; PluginDropDown computes both each time the list
    // opens.
    auto* grid = Place(new QTableWidget(0, 2, form), "grdCombo", TwipRect(1680, 2640, 6735, 375));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->hide();
    return grid;
}

QIcon ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2E, 0x6D, 0xA4));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QRectF(8, 7, 15, 15));
    painter.drawLine(QPointF(18, 19), QPointF(25, 26));
    return QIcon(pixmap);
}

} // namespace

ControlFormWidgets BuildControlForm(QWidget* form) {
    ControlFormWidgets w;
    form->setWindowTitle(QStringLiteral("Quillo Control"));
    form->setWindowIcon(ProgramIcon());
    // Gives 602 by 328 pixels. The size is fixed, so nothing needs to be laid out again later.
    form->setFixedSize(Px(9030), Px(4920));
    // The layout's twips were measured against an 8-point dialog font.
    QFont font = form->font();
    // Must come before the children are created: labels take their size from this font at once and
    // are not measured again if it changes later.
    font.setPointSize(8);
    form->setFont(font);
    Fill(form, kScrollBarColour);

    // Created before the archive frame and so lying beneath it: this box ends at 975 twips, while
    // the frame already begins at 840.
    w.lblWhat = Place(new QLabel(QStringLiteral("Quillo kann ein David-(Eingangs-)Archiv überwachen und eine "
                                                "Aktion auslösen, sowie ein neuer Eintrag in diesem Archiv "
                                                "erscheint"),
                                 form),
                      "lblWhat", TwipRect(120, 120, 8055, 855));
    w.lblWhat->setWordWrap(true);
    w.lblWhat->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BuildArchiveFrame(form, w);
    BuildCommonFrame(form, w);

    w.cmdCancel = Button(form, "cmdCancel", QStringLiteral("Abbrechen"), TwipRect(6480, 4440, 1215, 375));
    w.cmdOK = Button(form, "cmdOK", QStringLiteral("OK"), TwipRect(7800, 4440, 1095, 375));
    // Stays empty here; the form's fill() sets the version line and then fits the label to it.
    w.lblCopyright = Place(new QLabel(form), "lblCopyright", TwipRect(240, 4680, 2145, 150));
    w.lblCopyright->setFont(QFont(QStringLiteral("Small Fonts"), 6));

    w.grdCombo = BuildDropDown(form);
    w.tmrFocus = new QTimer(form);
    w.tmrFocus->setObjectName(QStringLiteral("tmrFocus"));
    // Fires once, 100 milliseconds after fill() has started it.
    w.tmrFocus->setInterval(100);
    w.tmrFocus->setSingleShot(true);
    return w;
}

} // namespace quillo::control
