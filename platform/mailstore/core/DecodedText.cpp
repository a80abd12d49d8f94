/*
 * Gives a mail part's text as UTF-8 by reading its stored content through a chain of GMime
 * filters. DecodedStream builds the chain, and ReadPartText pulls chunks from it until the end or
 * the limit, trims with CutText and hands the result to CleanText. Decoding happens while reading,
 * so memory use follows the limit and not the size of the part.
 */
#include "DecodedText.h"

#include "MailMessage.h"
#include "Stopping.h"

#include <gmime/gmime.h>

namespace quillo::mailstore {

GObjectPtr<GMimeStream> DecodedStream(GMimeObject* part, bool toUtf8) {
    GMimeDataWrapper* content = GMIME_IS_PART(part) ? g_mime_part_get_content(GMIME_PART(part)) : nullptr;
    GMimeStream* raw = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    // The part's own stream is the source and keeps its position between uses, so it is rewound
    // here. For the same reason two decoded streams of one part must not be read in turns.
    if (!raw || g_mime_stream_reset(raw) != 0)
        return GObjectPtr<GMimeStream>(nullptr);
    GObjectPtr<GMimeStream> decoded(g_mime_stream_filter_new(raw));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    // Other encodings, such as 7bit or 8bit, pass through unchanged. This filter is added before
    // the charset filter because filters run in the order they are added.
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        GObjectPtr<GMimeFilter> filter(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter.get());
    }
    // As the parser's own text reading does: a named charset other than UTF-8 is converted.
    const char* charset = toUtf8 ? g_mime_object_get_content_type_parameter(part, "charset") : nullptr;
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0)
        if (GObjectPtr<GMimeFilter> filter(g_mime_filter_charset_new(charset, "utf-8")); filter)
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter.get());
    return decoded;
}

void CutText(std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return;
    std::size_t end = limit;
    // If the first byte to be dropped continues a character, that character began before the cut
    // and goes entirely: "aé" is 61 C3 A9, so a limit of 2 leaves just "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // a byte inside a character
    text.resize(end);
}

PartText ReadPartText(GMimeObject* part, std::size_t limit) {
    PartText result;
    const GObjectPtr<GMimeStream> decoded = DecodedStream(part, true);
    if (!decoded)
        return result;
    std::string utf8;
    char chunk[64 << 10];
    for (;;) {
        EndWhenStopRequested("Reading a mail's text");
        // A bounded stream answers a read at its end with -1, not 0.
        const ssize_t got = g_mime_stream_read(decoded.get(), chunk, sizeof chunk);
        if (got <= 0)
            break;
        utf8.append(chunk, std::size_t(got));
        // A text of exactly `limit` bytes is not cut. The buffer exceeds the limit by one chunk at
        // most.
        if (utf8.size() > limit) {
            result.cut = true;
            CutText(utf8, limit);
            break;
        }
    }
    result.text = CleanText(utf8.c_str());
    return result;
}

} // namespace quillo::mailstore
