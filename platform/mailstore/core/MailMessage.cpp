/*
 * Builds a mail object from a file, a descriptor or bytes. The source is measured first; only a
 * mail within bounds is parsed whole, while another gives at most its header block. The
 * constructor then walks the part tree with `collect`, which picks the two bodies, lets `unpack`
 * replace a container by its contents and lists the rest through `add`. Entries made from parts
 * hold pointers, not bytes, and `bodyText` and `writeAttachment` decode them later, so the message
 * and its source stream must live as long as the object.
 */
#include "MailMessage.h"

#include "AttachedMessage.h"
#include "DecodedText.h"
#include "FileIo.h"
#include "GMimeSetup.h"
#include "MessageBounds.h"
#include "PartWriting.h"
#include "Stopping.h"
#include "StoreError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gmime/gmime.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

// Deeper structures are not walked: nobody writes them, and it bounds the recursion.
constexpr int MaxDepth = 64;
// Up to 8 MiB a mail is loaded into memory; above that it is parsed from its file.
constexpr off_t ReadWholeLimit = 8 << 20;

// The caller owns the message returned, which is null when the parser finds none.
GMimeMessage* Parse(GMimeStream* stream) {
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    // With a persistent stream the parts refer to ranges of `stream` instead of copies in memory,
    // so the stream has to stay open and unchanged while the message is in use.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return g_mime_parser_construct_message(parser.get(), LenientParserOptions());
}

std::string ExtensionFor(GMimeObject* part) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (GMIME_IS_MESSAGE_PART(part))
        return ".eml";
    if (type && g_mime_content_type_is_type(type, "text", "plain"))
        return ".txt";
    if (type && g_mime_content_type_is_type(type, "text", "html"))
        return ".html";
    return ".bin";
}

// An RFC 2231 value spells a NUL "%00", and decoded into a C string it would end the name
// ("a%00b.dll" as "a"): such a header's parameter is read again with the NUL spelt "_".
GObjectPtr<GMimeParamList> ParametersWithNulsShown(GMimeObject* part, const char* header) {
    // Works on the raw header, because the parsed parameter has already lost what followed the
    // NUL.
    const char* raw = g_mime_object_get_header(part, header);
    const char* parameters = raw ? std::strchr(raw, ';') : nullptr;
    if (!parameters || !std::strstr(parameters, "%00"))
        return nullptr;
    std::string shown(parameters + 1);
    // Only values of the extended form `name*=` are touched, each up to its ';', since "%00" in a
    // plain value is literal text. The replacement is as long as what it replaces, so positions
    // stay valid: `filename*=UTF-8''a%00b.dll` becomes `a%5Fb.dll` and decodes to "a_b.dll".
    for (std::size_t at = shown.find("*="); at != std::string::npos; at = shown.find("*=", at + 2))
        for (std::size_t nul = shown.find("%00", at); nul < shown.find(';', at); nul = shown.find("%00", nul))
            shown.replace(nul, 3, "%5F");
    return GObjectPtr<GMimeParamList>(g_mime_param_list_parse(LenientParserOptions(), shown.c_str()));
}

// Takes the disposition's "filename" before the content type's "name". The two lookups after the
// first also serve an attached message, which is no GMimePart. Empty means that no usable name was
// given.
std::string FileNameOf(GMimeObject* part) {
    const char* name = GMIME_IS_PART(part) ? g_mime_part_get_filename(GMIME_PART(part)) : nullptr;
    if (!name)
        name = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!name)
        name = g_mime_object_get_content_type_parameter(part, "name");
    if (!name)
        return {};
    // Remembers which header supplied the name, so that the same one is read again for NULs.
    const bool fromDisposition = g_mime_object_get_content_disposition_parameter(part, "filename") != nullptr;
    const auto shown =
        ParametersWithNulsShown(part, fromDisposition ? "Content-Disposition" : "Content-Type");
    // From here `name` may point into `shown`, which therefore has to outlive the decoding below.
    if (GMimeParam* whole =
            shown ? g_mime_param_list_get_parameter(shown.get(), fromDisposition ? "filename" : "name")
                  : nullptr)
        name = g_mime_param_get_value(whole);
    // Some mailers put encoded words into quoted parameters, which the parameter rules forbid.
    GCharPtr decoded(g_mime_utils_header_decode_text(LenientParserOptions(), name));
    return CleanFileName(decoded.get());
}

