// What the parsed mail lists in place of a container part: the files a TNEF part or the text
// body carries, the parts inside an opaque-signed S/MIME container.
#include "MailMessage.h"

#include "GObjectPtr.h"
#include "TnefParts.h"
#include "UuBlocks.h"

#include <gmime/gmime.h>

namespace quillo::mailstore {
namespace {

// Whether a text may hold a uuencoded block, read in pieces, so that a large text without one is
// never held whole.
bool MayHoldUuBlock(GMimeDataWrapper* content) {
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    if (!raw || g_mime_stream_reset(raw) != 0)
        return false;
    GObjectPtr<GMimeStream> decoded(g_mime_stream_filter_new(raw));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        GObjectPtr<GMimeFilter> filter(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter.get());
    }
    constexpr std::string_view Begin = "\nbegin ";
    std::string window = "\n"; // the text's first line starts as any other
    std::string chunk(64 << 10, '\0');
    for (;;) {
        const ssize_t got = g_mime_stream_read(decoded.get(), chunk.data(), chunk.size());
        if (got <= 0)
            return false;
        window.append(chunk.data(), static_cast<std::size_t>(got));
        if (window.find(Begin) != std::string::npos)
            return true;
        window.erase(0, window.size() - std::min(window.size(), Begin.size() - 1));
    }
}

} // namespace

void MailMessage::addFile(ExtractedFile file, const Within& within) {
    add(CleanFileName(file.name.c_str()), nullptr, within).bytes =
        std::make_shared<const std::string>(std::move(file.bytes));
}

bool MailMessage::unpack(GMimeObject* part, const std::string& name, int depth, const Within& within) {
    if (!GMIME_IS_PART(part))
        return false;
    if (IsTnefPart(part, name)) {
        std::optional<std::string> stream = DecodedContent(part);
        std::vector<ExtractedFile> files =
            stream ? TnefFiles(std::move(*stream)) : std::vector<ExtractedFile>{};
        for (ExtractedFile& file : files)
            addFile(std::move(file), within);
        return !files.empty();
    }
    std::optional<SignedContent> content = OpenSignedContent(part);
    if (!content)
        return false;
    GMimeObject* entity = content->entity.get();
    const Within inside{nullptr, content->source.get(), content->signature};
    opened_.push_back(std::move(*content));
    collect(entity, depth + 1, inside);
    return true;
}

void MailMessage::takeUuBlocks(const Within& within) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(textBody_));
    const gint64 size = content ? g_mime_stream_length(g_mime_data_wrapper_get_stream(content)) : -1;
    if (size < 0 || static_cast<std::size_t>(size) > MaxUnpackedPartBytes || !MayHoldUuBlock(content))
        return;
    std::optional<UuSplit> split = TakeUuBlocks(bodyText(textBody_));
    if (!split)
        return;
    textBodyText_ = std::move(split->text);
    for (ExtractedFile& file : split->files)
        addFile(std::move(file), within);
}

} // namespace quillo::mailstore
