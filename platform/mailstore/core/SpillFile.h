#pragma once

#include "FileIo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// Where a mail's unpacked files wait until they are written out, so that memory does not grow
// with what a mail carries: one unnamed file in the temporary folder (mode 0600, never linked),
// gone with its last holder.
class SpillFile {
public:
    // Returns where `bytes` begin in the file.
    std::uint64_t append(std::string_view bytes);
    // Writes `size` bytes from `offset` to `fd`; `name` names the attachment in errors.
    void copyTo(std::uint64_t offset, std::uint64_t size, int fd, const std::string& name) const;

private:
    std::optional<UniqueFd> fd_;
    std::uint64_t end_ = 0;
};

} // namespace quillo::mailstore
