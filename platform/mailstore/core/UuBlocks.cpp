#include "UuBlocks.h"

#include <gmime/gmime.h>

#include <cctype>

namespace quillo::mailstore {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The name of "begin <mode> <name>" (empty when it names none), or nothing for another line.
std::optional<std::string_view> BeginLineName(std::string_view line) {
    line = WithoutLineEnd(line);
    if (!line.starts_with("begin "))
        return std::nullopt;
    line.remove_prefix(6);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7')
        ++digits;
    if (digits < 3 || digits > 4 || (digits < line.size() && line[digits] != ' '))
        return std::nullopt;
    line.remove_prefix(std::min(line.size(), digits + 1));
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    return line;
}

// Bytes a data line announces, or nothing when the line cannot be one of a clean block.
std::optional<std::size_t> DataLineLength(std::string_view line) {
    line = WithoutLineEnd(line);
    if (line.empty())
        return std::nullopt;
    for (const char c : line)
        if (c < ' ' || c > '`')
            return std::nullopt;
    const std::size_t length = static_cast<std::size_t>((line[0] - ' ') & 0x3F);
    if (line.size() - 1 < (length * 4 + 2) / 3)
        return std::nullopt;
    return length;
}

struct Block {
    std::size_t end; // offset after the "end" line
    ExtractedFile file;
};

// The block whose "begin" line ends at `dataStart`, decoded by GMime's uudecoder.
std::optional<Block> DecodeBlock(std::string_view text, std::size_t dataStart, std::string_view name) {
    std::size_t announced = 0;
    std::size_t at = dataStart;
    bool dataEnded = false;
    while (at < text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string_view line = text.substr(at, lineEnd - at);
        at = lineEnd;
        if (dataEnded) {
            if (WithoutLineEnd(line) != "end")
                return std::nullopt;
            std::string decoded(announced + 3, '\0');
            int state = GMIME_UUDECODE_STATE_BEGIN;
            guint32 save = 0;
            const std::string_view data = text.substr(dataStart, at - dataStart);
            const std::size_t got = g_mime_encoding_uudecode_step(
                reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                reinterpret_cast<unsigned char*>(decoded.data()), &state, &save);
            if (got != announced)
                return std::nullopt;
            decoded.resize(got);
            return Block{at, {std::string(name), std::move(decoded)}};
        }
        const std::optional<std::size_t> length = DataLineLength(line);
        if (!length)
            return std::nullopt;
        announced += *length;
        dataEnded = *length == 0;
    }
    return std::nullopt;
}

} // namespace

std::optional<UuSplit> TakeUuBlocks(std::string_view text) {
    UuSplit split;
    std::size_t kept = 0; // text before this offset is in split.text or a block
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::optional<std::string_view> name = BeginLineName(text.substr(at, lineEnd - at));
        std::optional<Block> block = name ? DecodeBlock(text, lineEnd, *name) : std::nullopt;
        if (!block) {
            at = lineEnd;
            continue;
        }
        split.text.append(text.substr(kept, at - kept));
        split.files.push_back(std::move(block->file));
        at = kept = block->end;
    }
    if (split.files.empty())
        return std::nullopt;
    split.text.append(text.substr(kept));
    return split;
}

} // namespace quillo::mailstore