bool IsBodyCandidate(GMimeObject* part, const char* subtype) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!GMIME_IS_TEXT_PART(part) || !type || !g_mime_content_type_is_type(type, "text", subtype))
        return false;
    // A part marked "inline" or not marked at all can be a body. A file name of blanks alone does
    // not stop it either, as `CleanFileName` makes that empty.
    const char* disposition = g_mime_object_get_disposition(part);
    return !(disposition && g_ascii_strcasecmp(disposition, "attachment") == 0) && FileNameOf(part).empty();
}

// The whole file from its start; a file that grew since its size was taken is read to its end.
GByteArray* ReadAll(int fd, off_t expectedSize, const fs::path& file) {
    const auto expected = static_cast<guint>(expectedSize);
    // Ownership of the array passes to the caller; on a read error it is freed before the throw.
    GByteArray* bytes = g_byte_array_sized_new(expected + 1);
    for (;;) {
        const guint filled = bytes->len;
        // One byte beyond the expected size, so that the end is seen in the same read.
        const guint room = filled <= expected ? expected - filled + 1 : 0;
        // The array is enlarged before the read and cut back after it, so `len` counts only bytes
        // really read. A failed read (-1) adds none, and an interrupted one is simply tried again.
        g_byte_array_set_size(bytes, filled + std::max<guint>(64 << 10, room));
        const ssize_t got = read(fd, bytes->data + filled, bytes->len - filled);
        g_byte_array_set_size(bytes, filled + static_cast<guint>(std::max<ssize_t>(got, 0)));
        if (got == 0)
            return bytes;
        if (got < 0 && errno != EINTR) {
            // Saved first, since freeing the array may change errno.
            const int error = errno;
            g_byte_array_free(bytes, TRUE);
            ThrowSystemError("Cannot read", file.string(), error);
        }
    }
}

} // namespace

std::string CleanText(const char* text) {
    if (!text)
        return {};
    // With length -1 the text is read up to its NUL; the overload below then blanks the control
    // characters.
    GCharPtr valid(g_utf8_make_valid(text, -1));
    return CleanText(std::string(valid.get()));
}

std::string CleanText(std::string text) {
    // A NUL ends the text, as it does for the parser's own text.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    // A NUL had to be cut before this, because g_utf8_validate with a given length rejects text
    // that contains one.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        GCharPtr valid(g_utf8_make_valid(text.data(), gssize(text.size())));
        text = valid.get();
    }
    std::string clean = std::move(text);
    // Going byte by byte cannot damage a longer character: in UTF-8 all of its bytes are 0x80 or
    // above.
    for (char& c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F)
            c = ' ';
    }
    return clean;
}

