/*
 * Undoes a leaf part's transfer encoding into a string, after its encoded length has been checked
 * and charged to the mail's budget.
 */
#include "PartFiles.h"

#include "GObjectPtr.h"
#include "MailBudget.h"
#include "Stopping.h"

#include <gmime/gmime.h>

namespace quillo::mailstore {

std::optional<std::string> DecodedContent(GMimeObject* part, MailBudget& budget) {
    EndWhenStopRequested("Unpacking a mail's part");
    // A multipart or an embedded message is no GMimePart and yields nothing.
    GMimeDataWrapper* content = GMIME_IS_PART(part) ? g_mime_part_get_content(GMIME_PART(part)) : nullptr;
    if (!content)
        return std::nullopt;
    // Negative when the length is unknown, which must be ruled out before the cast makes it a huge
    // number. The budget is drawn on last, so a part that is too large costs it nothing.
    const gint64 encodedSize = g_mime_stream_length(g_mime_data_wrapper_get_stream(content));
    // Decoding never makes content larger than its encoded form.
    if (encodedSize < 0 || static_cast<std::size_t>(encodedSize) > MaxUnpackedPartBytes ||
        !budget.draw(MailBudget::Item::DecodedBytes, std::uint64_t(encodedSize)))
        return std::nullopt;
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, out.get()) < 0)
        return std::nullopt;
    // The array still belongs to `out`, hence the copy into the result.
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

} // namespace quillo::mailstore
