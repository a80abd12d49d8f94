#pragma once

#include <quillo/component.h>

#include <cstddef>
#include <string>

namespace quillo::mailstore {

// The index argument of a list's Item, checked against the list's size.
inline std::size_t ItemIndex(component::Args& args, std::size_t count) {
    args.expect(1);
    const int32_t index = args.int32(0);
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw component::ComponentError(QC_E_BAD_INDEX, "Item: index " + std::to_string(index) +
                                                            " is outside the list of " +
                                                            std::to_string(count));
    return static_cast<std::size_t>(index);
}

} // namespace quillo::mailstore
