/*
 * Builds a fixed-size, frameless window in the middle of the primary screen, laid out in twips
 * that are turned into pixels. The constructor places the logo and the labels, shrinks some labels
 * to their texts and then brings the right-aligned ones back to a common right edge. Key presses
 * come to the window itself, while clicks come through an event filter on the frame, which covers
 * nearly all of the window.
 */
#include "SplashWindow.h"

#include "ProgramIcon.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace quillo::scanner::gui {

namespace {
// Right-aligned labels sized to their texts keep the right edge they were laid out with.
constexpr int kRightEdge = 6855;
} // namespace

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), frame_(new QFrame(this)) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString());
    setWindowIcon(ProgramIcon());
    setFixedSize(Pixels(7275), Pixels(4155));
    setFocusPolicy(Qt::StrongFocus);

    frame_->setObjectName(QStringLiteral("Frame1"));
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame_->setGeometry(PixelRect(120, 0, 7080, 4050));
    // The frame is a child widget that receives the clicks on its area first, so the window has to
    // watch it.
    frame_->installEventFilter(this);

    auto* logo = new QLabel(frame_);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setGeometry(PixelRect(360, 600, 2415, 2385));
    logo->setScaledContents(true);
    logo->setPixmap(ProgramLogo(256));

    const QString version = QStringLiteral("Version %1.%2.%3")
                                .arg(QUILLO_VERSION_MAJOR)
                                .arg(QUILLO_VERSION_MINOR)
                                .arg(QUILLO_VERSION_PATCH);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The rectangle ends at 2400 + 4455 = 6855, the common right edge. adjustSize() then keeps the
    // left edge and moves the right one, which the loop below makes good.
    addLabel(QStringLiteral("lblProductName"), QStringLiteral("Quillo"), {2400, 1140, 4455, 765}, 32.25, true,
             right)
        ->adjustSize();
    addLabel(QStringLiteral("lblVersion"), version, {5970, 2700, 885, 285}, 12, true, right)->adjustSize();
    addLabel(QStringLiteral("lblPlatform"), QString(), {6765, 2340, 90, 360}, 15.75, true, right)
        ->adjustSize();
    addLabel(QStringLiteral("lblCopyright"), QStringLiteral("Copyright © Ambervale"), {3840, 3060, 3015, 255},
             8.25, false, right);
    addLabel(QStringLiteral("lblCompany"), QStringLiteral("Ambervale, Bremen 2001-2026"),
             {3840, 3360, 3015, 255}, 8.25, false, right);
    addLabel(QStringLiteral("lblWarning"),
             QStringLiteral("Quillo geladen. Bitte warten, Verbindung zum David Server wird aufgebaut"),
             {150, 3660, 6855, 195}, 8.25, false, Qt::AlignCenter);

    // Has to run after the labels have their final widths. 6855 twips are 457 pixels, so a label
    // 100 pixels wide goes to x = 357. The logo and the centred warning are not right-aligned and
    // stay where they are.
    for (QLabel* label : frame_->findChildren<QLabel*>()) {
        if (label->alignment() & Qt::AlignRight)
            label->move(Pixels(kRightEdge) - label->width(), label->y());
    }
    // Without a screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QLabel* SplashWindow::addLabel(const QString& name, const QString& text, QRect twips, double pointSize,
                               bool bold, Qt::Alignment alignment) {
    // The frame becomes the parent and deletes the label with itself.
    auto* label = new QLabel(text, frame_);
    label->setObjectName(name);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setGeometry(PixelRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return label;
}

void SplashWindow::keyPressEvent(QKeyEvent* event) {
    // A key such as Shift carries no text and goes on to the base class.
    if (!event->text().isEmpty())
        close();
    else
        QWidget::keyPressEvent(event);
}

// Labels pass clicks on to the frame; only a click where no label stands closes the window.
bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
    // The position is relative to the frame, as childAt() expects; it gives null where no label
    // stands.
    if (watched == frame_ && event->type() == QEvent::MouseButtonPress &&
        !frame_->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillo::scanner::gui
