#pragma once

// The window that stands while the scanner starts and logs on. Any key that types a character
// or a click on the free area of its frame closes it; so does the main window's start timer.

#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace quillo::scanner::gui {

class SplashWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    QFrame* frame() const { return frame_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* addLabel(const QString& name, const QString& text, QRect twips, double pointSize, bool bold,
                     Qt::Alignment alignment);

    QFrame* frame_;
};

} // namespace quillo::scanner::gui
