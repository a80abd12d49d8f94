/*
 * Scans a mail line by line ahead of the parser and notes the first bound it passes. `take`
 * gathers pieces into lines, and `endLine` hands each to `headerLine` or `bodyLine`; blank lines
 * and boundary lines switch between the two states. Content types seen on the way supply the
 * boundaries to look for. `take` may be called repeatedly, then `finish` once, before the result
 * is read, as both `MeasureMessage` functions do. Where a header can be read in several ways, the
 * count leans towards more parts.
 */
#include "MessageBounds.h"

#include "Stopping.h"
#include "StoreError.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

// Longer boundaries, and more distinct ones, make every line starting with "--" count.
constexpr std::size_t MaxBoundaryBytes = 1000;
constexpr std::size_t MaxBoundaries = 1024;
// A body line is compared with boundaries only: "--", the boundary, "--", line end.
constexpr std::size_t BodyLineKept = MaxBoundaryBytes + 8;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `word` in lower case.
std::size_t FindCaseless(std::string_view text, std::string_view word, std::size_t from = 0) {
    // `from` is held to the text's length, so the search never starts past its end.
    const auto found = std::search(text.begin() + std::min(from, text.size()), text.end(), word.begin(),
                                   word.end(), [](char a, char b) { return Lower(a) == b; });
    return found == text.end() ? std::string_view::npos : std::size_t(found - text.begin());
}

// As the parser takes a header line: a name without blanks or control characters, then ':'.
bool IsField(std::string_view text) {
    for (const char c : text) {
        if (c == ':')
            return true;
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    }
    return false;
}

// "Content-Type", allowing blanks before the colon that a lenient reader might skip.
std::optional<std::string_view> ContentTypeValue(std::string_view text) {
    constexpr std::string_view Name = "content-type";
    // The part compared is as long as the name, so a match can only be at 0.
    if (text.size() < Name.size() || FindCaseless(text.substr(0, Name.size()), Name) != 0)
        return std::nullopt;
    const std::size_t colon = SkipSpaces(text, Name.size());
    if (colon >= text.size() || text[colon] != ':')
        return std::nullopt;
    return text.substr(colon + 1);
}

// A boundary exactly as the parser would compare it, or nothing when it might read it otherwise
// (quoting, continuations, encoded words, charsets).
std::optional<std::string> PlainBoundary(std::string_view value, std::size_t at) {
    std::string_view found;
    if (at < value.size() && value[at] == '"') {
        const std::size_t close = value.find('"', at + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        found = value.substr(at + 1, close - at - 1);
        if (found.find('\\') != std::string_view::npos)
            return std::nullopt;
    } else {
        // An unquoted value runs to the next ';' or to the end.
        found = TrimEnd(value.substr(at, value.find(';', at) - std::min(at, value.size())));
        if (found.find_first_of(" \t\"(") != std::string_view::npos)
            return std::nullopt;
    }
    // `boundaryOf` trims the line it compares, so the boundary has to be trimmed too, even inside
    // quotes.
    found = TrimEnd(found);
    if (found.empty() || found.size() > MaxBoundaryBytes || found.find("=?") != std::string_view::npos)
        return std::nullopt;
    for (const char c : found)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;
    return std::string(found);
}

} // namespace

void MessageBounds::take(std::string_view bytes) {
    while (!bytes.empty() && exceeded_.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece =
            bytes.substr(0, newline == std::string_view::npos ? bytes.size() : newline);
        // Only the start of a line is kept, but `lineBytes_` counts all of it. A body line of 5000
        // bytes leaves 1008 in `line_`; what was cut off matters only if it is more than blanks.
        const std::size_t kept = state_ == State::Header ? MaxFieldBytes + 1 : BodyLineKept;
        const std::size_t room = kept - std::min(kept, line_.size());
        line_.append(piece.substr(0, room));
        if (!lineTailHasText_ && piece.size() > room)
            lineTailHasText_ = !TrimEnd(piece.substr(room)).empty();
        lineBytes_ += piece.size();
        bytes.remove_prefix(piece.size());
        // Stops without waiting for the line's end, so a header that has no line breaks is not
        // read on.
        if (state_ == State::Header && lineBytes_ > MaxFieldBytes)
            exceed("a header line of more than " + std::to_string(MaxFieldBytes) + " bytes");
        else if (newline != std::string_view::npos) {
            // The newline counts too, or `offset_` would drift from the real position.
            ++lineBytes_;
            bytes.remove_prefix(1);
            endLine();
        }
    }
}

