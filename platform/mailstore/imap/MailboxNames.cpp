/*
 * Translates archive names to the server's mailbox names and back, and quotes a mailbox for an
 * IMAP command. Both directions split the name at one separator, run each part through iconv and
 * join the results with the other separator. A name that does not fit throws on the way out but
 * yields nothing on the way in, so a caller can pass over foreign mailboxes.
 */
#include "MailboxNames.h"

#include "StoreError.h"

#include <cerrno>
#include <iconv.h>

namespace quillo::mailstore {
namespace {

constexpr const char* ModifiedUtf7 = "UTF-7-IMAP"; // glibc's converter of RFC 3501's encoding

// Nothing when the text is not valid in `from`.
std::optional<std::string> Convert(std::string_view text, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw StoreError(std::string("The system cannot convert ") + from + " to " + to);
    // Too small a buffer would look like invalid text, since any failure of iconv ends in nothing;
    // hence the generous size.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // The second call, without input, flushes the shift state: "é" becomes "&AOk-", and the
    // closing "-" may come only then.
    const bool ok = iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(converter, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

// "Mail/Jörg" with the delimiter '.' becomes "Mail.J&APY-rg".
std::string MailboxForArchive(std::string_view displayName, char delimiter) {
    std::string mailbox;
    std::size_t start = 0;
    while (true) {
        // After a trailing '/' start equals the size, so one more round runs and finds the empty
        // part.
        const std::size_t slash = std::min(displayName.find('/', start), displayName.size());
        const std::string_view part = displayName.substr(start, slash - start);
        if (part.empty())
            throw StoreError("The archive name '" + std::string(displayName) + "' has an empty part");
        if (delimiter != '/' && delimiter != '\0' && part.find(delimiter) != std::string_view::npos)
            throw StoreError("The archive name '" + std::string(displayName) + "' holds '" +
                             std::string(1, delimiter) + "', which separates mailboxes on this IMAP server");
        const auto encoded = Convert(part, "UTF-8", ModifiedUtf7);
        if (!encoded)
            throw StoreError("The archive name '" + std::string(displayName) + "' is not valid UTF-8 text");
        if (!mailbox.empty())
            mailbox += delimiter;
        mailbox += *encoded;
        if (slash == displayName.size())
            return mailbox;
        start = slash + 1;
    }
}

std::optional<std::string> ArchiveForMailbox(std::string_view mailbox, char delimiter) {
    std::string display;
    std::size_t start = 0;
    while (true) {
        const std::size_t end =
            delimiter == '\0' ? mailbox.size() : std::min(mailbox.find(delimiter, start), mailbox.size());
        const std::string_view part = mailbox.substr(start, end - start);
        const auto decoded = Convert(part, ModifiedUtf7, "UTF-8");
        // A '/' inside a decoded part, as in "a/b" under the delimiter '.', would read as two
        // parts of an archive.
        if (part.empty() || !decoded || decoded->find('/') != std::string::npos)
            return std::nullopt;
        if (!display.empty())
            display += '/';
        display += *decoded;
        if (end == mailbox.size())
            return display;
        start = end + 1;
    }
}

// An empty mailbox gives a pair of quote marks, so an empty result can only mean a byte outside
// printable ASCII.
std::string QuotedMailbox(const std::string& mailbox) {
    std::string quoted = "\"";
    for (const char c : mailbox) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return {};
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace quillo::mailstore
