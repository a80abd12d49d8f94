#pragma once

// The version history window: opened from the main window's status bar, built anew each time.

#include <QTableWidget>
#include <QWidget>

namespace quillo::scanner::gui {

inline constexpr int kVersionsListMinimum = 4000; // twips, in both directions

class VersionsListWindow final : public QWidget {
    Q_OBJECT
public:
    explicit VersionsListWindow(QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTableWidget* grid_;
    bool resizing_ = false;
};

} // namespace quillo::scanner::gui