std::string CleanFileName(const char* name) {
    std::string clean = CleanText(name);
    // `CleanText` left only tab, CR and LF below 0x20, so "a\tb" becomes "a_b", while other
    // control characters are blanks by now and are trimmed at the ends.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '_'; // a file name is one line
    const auto first = clean.find_first_not_of(' ');
    // A name of blanks alone becomes empty, which lets `add` give a numbered one. Once `first` is
    // found, the search from the end finds a character too.
    return first == std::string::npos ? std::string{}
                                      : clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

// Takes over the caller's reference to `message` but adds its own to `source`, because the callers
// release theirs on return.
MailMessage::MailMessage(GMimeMessage* message, GMimeStream* source, Reading reading)
    : message_(message), source_(GMIME_STREAM(g_object_ref(source))) {
    if (!message_) // not even a header: an empty mail, so the caller still sees an entry
        message_.reset(g_mime_message_new(FALSE));
    if (reading == Reading::HeaderOnly) {
        add(WholeMailName, GMIME_OBJECT(message_.get()), Within{});
        return;
    }
    if (GMimeObject* body = g_mime_message_get_mime_part(message_.get()))
        collect(body, 0, Within{});
    // Two hex digits number 256 files; the rest, whatever lies too deep to be walked and what the
    // budget left packed travel inside the whole mail, never dropped.
    if (attachments_.size() <= MaxAttachments && !tooDeep_ && budget_.exceeded().empty())
        return;
    // Frees the last place for the whole mail: 257 entries are cut to 255 and end as 256, and so
    // are 256 entries with a part too deep, while 10 entries just become 11.
    if (attachments_.size() >= MaxAttachments)
        attachments_.resize(MaxAttachments - 1);
    add(WholeMailName, GMIME_OBJECT(message_.get()), Within{});
}

MailMessage MailMessage::Parsed(GMimeStream* stream, const MessageBounds& bounds, const std::string& file) {
    if (bounds.exceeded().empty()) {
        // `Parse` may return null here; the constructor puts an empty message in its place.
        MailMessage message(Parse(stream), stream, Reading::Whole);
        if (!message.beyondBudget().empty() && !file.empty())
            std::fprintf(stderr,
                         "The mail %s holds %s; what lies beyond stays as it stands, and the whole mail is "
                         "handed over as \"%s\" too\n",
                         file.c_str(), message.beyondBudget().c_str(), WholeMailName);
        return message;
    }
    if (!file.empty())
        std::fprintf(stderr, "The mail %s holds %s; it is handed over whole as \"%s\"\n", file.c_str(),
                     bounds.exceeded().c_str(), WholeMailName);
    // Its own header block alone, when that is within bounds, still gives the subject and sender.
    GMimeMessage* headers = nullptr;
    // Set only if the first header block ended before a bound was passed. Otherwise `headers`
    // stays null and subject and sender come out empty.
    if (const auto end = bounds.headerEnd()) {
        GObjectPtr<GMimeStream> block(g_mime_stream_substream(stream, 0, gint64(*end)));
        headers = Parse(block.get());
    }
    // The source is the full stream, not the header block, so the one attachment still writes the
    // whole mail.
    return MailMessage(headers, stream, Reading::HeaderOnly);
}

MailMessage MailMessage::FromFile(const fs::path& file) {
    return FromDescriptor(OpenForReading(file), file.string());
}

MailMessage MailMessage::FromDescriptor(UniqueFd fd, const std::string& file) {
    // The descriptor may arrive at any position, and the reads below go on from where it stands.
    if (lseek(fd.get(), 0, SEEK_SET) != 0)
        ThrowSystemError("Cannot read", file, errno);
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        ThrowSystemError("Cannot inspect", file, errno);
    // Has to come before the first stream is made.
    EnsureGMime();
    // A usual mail is read in one go, straight into the parser's buffer; a huge one stays in the
    // file and is read as needed.
    if (info.st_size <= ReadWholeLimit) {
        GByteArray* bytes = ReadAll(fd.get(), info.st_size, file);
        // Measured before the parser sees the bytes, so a mail out of bounds never reaches it
        // whole.
        const MessageBounds bounds =
            MeasureMessage(std::string_view(reinterpret_cast<const char*>(bytes->data), bytes->len));
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));
        return Parsed(stream.get(), bounds, file);
    }
    const MessageBounds bounds = MeasureMessage(fd.get(), file);
    // Measuring has moved the descriptor, and the file stream takes its current position as the
    // start of the mail.
    if (lseek(fd.get(), 0, SEEK_SET) != 0)
        ThrowSystemError("Cannot read", file, errno);
    GObjectPtr<GMimeStream> stream(g_mime_stream_fs_new(fd.release()));
    // The stream takes over the descriptor and closes it, hence `release`.
    return Parsed(stream.get(), bounds, file);
}

MailMessage MailMessage::FromBytes(std::string_view bytes) {
    EnsureGMime();
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    return Parsed(stream.get(), MeasureMessage(bytes), {});
}

// Goes depth first, so bodies and attachments are met in document order. The mail's top part has
// depth 0; a part at depth 64 is still looked at, but a child of it only sets `tooDeep_`.
void MailMessage::collect(GMimeObject* object, int depth, const Within& within) {
    EndWhenStopRequested("Reading a mail's parts");
    if (depth > MaxDepth) {
        tooDeep_ = true;
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        // Children get the boundary of the innermost multipart, while the source stream and the
        // signature note pass down unchanged. The boundary is a pointer into the multipart, valid
        // while the message lives.
        const Within inside{g_mime_multipart_get_boundary(multipart), within.source, within.signature};
        for (int i = 0; i < count; ++i)
            if (!IsSignatureOf(object, i))
                collect(g_mime_multipart_get_part(multipart, i), depth + 1, inside);
        return;
    }
    // Only the first candidate becomes the body; a second text/plain part falls through and is
    // listed as an attachment.
    if (!textBody_ && IsBodyCandidate(object, "plain")) {
        textBody_ = object;
        takeUuBlocks(within);
        return;
    }
    if (!htmlBody_ && IsBodyCandidate(object, "html")) {
        htmlBody_ = object;
        return;
    }
    if (!GMIME_IS_PART(object) && !GMIME_IS_MESSAGE_PART(object))
        return;
    std::string name = FileNameOf(object);
    // `unpack` reads the name first; it is moved away only when the part is listed as it is.
    if (!unpack(object, name, depth, within))
        add(std::move(name), object, within);
}

