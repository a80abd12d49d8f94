#include "UuBlocks.h"

#include "Stopping.h"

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

// The data line without what its length character does not cover (a line end, a checksum
// character), or nothing when the line cannot be one of a clean block.
std::optional<std::string_view> DataLine(std::string_view line) {
    line = WithoutLineEnd(line);
    if (line.empty())
        return line; // a line of no bytes whose blank was dropped on the way
    for (const char c : line)
        if (c < ' ' || c > '`')
            return std::nullopt;
    const std::size_t length = static_cast<std::size_t>((line[0] - ' ') & 0x3F);
    const std::size_t needed = 1 + (length + 2) / 3 * 4;
    if (line.size() < 1 + (length * 4 + 2) / 3)
        return std::nullopt;
    return line.substr(0, std::min(line.size(), needed));
}

struct Block {
    std::size_t end; // offset after the "end" line
    ExtractedFile file;
};

std::size_t Announced(std::string_view dataLine) {
    return dataLine.empty() ? 0 : static_cast<std::size_t>((dataLine[0] - ' ') & 0x3F);
}

// The block whose "begin" line ends at `dataStart`, decoded by GMime's uudecoder. The decoder
// takes any character after a line's last group as the next line's length, so it gets the lines
// cut to their groups, each ending in LF.
std::optional<Block> DecodeBlock(std::string_view text, std::size_t dataStart, std::string_view name) {
    std::string data;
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
            std::string decoded(data.size(), '\0'); // four characters give three bytes at most
            int state = GMIME_UUDECODE_STATE_BEGIN;
            guint32 save = 0;
            const std::size_t got = g_mime_encoding_uudecode_step(
                reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                reinterpret_cast<unsigned char*>(decoded.data()), &state, &save);
            if (got != announced)
                return std::nullopt;
            decoded.resize(got);
            return Block{at, {std::string(name), std::move(decoded)}};
        }
        const std::optional<std::string_view> dataLine = DataLine(line);
        if (!dataLine)
            return std::nullopt;
        announced += Announced(*dataLine);
        dataEnded = Announced(*dataLine) == 0;
        data.append(dataLine->empty() ? std::string_view("`") : *dataLine).append("\n");
    }
    return std::nullopt;
}

} // namespace

std::optional<UuSplit> TakeUuBlocks(std::string_view text, std::size_t maxBlocks) {
    UuSplit split;
    std::size_t kept = 0; // text before this offset is in split.text or a block
    std::size_t at = 0;
    for (std::size_t line = 0; at < text.size(); ++line) {
        if (line % 4096 == 0)
            EndWhenStopRequested("Reading a mail's uuencoded blocks");
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::optional<std::string_view> name = BeginLineName(text.substr(at, lineEnd - at));
        std::optional<Block> block = name ? DecodeBlock(text, lineEnd, *name) : std::nullopt;
        if (!block) {
            at = lineEnd;
            continue;
        }
        if (split.files.size() == maxBlocks) {
            split.moreBlocks = true;
            break;
        }
        split.text.append(text.substr(kept, at - kept));
        split.files.push_back(std::move(block->file));
        at = kept = block->end;
    }
    if (split.files.empty() && !split.moreBlocks)
        return std::nullopt;
    split.text.append(text.substr(kept));
    return split;
}

} // namespace quillo::mailstore
