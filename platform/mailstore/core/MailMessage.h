#pragma once

#include "FileIo.h"
#include "GObjectPtr.h"
#include "MailBudget.h"
#include "PartFiles.h"
#include "SignedContent.h"
#include "SpillFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeStream GMimeStream;

namespace quillo::mailstore {

namespace fs = std::filesystem;

class MessageBounds;

// One parsed mail, held in memory up to a few megabytes; a larger one stays in its file (the
// parser keeps offsets, not bytes), so memory stays bounded whatever the attachments weigh. Broken or hostile
// MIME never throws here: what cannot be understood yields empty fields and no attachments, and the mail
// itself is untouched.
//
// Body: the first text/plain and the first text/html part that are neither marked as attachment
// nor carry a file name. Attachments: every other leaf part in document order; a nested
// message/rfc822 counts as one attachment (the whole message as its bytes stand in the mail, ".eml"),
// its inner parts do not. What a mail client unpacks is listed unpacked: the files of a TNEF part,
// uuencoded files in the text body (the text keeps the rest), the parts inside an opaque-signed
// S/MIME container; the signature of a multipart/signed is no attachment.
// A part without a file name is named "Anhang <n>" plus an extension for its type. Attachment
// files are numbered with two hex digits, so a mail with more than MaxAttachments lists the first
// MaxAttachments - 1 and then the whole mail as "Vollständige Nachricht.eml"; so does a mail nested
// deeper than its parts are walked. A mail beyond what the parser may build (MessageBounds) is not
// parsed at all: its one attachment is the whole mail, and its fields come from its own header block
// when that alone is within bounds. The whole mail is written as its bytes stand.
class MailMessage {
public:
    static constexpr std::size_t MaxAttachments = 256;
    static constexpr const char* WholeMailName = "Vollständige Nachricht.eml";

    struct Attachment {
        std::string name;
        GMimeObject* part = nullptr;              // owned by the message; none for a file unpacked
        const char* enclosingBoundary = nullptr;  // of the multipart holding it; none at the top
        GMimeStream* source = nullptr;            // what `part` was parsed from, when not the mail
        std::shared_ptr<const std::string> bytes; // a small file unpacked from a part
        struct Spilled {
            std::uint64_t offset = 0;
            std::uint64_t size = 0;
        };
        std::optional<Spilled> spilled; // a larger one, in the mail's spill file
        std::string signature;          // for a part of a signed container: whether its signature was checked
    };

    // Throws StoreError only when the file cannot be read.
    static MailMessage FromFile(const fs::path& file);
    // The same for a file already open (read from its start); `file` names it in errors.
    static MailMessage FromDescriptor(UniqueFd fd, const std::string& file);
    static MailMessage FromBytes(std::string_view bytes);

    std::string subject() const;
    std::string sender() const;
    std::optional<std::int64_t> sentTimeUnix() const;
    std::string textBody() const { return textBodyText_ ? *textBodyText_ : bodyText(textBody_); }
    std::string htmlBody() const { return bodyText(htmlBody_); }
    // The value of a header as decoded text, or nothing when absent.
    std::optional<std::string> header(const char* name) const;
    const std::vector<Attachment>& attachments() const { return attachments_; }
    // Empty when everything was unpacked; else what the mail's budget refused, in words.
    const std::string& beyondBudget() const { return budget_.exceeded(); }

    // Decodes attachment `index` into `fd` by streaming; returns the bytes written.
    std::uint64_t writeAttachment(std::size_t index, int fd) const;

private:
    enum class Reading { Whole, HeaderOnly };
    // `source` is the stream the message was parsed from: attached messages are copied from it.
    MailMessage(GMimeMessage* message, GMimeStream* source, Reading reading);
    // Parses `stream` when `bounds` allow it; else says so on stderr, naming `file` (when given).
    static MailMessage Parsed(GMimeStream* stream, const MessageBounds& bounds, const std::string& file);
    // Where a part lies: the multipart holding it, the stream it was parsed from, the signature
    // of the container it came out of.
    struct Within {
        const char* boundary = nullptr;
        GMimeStream* source = nullptr;
        std::string signature;
    };
    void collect(GMimeObject* object, int depth, const Within& within);
    Attachment& add(std::string name, GMimeObject* part, const Within& within);
    void addFile(ExtractedFile file, const Within& within);
    // Lists what a part carries in its place; false when it is listed as it is.
    bool unpack(GMimeObject* part, const std::string& name, int depth, const Within& within);
    void takeUuBlocks(const Within& within);
    std::string bodyText(GMimeObject* part) const;

    GObjectPtr<GMimeMessage> message_;
    GObjectPtr<GMimeStream> source_;
    GMimeObject* textBody_ = nullptr;
    GMimeObject* htmlBody_ = nullptr;
    std::vector<Attachment> attachments_;
    std::optional<std::string> textBodyText_; // the body's text when files were taken out of it
    std::vector<SignedContent> opened_;       // keeps what unpacked parts point into
    std::shared_ptr<SpillFile> spill_ = std::make_shared<SpillFile>();
    MailBudget budget_;
    bool tooDeep_ = false;
};

// Makes `text` valid UTF-8 without control characters other than tab, CR and LF.
std::string CleanText(const char* text);
std::string CleanText(std::string text);
// A file name as the store lists it: valid UTF-8, one line, no spaces around; empty when none.
std::string CleanFileName(const char* name);

} // namespace quillo::mailstore
