#pragma once

// Shares of the grid width for the six columns of the definitions grid, measured from the texts
// they will hold (header texts are not measured).

#include "quillo/scanner/ScannerView.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace quillo::scanner::gui {

inline constexpr int kGridColumns = 6;
using ColumnShares = std::array<double, kGridColumns>;

// Every column starts as wide as a typical count ("123456 + 132"), the version column as wide as
// the word "Version"; archive, target directory and method columns widen to their widest text.
// The shares sum to 1.
ColumnShares ColumnRatios(const QList<DefinitionRowView>& rows,
                          const std::function<int(const QString&)>& textWidth);

} // namespace quillo::scanner::gui
