#pragma once

#include <functional>
#include <optional>

namespace quillo::control {

// Seconds on a clock that only moves forward; injected so tests need not wait.
using SecondsClock = std::function<double()>;
SecondsClock SteadySecondsClock();

// The click that takes the focus from the open plug-in list arrives after the list has closed;
// it must not open the list again at once.
class ListReopenGuard {
public:
    static constexpr double kQuietSeconds = 0.3;

    explicit ListReopenGuard(SecondsClock clock);

    void listClosed();
    bool mayOpen() const;

private:
    SecondsClock clock_;
    std::optional<double> closedAt_;
};

// Where the drop-down list goes and how its columns split, all in twips.
struct DropDownGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int nameColumnWidth = 0;
    int descriptionColumnWidth = 0;
};

inline constexpr int kDropDownRowHeight = 285;
inline constexpr int kDropDownTop = 2640;

// The list lies under the method field, as wide as the field; the name column is a little wider
// than the widest name and the description takes the rest.
DropDownGeometry ComputeDropDownGeometry(int rowCount, int widestNameTwips, int methodFieldLeftInForm,
                                         int methodFieldWidth);

} // namespace quillo::control
