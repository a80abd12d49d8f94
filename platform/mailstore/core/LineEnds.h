#pragma once

#include <string>
#include <string_view>

namespace quillo::mailstore {

// Writes a mail to `fd` with LF line ends, as a Maildir file holds it, whatever pieces it comes
// in: a CR that ends one piece waits for the next. A CR not followed by LF stays.
class LfWriter {
public:
    // `what` names the file written, for errors.
    LfWriter(int fd, std::string what) : fd_(fd), what_(std::move(what)) {}

    void write(std::string_view bytes);
    // Writes a CR left waiting at the very end.
    void finish();

private:
    int fd_;
    std::string what_;
    std::string out_;
    bool pendingCr_ = false;
};

} // namespace quillo::mailstore