void MessageBounds::finish() {
    // A last line without a newline is still a line, and a Content-Type still open at the end has
    // yet to be read.
    if (exceeded_.empty() && lineBytes_ > 0)
        endLine();
    if (exceeded_.empty() && state_ == State::Header)
        endField();
    if (exceeded_.empty() && topBlock_)
        headerEnd_ = offset_; // all of it is header
}

void MessageBounds::endLine() {
    std::string_view text = line_;
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    if (state_ == State::Header)
        headerLine(text);
    else
        bodyLine(text);
    // Moved on only now, because `endBlock` adds `lineBytes_` to the offset of the line's start.
    offset_ += lineBytes_;
    line_.clear();
    lineBytes_ = 0;
    lineTailHasText_ = false;
}

void MessageBounds::headerLine(std::string_view text) {
    // `held_` runs over the whole mail: the header blocks, plus multipart text outside the parts.
    held_ += lineBytes_;
    if (held_ > MaxHeldBytes)
        return exceed("more than " + std::to_string(MaxHeldBytes) + " bytes of header and multipart text");
    if (text.empty()) {
        endField();
        return endBlock();
    }
    // A folded line continues the field before it, so its bytes count towards that field and a
    // Content-Type is joined before it is read.
    if (text[0] == ' ' || text[0] == '\t') {
        fieldBytes_ += lineBytes_;
        if (inContentType_)
            contentType_.append(text);
    } else {
        endField();
        // The parser reads a header line here; a part begins here where it ended the block early.
        if (boundaryOf(text) == Boundary::Open)
            countPart();
        fieldBytes_ = lineBytes_;
        // The count is not reset per block, so it limits the fields of all blocks together.
        if (IsField(text) && ++fields_ > MaxHeaderFields)
            return exceed("more than " + std::to_string(MaxHeaderFields) + " header fields");
        if (const auto value = ContentTypeValue(text)) {
            inContentType_ = true;
            contentType_ = *value;
        }
    }
    if (fieldBytes_ > MaxFieldBytes)
        exceed("a header field of more than " + std::to_string(MaxFieldBytes) + " bytes");
}

void MessageBounds::bodyLine(std::string_view text) {
    // Set for the text before a multipart's first part and after its last; the content of ordinary
    // parts is not counted.
    if (textIsHeld_) {
        held_ += lineBytes_;
        if (held_ > MaxHeldBytes)
            return exceed("more than " + std::to_string(MaxHeldBytes) +
                          " bytes of header and multipart text");
    }
    switch (boundaryOf(text)) {
    case Boundary::Open:
        // A boundary line begins the next part's header block.
        state_ = State::Header;
        blockAtBoundary_ = true;
        return countPart();
    case Boundary::Close:
        textIsHeld_ = true; // what follows the last part
        return;
    case Boundary::None:
        return;
    }
}

void MessageBounds::endField() {
    // Runs once the next field, a blank line or the end shows that no continuation follows.
    if (inContentType_)
        readContentType(contentType_);
    inContentType_ = false;
    contentType_.clear();
    fieldBytes_ = 0;
}

void MessageBounds::endBlock() {
    if (topBlock_)
        headerEnd_ = offset_ + lineBytes_;
    topBlock_ = false;
    // A message's header block follows, or may: every part of a digest is one unless it says otherwise.
    if (blockMessage_ || (digestSeen_ && blockAtBoundary_)) {
        state_ = State::Header;
        countPart();
    } else {
        state_ = State::Body;
        textIsHeld_ = blockMultipart_;
    }
    blockMultipart_ = blockMessage_ = blockAtBoundary_ = false;
}

