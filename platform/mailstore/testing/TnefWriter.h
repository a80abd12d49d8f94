#pragma once

#include <string>
#include <vector>

namespace quillo::mailstore::testing {

struct TnefFile {
    std::string name; // UTF-8
    std::string bytes;
};

// A TNEF stream ("winmail.dat") as a mailer writes it for a message sent as rich text: the
// signature and key, the message's version, code page and class, then per file its rendering
// data, title (code page 1252), data and MAPI properties (the long file name in UTF-16), each
// attribute with its checksum.
std::string TnefStream(const std::vector<TnefFile>& files);

} // namespace quillo::mailstore::testing
