/*
 * Sends an attachment's bytes to a file descriptor in one of three ways: Base64 text through a
 * decoder with its own write buffer, a whole mail unchanged, or other content through a decoding
 * stream. Base64 parts and whole mails held in memory are read in place; everything else passes
 * through a chunk buffer. The loops ask at each piece whether the program should end, so a large
 * attachment does not hold it up. The returned counts are of bytes written, not of encoded bytes
 * read.
 */
#include "PartWriting.h"

#include "Base64Decoder.h"
#include "DecodedText.h"
#include "FileIo.h"
#include "Stopping.h"
#include "StoreError.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace quillo::mailstore {
namespace {

// The encoded bytes of a part without a copy when the message is held in memory.
std::optional<std::string_view> BytesInMemory(GMimeStream* stream) {
    if (!GMIME_IS_STREAM_MEM(stream))
        return std::nullopt;
    const GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!array)
        return std::nullopt;
    // A part's stream can be a window onto the whole mail's array, so its bounds decide what is
    // seen; a negative end means the array's end. Both ends are clamped: for an array of 100
    // bytes, bounds of 120 and 150 give 100 and 100, an empty view instead of a read past the
    // array.
    const gint64 end =
        stream->bound_end < 0 ? gint64(array->len) : std::min(stream->bound_end, gint64(array->len));
    const gint64 start = std::min(stream->bound_start, end);
    // The view points into the stream's array and is valid only as long as that stays in place.
    return std::string_view(reinterpret_cast<const char*>(array->data) + start, std::size_t(end - start));
}

constexpr std::size_t ChunkChars = 256 << 10;

// Takes encoded text in pieces of any length and gathers the decoded bytes for large writes.
// finish() must follow the last take(), or the bytes still in the buffer never reach the file.
class Base64ToFile {
public:
    // encodedSize (when known) bounds the buffer: a small attachment needs no large one.
    Base64ToFile(int fd, const std::string& name, std::size_t encodedSize)
        : fd_(fd), name_(name), buffer_(std::make_unique_for_overwrite<unsigned char[]>(
                                    std::min(FlushAt + Base64Decoder::MaxDecodedSize(ChunkChars),
                                             Base64Decoder::MaxDecodedSize(encodedSize)) +
                                    3)) {}

    void take(std::string_view encoded) {
        while (!encoded.empty()) {
            EndWhenStopRequested("Writing an attachment");
            const std::size_t piece = std::min(encoded.size(), ChunkChars);
            filled_ += decoder_.step(encoded.substr(0, piece), buffer_.get() + filled_);
            encoded.remove_prefix(piece);
            // A full piece of 256 KiB without line breaks decodes to 192 KiB, so four of them
            // reach the mark of 768 KiB; with line breaks it takes a fifth.
            if (filled_ >= FlushAt)
                flush();
        }
    }
    // Writes the rest even when it is far below the flush mark, which for a small attachment is
    // all of it.
    std::uint64_t finish() {
        filled_ += decoder_.finish(buffer_.get() + filled_);
        flush();
        return written_;
    }

private:
    // filled_ is below this mark whenever a piece is decoded, so the buffer has to hold this much
    // plus the output of one piece.
    static constexpr std::size_t FlushAt = 768 << 10;

    void flush() {
        WriteAll(fd_, buffer_.get(), filled_, "attachment '" + name_ + "'");
        written_ += filled_;
        filled_ = 0;
    }

    int fd_;
    // Only a reference: the caller's string must outlive this object.
    const std::string& name_;
    // One decoder serves the whole content, since a piece may end inside a group of four
    // characters.
    Base64Decoder decoder_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t filled_ = 0;
    std::uint64_t written_ = 0;
};

} // namespace

std::uint64_t WriteBase64(GMimeDataWrapper* content, int fd, const std::string& name) {
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    if (const auto bytes = BytesInMemory(raw)) {
        Base64ToFile out(fd, name, bytes->size());
        out.take(*bytes);
        return out.finish();
    }
    // SIZE_MAX stands for a length that is not known here.
    Base64ToFile out(fd, name, SIZE_MAX);
    // The stream may have been read before; without the rewind the file would lack its beginning.
    if (g_mime_stream_reset(raw) != 0)
        throw StoreError("Cannot rewind attachment '" + name + "'");
    const auto chunk = std::make_unique_for_overwrite<char[]>(ChunkChars);
    // A bounded stream answers a read at its end with -1, not 0.
    while (!g_mime_stream_eos(raw)) {
        const ssize_t got = g_mime_stream_read(raw, chunk.get(), ChunkChars);
        if (got < 0 && g_mime_stream_eos(raw))
            break;
        if (got < 0)
            throw StoreError("Cannot read attachment '" + name + "'");
        if (got == 0)
            break;
        out.take(std::string_view(chunk.get(), std::size_t(got)));
    }
    return out.finish();
}

std::uint64_t WriteWholeMail(GMimeStream* source, int fd, const std::string& name) {
    if (const auto bytes = BytesInMemory(source)) {
        WriteAll(fd, bytes->data(), bytes->size(), "attachment '" + name + "'");
        return bytes->size();
    }
    // The substream has its own position and bounds, so the copy starts at the mail's first byte
    // wherever `source` stands.
    GObjectPtr<GMimeStream> whole(g_mime_stream_substream(source, 0, -1));
    const auto chunk = std::make_unique_for_overwrite<char[]>(ChunkChars);
    std::uint64_t written = 0;
    for (;;) {
        EndWhenStopRequested("Writing a mail as an attachment");
        const ssize_t got = g_mime_stream_read(whole.get(), chunk.get(), ChunkChars);
        if (got == 0 || (got < 0 && g_mime_stream_eos(whole.get())))
            return written;
        if (got < 0)
            throw StoreError("Cannot read the mail for attachment '" + name + "'");
        WriteAll(fd, chunk.get(), std::size_t(got), "attachment '" + name + "'");
        written += std::uint64_t(got);
    }
}

std::uint64_t WriteDecoded(GMimeObject* part, int fd, const std::string& name) {
    const GObjectPtr<GMimeStream> decoded = DecodedStream(part, false);
    // A part without a decoded stream leaves the file as it is and counts as 0 bytes, not as a
    // failure.
    if (!decoded)
        return 0;
    const auto chunk = std::make_unique_for_overwrite<char[]>(ChunkChars);
    std::uint64_t written = 0;
    for (;;) {
        EndWhenStopRequested("Writing an attachment");
        const ssize_t got = g_mime_stream_read(decoded.get(), chunk.get(), ChunkChars);
        if (got == 0 || (got < 0 && g_mime_stream_eos(decoded.get())))
            return written;
        if (got < 0)
            throw StoreError("Cannot read attachment '" + name + "'");
        WriteAll(fd, chunk.get(), std::size_t(got), "attachment '" + name + "'");
        written += std::uint64_t(got);
    }
}

} // namespace quillo::mailstore