void MessageBounds::readContentType(std::string_view value) {
    // Flags are only ever added, so a block with two Content-Type fields counts as whatever either
    // of them says.
    blockMultipart_ = blockMultipart_ || FindCaseless(value, "multipart") != std::string_view::npos;
    blockMessage_ = blockMessage_ || FindCaseless(value, "message/") != std::string_view::npos;
    digestSeen_ = digestSeen_ || FindCaseless(value, "digest") != std::string_view::npos;
    readBoundaries(value);
}

void MessageBounds::readBoundaries(std::string_view value) {
    constexpr std::string_view Name = "boundary";
    // Looks at each "boundary" in the value, not just the first, since a parser might pick another
    // one.
    for (std::size_t at = FindCaseless(value, Name); at != std::string_view::npos;
         at = FindCaseless(value, Name, at + Name.size())) {
        const std::size_t equals = SkipSpaces(value, at + Name.size());
        if (equals < value.size() && value[equals] != '=' && value[equals] != '*')
            continue; // a word in another parameter
        const std::optional<std::string> boundary = equals < value.size() && value[equals] == '='
                                                        ? PlainBoundary(value, SkipSpaces(value, equals + 1))
                                                        : std::nullopt;
        // `boundary="abc"` stores "abc", whereas `boundary*0="ab"` or an unclear quoting gives
        // nothing to compare, and from then on every line starting with "--" counts as a part.
        if (!boundary || boundaries_.size() >= MaxBoundaries)
            anyDashLine_ = true;
        else
            boundaries_.insert(*boundary);
    }
}

// Boundaries of all levels share one set, so a line matches whether or not its multipart is still
// open.
MessageBounds::Boundary MessageBounds::boundaryOf(std::string_view text) const {
    if (text.size() < 2 || text[0] != '-' || text[1] != '-')
        return Boundary::None;
    if (anyDashLine_)
        return Boundary::Open;
    if (lineTailHasText_)
        return Boundary::None; // longer than any boundary kept
    const std::string_view key = TrimEnd(text.substr(2));
    if (boundaries_.contains(std::string(key)))
        return Boundary::Open;
    // For "--abc--" the key is "abc--", which closes "abc"; had "abc--" itself been declared as a
    // boundary, the test above would have taken it as an opening.
    if (key.ends_with("--") && boundaries_.contains(std::string(TrimEnd(key.substr(0, key.size() - 2)))))
        return Boundary::Close;
    return Boundary::None;
}

void MessageBounds::countPart() {
    if (++parts_ > MaxParts)
        exceed("more than " + std::to_string(MaxParts) + " parts or nesting levels");
}

void MessageBounds::exceed(std::string what) {
    // The first reason stays; once it is set, `take` and `finish` do nothing more.
    if (exceeded_.empty())
        exceeded_ = std::move(what);
}

namespace {
constexpr std::size_t ChunkBytes = 256 << 10;
} // namespace

MessageBounds MeasureMessage(std::string_view bytes) {
    MessageBounds bounds;
    // Goes in chunks of 256 KiB so that a stop request is noticed within a large mail.
    for (std::size_t at = 0; at < bytes.size() && bounds.exceeded().empty(); at += ChunkBytes) {
        EndWhenStopRequested("Reading a mail");
        bounds.take(bytes.substr(at, ChunkBytes));
    }
    bounds.finish();
    return bounds;
}

MessageBounds MeasureMessage(int fd, const std::string& file) {
    // Leaves the descriptor wherever reading stopped, so a caller must rewind before using it
    // again.
    if (lseek(fd, 0, SEEK_SET) != 0)
        ThrowSystemError("Cannot read", file, errno);
    const auto chunk = std::make_unique_for_overwrite<char[]>(ChunkBytes);
    MessageBounds bounds;
    while (bounds.exceeded().empty()) {
        EndWhenStopRequested("Reading a mail");
        const ssize_t got = read(fd, chunk.get(), ChunkBytes);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowSystemError("Cannot read", file, errno);
        bounds.take(std::string_view(chunk.get(), std::size_t(got)));
    }
    bounds.finish();
    return bounds;
}

} // namespace quillo::mailstore
