#include "AttachedMessage.h"

#include "GObjectPtr.h"
#include "StoreError.h"

#include <gmime/gmime.h>

#include <string_view>

namespace quillo::mailstore {
namespace {

constexpr std::size_t ChunkBytes = 64 << 10;
// Bounds the search for the end of a part's header block; real ones are a few hundred bytes.
constexpr gint64 MaxHeaderBlock = 1 << 20;

// The offset where `pattern` next starts at or after `from`, or nothing before `limit`.
std::optional<gint64> Find(GMimeStream* stream, gint64 from, gint64 limit, std::string_view pattern) {
    std::string window;
    gint64 windowStart = from;
    char chunk[ChunkBytes];
    if (g_mime_stream_seek(stream, from, GMIME_STREAM_SEEK_SET) < 0)
        return std::nullopt;
    while (windowStart + static_cast<gint64>(window.size()) < limit) {
        const ssize_t got = g_mime_stream_read(stream, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        window.append(chunk, static_cast<std::size_t>(got));
        if (const auto at = window.find(pattern); at != std::string::npos) {
            const gint64 found = windowStart + static_cast<gint64>(at);
            return found < limit ? std::optional(found) : std::nullopt;
        }
        // Keep what could be the start of a match that the next chunk completes.
        const std::size_t keep = std::min(window.size(), pattern.size() - 1);
        windowStart += static_cast<gint64>(window.size() - keep);
        window.erase(0, window.size() - keep);
    }
    return std::nullopt;
}

// The offset after the empty line that ends the part's header block.
std::optional<gint64> ContentStart(GMimeStream* source, GMimeObject* part) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(part);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    if (count == 0)
        return std::nullopt;
    const gint64 lastHeader = g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, count - 1));
    if (lastHeader < 0)
        return std::nullopt;
    const gint64 limit = lastHeader + MaxHeaderBlock;
    const std::optional<gint64> lf = Find(source, lastHeader, limit, "\n\n");
    const std::optional<gint64> crlf = Find(source, lastHeader, limit, "\n\r\n");
    if (lf && (!crlf || *lf < *crlf))
        return *lf + 2;
    if (crlf)
        return *crlf + 3;
    return std::nullopt;
}

// The offset where the content ends: before the line break that belongs to the next boundary.
gint64 ContentEnd(GMimeStream* source, gint64 start, const char* enclosingBoundary) {
    const gint64 length = g_mime_stream_length(source);
    if (!enclosingBoundary)
        return length;
    const std::string delimiter = std::string("\n--") + enclosingBoundary;
    const std::optional<gint64> next = Find(source, start - 1, length, delimiter);
    if (!next)
        return length; // an unclosed multipart: the rest of the mail, as the parser takes it
    gint64 end = std::max(*next, start);
    char before = 0;
    if (end > start && g_mime_stream_seek(source, end - 1, GMIME_STREAM_SEEK_SET) >= 0 &&
        g_mime_stream_read(source, &before, 1) == 1 && before == '\r')
        --end;
    return end;
}

} // namespace

std::optional<std::uint64_t> WriteAttachedMessageAsItStands(GMimeStream* source, GMimeObject* part,
                                                             const char* enclosingBoundary, int fd,
                                                             const std::string& name) {
    if (!source)
        return std::nullopt;
    const std::optional<gint64> start = ContentStart(source, part);
    if (!start)
        return std::nullopt;
    const gint64 end = ContentEnd(source, *start, enclosingBoundary);

    GObjectPtr<GMimeStream> content(g_mime_stream_substream(source, *start, end));
    GObjectPtr<GMimeStream> out(g_mime_stream_pipe_new(fd));
    g_mime_stream_pipe_set_owner(GMIME_STREAM_PIPE(out.get()), FALSE);
    GObjectPtr<GMimeStream> decoded(g_mime_stream_filter_new(content.get()));
    const char* encodingName = g_mime_object_get_header(part, "Content-Transfer-Encoding");
    const GMimeContentEncoding encoding =
        encodingName ? g_mime_content_encoding_from_string(encodingName) : GMIME_CONTENT_ENCODING_DEFAULT;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        GObjectPtr<GMimeFilter> filter(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter.get());
    }
    const gint64 written = g_mime_stream_write_to_stream(decoded.get(), out.get());
    if (written < 0)
        throw StoreError("Cannot write attachment '" + name + "'");
    return static_cast<std::uint64_t>(written);
}

} // namespace quillo::mailstore
