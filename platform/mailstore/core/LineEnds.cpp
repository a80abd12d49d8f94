/*
 * Turns CRLF into LF while bytes stream through, with one flag carrying a CR over to the next
 * piece; `finish` comes after the last `write`.
 */
#include "LineEnds.h"

#include "FileIo.h"

#include <algorithm>

namespace quillo::mailstore {

void LfWriter::write(std::string_view bytes) {
    out_.clear();
    // After "a\r", a piece "\nb" drops the waiting CR, while "b" has it written first.
    if (pendingCr_ && !bytes.starts_with('\n'))
        out_ += '\r';
    pendingCr_ = false;
    // Copies the runs between CRs whole; a mail is mostly such runs.
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t cr = std::min(bytes.find('\r', start), bytes.size());
        out_.append(bytes.substr(start, cr - start));
        if (cr == bytes.size())
            break;
        if (cr + 1 == bytes.size())
            pendingCr_ = true;
        else if (bytes[cr + 1] != '\n')
            out_ += '\r';
        start = cr + 1;
    }
    WriteAll(fd_, out_.data(), out_.size(), what_);
}

void LfWriter::finish() {
    if (pendingCr_)
        WriteAll(fd_, "\r", 1, what_);
    pendingCr_ = false;
}

} // namespace quillo::mailstore
