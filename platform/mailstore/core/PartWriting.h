#pragma once

#include "GObjectPtr.h"

#include <cstdint>
#include <string>

#include <gmime/gmime.h>

namespace quillo::mailstore {

// Writing an attachment's content to a file by streaming; each returns the bytes written, throws
// StoreError naming the attachment on failure, and ends when the program is asked to end.

// Base64 decoded straight from the message's bytes, in large writes.
std::uint64_t WriteBase64(GMimeDataWrapper* content, int fd, const std::string& name);
// The whole mail as it stands: what the parser would write again could differ, and a mail beyond
// the parser's bounds was never parsed.
std::uint64_t WriteWholeMail(GMimeStream* source, int fd, const std::string& name);
// Any other content, its transfer encoding undone.
std::uint64_t WriteDecoded(GMimeObject* part, int fd, const std::string& name);

// A GMime stream onto `fd` that the caller keeps owning.
class OutputStream {
public:
    // A pipe stream writes straight through; a file stream would seek before every piece.
    explicit OutputStream(int fd) : stream_(g_mime_stream_pipe_new(fd)) {
        g_mime_stream_pipe_set_owner(GMIME_STREAM_PIPE(stream_.get()), FALSE);
    }
    GMimeStream* get() const { return stream_.get(); }

private:
    GObjectPtr<GMimeStream> stream_;
};

} // namespace quillo::mailstore
