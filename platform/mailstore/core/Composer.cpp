#include "Composer.h"

#include "GObjectPtr.h"

#include <ctime>
#include <gmime/gmime.h>
#include <string_view>

namespace quillo::mailstore {
namespace {

constexpr std::size_t EncodedWordBytes = 45; // 60 base64 characters: each word fits a folded line
constexpr std::size_t PlainSubjectLimit = 900;

std::string Valid(const std::string& text) {
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid.get();
}

bool FitsPlainHeader(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    // Blanks at either end do not survive a plain header: only an encoded word keeps them.
    const bool blankAtAnEnd = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    return !blankAtAnEnd && text.size() <= PlainSubjectLimit && text.find("=?") == std::string_view::npos;
}

std::string EncodedWords(const std::string& utf8) {
    std::string header;
    for (std::size_t start = 0; start < utf8.size();) {
        std::size_t end = std::min(start + EncodedWordBytes, utf8.size());
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end; // never split a character between two words
        GCharPtr base64(g_base64_encode(reinterpret_cast<const guchar*>(utf8.data() + start), end - start));
        if (!header.empty())
            header += "\n ";
        header += "=?UTF-8?B?";
        header += base64.get();
        header += "?=";
        start = end;
    }
    return header;
}

std::string SubjectHeader(const std::string& subject) {
    const std::string valid = Valid(subject);
    return "Subject: " + (FitsPlainHeader(valid) ? valid : EncodedWords(valid)) + "\n";
}

std::string DateHeader(std::int64_t unixTime) {
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm local{};
    localtime_r(&time, &local);
    const long offset = local.tm_gmtoff / 60;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Date: %s, %d %s %d %02d:%02d:%02d %c%02ld%02ld\n",
                  Days[local.tm_wday], local.tm_mday, Months[local.tm_mon], local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return buffer;
}

// Quoted-printable that keeps every byte and stays readable: a line of the content is a line of
// the message, a CR before its line break is written "=0D" (a reader's CR LF comes back as it
// was), and only "=", control characters, bytes beyond ASCII and blanks before a break are escaped.
std::string QuotedPrintable(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    constexpr std::size_t LineLimit = 76;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t column = 0;
    const auto put = [&](std::string_view piece) {
        if (column + piece.size() > LineLimit - 1) { // room for the soft break's "="
            out += "=\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            out += '\n';
            column = 0;
            continue;
        }
        const bool beforeBreak = i + 1 == text.size() || text[i + 1] == '\n' ||
                                 (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        const bool plain = (byte >= 0x21 && byte <= 0x7E && byte != '=') ||
                           ((byte == ' ' || byte == '\t') && !beforeBreak);
        if (plain) {
            put(std::string_view(text).substr(i, 1));
        } else {
            const char escaped[] = {'=', Hex[byte >> 4], Hex[byte & 0x0F]};
            put(std::string_view(escaped, 3));
        }
    }
    return out;
}

std::string MessageId() {
    GCharPtr uuid(g_uuid_string_random());
    return std::string("Message-ID: <") + uuid.get() + "@quillo.localhost>\n";
}

} // namespace

std::string ComposeEntry(const Draft& draft, std::int64_t unixTime) {
    std::string message = "From: Quillo <quillo@localhost>\n";
    message += DateHeader(unixTime);
    message += SubjectHeader(draft.subject);
    message += MessageId();
    message += std::string(LogMarkHeader) + ": " + std::to_string(draft.logMark) + "\n";
    message += "MIME-Version: 1.0\n"
               "Content-Type: text/plain; charset=utf-8\n"
               "Content-Transfer-Encoding: quoted-printable\n\n";
    message += QuotedPrintable(Valid(draft.content));
    if (!message.ends_with('\n')) // a soft line break, which adds nothing
        message += "=\n";

    return message;
}

} // namespace quillo::mailstore
