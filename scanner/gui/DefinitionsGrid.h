#pragma once

// The definitions grid: one header row, then one row per Definition, coloured by its state.

#include "ColumnRatios.h"

#include <QColor>
#include <QTableWidget>

namespace quillo::scanner::gui {

inline const QColor kActiveColour{0, 255, 0};
inline const QColor kInactiveColour{255, 128, 128};
inline const QColor kScanningColour{255, 255, 0};

class DefinitionsGrid final : public QTableWidget {
    Q_OBJECT
public:
    explicit DefinitionsGrid(QWidget* parent = nullptr);

    // Replaces every row and measures the new column shares in the given font.
    void fill(const QList<DefinitionRowView>& rows, const QFontMetrics& font);
    // Rows are numbered as Definitions, from 1.
    void markScanning(int row, const QString& count);
    void markScanned(int row, const QString& count);

    const ColumnShares& columnRatios() const { return ratios_; }
    // Each column gets its share of the usable width: the grid width less 50 twips, or less its
    // frame and the vertical scroll bar its rows need when those take more.
    void applyColumnRatios(int gridWidthTwips);
    std::array<double, kGridColumns> columnWidthsTwips() const;

private:
    int columnRoomPixels(int gridWidthPixels) const;
    QTableWidgetItem* cell(int row, int column);
    void setRowColour(int row, const QColor& colour);

    ColumnShares ratios_{}; // all 0 until the control file has been read
};

} // namespace quillo::scanner::gui
