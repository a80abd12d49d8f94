#include "OuterGeometry.h"

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quillo::scanner::gui {

namespace {

const QString kName = QStringLiteral("outerGeometryKeeper");

QMargins FrameMargins(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Lives on the window until the frame it was set for is the frame the window has.
class OuterGeometryKeeper final : public QObject {
public:
    OuterGeometryKeeper(QWidget& window, std::optional<QPoint> topLeft, QSize size)
        : QObject(&window), window_(&window), topLeft_(topLeft), size_(size) {
        setObjectName(kName);
        apply();
        window.installEventFilter(this);
    }

    // The frame can become known without the window moving (a window manager that keeps the
    // client where it asked to be), so the check also runs when the window is first exposed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        const bool geometryEvent = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                   event->type() == QEvent::Show || event->type() == QEvent::Expose;
        if (geometryEvent && window_ && FrameMargins(*window_) != frame_)
            frameChanged();
        return false;
    }

private:
    void apply() {
        frame_ = FrameMargins(*window_);
        const QSize inner = size_.shrunkBy(frame_);
        if (topLeft_)
            window_->setGeometry(QRect(*topLeft_ + QPoint(frame_.left(), frame_.top()), inner));
        else
            window_->resize(inner);
    }

    void frameChanged() {
        // A maximized or minimized window keeps what the window system gave it.
        if (window_->windowState() == Qt::WindowNoState)
            apply();
        else
            frame_ = FrameMargins(*window_);
        if (!frame_.isNull())
            deleteLater();
    }

    QPointer<QWidget> window_;
    std::optional<QPoint> topLeft_;
    QSize size_;
    QMargins frame_;
};

} // namespace

void SetOuterGeometry(QWidget& window, std::optional<QPoint> outerTopLeft, QSize outerSize) {
    delete window.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    new OuterGeometryKeeper(window, outerTopLeft, outerSize);
}

} // namespace quillo::scanner::gui
