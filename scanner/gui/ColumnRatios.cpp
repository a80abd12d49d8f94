/*
 * Turns measured text widths into fractions of a grid's width, which DefinitionsGrid::fill stores
 * and applies to whatever width the grid gets later.
 */
#include "ColumnRatios.h"

#include <algorithm>
#include <numeric>

namespace quillo::scanner::gui {

ColumnShares ColumnRatios(const QList<DefinitionRowView>& rows,
                          const std::function<int(const QString&)>& textWidth) {
    std::array<double, kGridColumns> widths;
    widths.fill(textWidth(QStringLiteral("123456 + 132")));
    widths[4] = textWidth(QStringLiteral("Version"));
    for (const DefinitionRowView& row : rows) {
        widths[1] = std::max<double>(widths[1], textWidth(row.archive));
        widths[2] = std::max<double>(widths[2], textWidth(row.targetDir));
        widths[3] = std::max<double>(widths[3], textWidth(row.method));
    }
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    ColumnShares shares{};
    // If every text measures 0 the sum is 0 too; the shares then stay all 0 instead of becoming
    // the result of a division by zero.
    if (sum > 0)
        std::transform(widths.begin(), widths.end(), shares.begin(), [sum](double w) { return w / sum; });
    return shares;
}

} // namespace quillo::scanner::gui
