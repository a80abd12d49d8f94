#pragma once

#include "FileIo.h"
#include "GObjectPtr.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeStream GMimeStream;

namespace quillo::mailstore {

namespace fs = std::filesystem;

// One parsed mail, held in memory up to a few megabytes; a larger one stays in its file (the
// parser keeps offsets, not bytes), so memory stays bounded whatever the attachments weigh. Broken or hostile
// MIME never throws here: what cannot be understood yields empty fields and no attachments, and the mail
// itself is untouched.
//
// Body: the first text/plain and the first text/html part that are neither marked as attachment
// nor carry a file name. Attachments: every other leaf part in document order; a nested
// message/rfc822 counts as one attachment (the whole message as its bytes stand in the mail, ".eml"),
// its inner parts do not.
// A part without a file name is named "Anhang <n>" plus an extension for its type. Attachment
// files are numbered with two hex digits, so a mail with more than MaxAttachments lists the first
// MaxAttachments - 1 and then the whole mail as "Vollständige Nachricht.eml"; so does a mail nested
// deeper than its parts are walked.
class MailMessage {
public:
    static constexpr std::size_t MaxAttachments = 256;

    struct Attachment {
        std::string name;
        GMimeObject* part;                         // owned by the message
        const char* enclosingBoundary = nullptr; // of the multipart holding it; none at the top
    };

    // Throws StoreError only when the file cannot be read.
    static MailMessage FromFile(const fs::path& file);
    // The same for a file already open (read from its start); `file` names it in errors.
    static MailMessage FromDescriptor(UniqueFd fd, const std::string& file);
    static MailMessage FromBytes(std::string_view bytes);

    std::string subject() const;
    std::string sender() const;
    std::optional<std::int64_t> sentTimeUnix() const;
    std::string textBody() const { return bodyText(textBody_); }
    std::string htmlBody() const { return bodyText(htmlBody_); }
    // The value of a header as decoded text, or nothing when absent.
    std::optional<std::string> header(const char* name) const;
    const std::vector<Attachment>& attachments() const { return attachments_; }

    // Decodes attachment `index` into `fd` by streaming; returns the bytes written.
    std::uint64_t writeAttachment(std::size_t index, int fd) const;

private:
    // `source` is the stream the message was parsed from: attached messages are copied from it.
    MailMessage(GMimeMessage* message, GMimeStream* source);
    void collect(GMimeObject* object, int depth, const char* enclosingBoundary);
    std::string bodyText(GMimeObject* part) const;

    GObjectPtr<GMimeMessage> message_;
    GObjectPtr<GMimeStream> source_;
    GMimeObject* textBody_ = nullptr;
    GMimeObject* htmlBody_ = nullptr;
    std::vector<Attachment> attachments_;
    bool tooDeep_ = false;
};

// Makes `text` valid UTF-8 without control characters other than tab, CR and LF.
std::string CleanText(const char* text);

} // namespace quillo::mailstore
