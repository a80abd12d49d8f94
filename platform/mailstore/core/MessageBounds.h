#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillo::mailstore {

// The parser builds objects for every part and header field, holds header text and the text
// around a multipart's parts in memory, and recurses once per nesting level: a 10 MB mail can make
// it take gigabytes. One pass over the mail's bytes, in constant memory, counts what it would
// build without building it, so that a mail beyond these bounds is never parsed.
//
// The counts err on the high side wherever the parser's reading is in doubt: a boundary it might
// decode or unfold makes every line starting with "--" count as a new part, a header block it might
// end early counts to its empty line, a block after which a message may begin counts as a part.
// Every part lies at least one level deeper than the one holding it, so the part bound also bounds
// the nesting.
class MessageBounds {
public:
    static constexpr std::uint64_t MaxParts = 1024;
    static constexpr std::uint64_t MaxHeaderFields = 20000;
    static constexpr std::uint64_t MaxFieldBytes = 1 << 20;
    // Header blocks and the text before and after a multipart's parts: the parser holds both.
    static constexpr std::uint64_t MaxHeldBytes = 10 << 20;

    void take(std::string_view bytes);
    void finish();

    // Empty while the mail is within bounds, else what it exceeds, in words.
    const std::string& exceeded() const { return exceeded_; }
    // The parts counted (on the high side, as above).
    std::uint64_t parts() const { return parts_; }
    // Where the mail's own header block ends (after its empty line), once seen within bounds.
    std::optional<std::uint64_t> headerEnd() const { return headerEnd_; }

private:
    enum class Boundary { None, Open, Close };
    enum class State { Header, Body };

    void endLine();
    void headerLine(std::string_view text);
    void bodyLine(std::string_view text);
    void endField();
    void endBlock();
    void readContentType(std::string_view value);
    void readBoundaries(std::string_view value);
    Boundary boundaryOf(std::string_view text) const;
    void countPart();
    void exceed(std::string what);

    State state_ = State::Header;
    bool topBlock_ = true;
    std::uint64_t offset_ = 0; // of the line being read
    std::string line_;         // as much of it as is needed
    std::uint64_t lineBytes_ = 0;
    bool lineTailHasText_ = false; // beyond what is kept

    std::uint64_t fieldBytes_ = 0;
    bool inContentType_ = false;
    std::string contentType_; // unfolded
    bool blockMultipart_ = false;
    bool blockMessage_ = false;
    bool blockAtBoundary_ = false; // began after a boundary line
    bool digestSeen_ = false;
    bool textIsHeld_ = false; // body text the parser keeps in memory (before and after parts)

    bool anyDashLine_ = false; // a boundary could not be read for sure
    std::unordered_set<std::string> boundaries_;

    std::uint64_t parts_ = 0;
    std::uint64_t fields_ = 0;
    std::uint64_t held_ = 0;
    std::string exceeded_;
    std::optional<std::uint64_t> headerEnd_;
};

// Both stop with a StoreError when the program is asked to end.
MessageBounds MeasureMessage(std::string_view bytes);
// Reads `fd` from its start; stops early once a bound is passed. `file` names it in errors.
MessageBounds MeasureMessage(int fd, const std::string& file);

} // namespace quillo::mailstore
