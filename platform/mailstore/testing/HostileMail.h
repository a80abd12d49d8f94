#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillo::mailstore::testing {

// Mails shaped to make a MIME parser build too much: each is small on disk and grows with `count`
// (parts, levels, fields or bytes, as the shape says). Every one starts with "Subject: hostile
// <shape>" unless its own header block is the hostile part.
struct HostileShape {
    const char* name;
    const char* what;        // what `count` counts
    std::size_t issueCount;  // the size an attacker sends
    bool hostileHeaderBlock; // the mail's own header block is what is too large
    std::string (*make)(std::size_t count);
};

const std::vector<HostileShape>& HostileShapes();

// Mails within the parser's bounds whose unpacking (signed containers, TNEF, uuencoded blocks) or
// decoded text would build too much or take long: each starts with "Subject: hostile <shape>".
const std::vector<HostileShape>& HostileUnpackingShapes();

} // namespace quillo::mailstore::testing