// The reference returned holds only until the next `add`, which may move the vector's elements.
MailMessage::Attachment& MailMessage::add(std::string name, GMimeObject* part, const Within& within) {
    // The number is the place in the list, not a count of unnamed parts: with two entries present,
    // an unnamed text/plain part becomes "Anhang 3.txt".
    if (name.empty())
        name = "Anhang " + std::to_string(attachments_.size() + 1) + (part ? ExtensionFor(part) : ".bin");
    return attachments_.emplace_back(Attachment{std::move(name), part, within.boundary, within.source,
                                                nullptr, std::nullopt, within.signature});
}

std::string MailMessage::bodyText(GMimeObject* part) const {
    if (!part)
        return {};
    // Decodes anew on each call, within a size limit; a text that was cut gets a note at its end.
    PartText body = ReadPartText(part, MaxBodyTextBytes);
    return body.cut ? body.text + CutNote : std::move(body.text);
}

std::string MailMessage::subject() const {
    return CleanText(g_mime_message_get_subject(message_.get()));
}

std::string MailMessage::sender() const {
    InternetAddressList* from = g_mime_message_get_from(message_.get());
    // If the parser made no address of the From line, its decoded text is shown instead.
    if (from && internet_address_list_length(from) > 0) {
        GCharPtr text(internet_address_list_to_string(from, nullptr, FALSE));
        return CleanText(text.get());
    }
    return header("From").value_or(std::string{});
}

std::optional<std::int64_t> MailMessage::sentTimeUnix() const {
    // Null when the mail has no date the parser could read; the result counts seconds since 1970
    // in UTC.
    GDateTime* date = g_mime_message_get_date(message_.get());
    if (!date)
        return std::nullopt;
    return g_date_time_to_unix(date);
}

std::optional<std::string> MailMessage::header(const char* name) const {
    const char* raw = g_mime_object_get_header(GMIME_OBJECT(message_.get()), name);
    if (!raw)
        return std::nullopt;
    GCharPtr decoded(g_mime_utils_header_decode_text(LenientParserOptions(), raw));
    return CleanText(decoded.get());
}

// Tries the sources of an attachment from the most direct to the most general. Unpacked files come
// first, as they have no part to look at.
std::uint64_t MailMessage::writeAttachment(std::size_t index, int fd) const {
    if (index >= attachments_.size())
        throw StoreError("The mail has no attachment " + std::to_string(index + 1));
    const Attachment& attachment = attachments_[index];
    const std::string& name = attachment.name;
    if (attachment.bytes) {
        WriteAll(fd, attachment.bytes->data(), attachment.bytes->size(), "attachment '" + name + "'");
        return attachment.bytes->size();
    }
    if (attachment.spilled) {
        spill_->copyTo(attachment.spilled->offset, attachment.spilled->size, fd, name);
        return attachment.spilled->size;
    }
    GMimeObject* part = attachment.part;
    // The entry for the whole mail is known by its pointer, which is the message itself, and is
    // copied from the source instead of being written anew by GMime.
    if (part == GMIME_OBJECT(message_.get()))
        return WriteWholeMail(source_.get(), fd, name);
    if (GMIME_IS_MESSAGE_PART(part)) {
        // A part out of an opened container was parsed from that container's stream, so its
        // offsets mean nothing in the mail's own.
        GMimeStream* source = attachment.source ? attachment.source : source_.get();
        // When this gives nothing, the attached message is serialised from its parsed form further
        // down.
        if (const auto written =
                WriteAttachedMessageAsItStands(source, part, attachments_[index].enclosingBoundary, fd, name))
            return *written;
    }
    GMimeDataWrapper* content = GMIME_IS_PART(part) ? g_mime_part_get_content(GMIME_PART(part)) : nullptr;
    if (content && g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64)
        return WriteBase64(content, fd, name);
    OutputStream out(fd);
    // Stays 0 for a part without content, which gives an empty file and no error.
    gint64 written = 0;
    if (GMIME_IS_MESSAGE(part)) {
        written = g_mime_object_write_to_stream(part, nullptr, out.get());
    } else if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* nested = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        written = nested ? g_mime_object_write_to_stream(GMIME_OBJECT(nested), nullptr, out.get()) : 0;
    } else if (content) {
        return WriteDecoded(part, fd, name);
    }
    if (written < 0) // a file stream writes through at once; its flush would be an fsync
        throw StoreError("Cannot write attachment '" + name + "'");
    return static_cast<std::uint64_t>(written);
}

} // namespace quillo::mailstore
