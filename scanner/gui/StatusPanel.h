#pragma once

// One panel of the status bar. Its text shows whole when there is room and elided in the middle
// when not; it never asks the window for more room than a few characters, so that a long text
// cannot widen the window or keep it from being made smaller.

#include <QLabel>

namespace quillo::scanner::gui {

class StatusPanel final : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return fullText_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int chromeWidth() const; // frame, margins and indents around the text
    void showElided();

    QString fullText_;
};

} // namespace quillo::scanner::gui
