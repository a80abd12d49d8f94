// libFuzzer target: everything the store reads out of a message, on arbitrary bytes.

#include "ArchiveNames.h"
#include "MailMessage.h"
#include "StoreError.h"

#include <fcntl.h>
#include <unistd.h>

using namespace quillo::mailstore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MailMessage message = MailMessage::FromBytes(bytes);
    (void)message.subject();
    (void)message.sender();
    (void)message.sentTimeUnix();
    (void)message.textBody();
    (void)message.htmlBody();
    (void)message.header("X-Quillo-Log-Mark");
    for (std::size_t i = 0; i < message.attachments().size(); ++i)
        message.writeAttachment(i, sink);

    // The same bytes as an archive name and as a folder name must map back or be refused.
    try {
        const auto name = ArchiveForFolder(FolderForArchive(bytes));
        if (!name || *name != bytes)
            __builtin_trap();
    } catch (const StoreError&) {
    }
    if (const auto name = ArchiveForFolder(bytes); name && FolderForArchive(*name) != bytes)
        __builtin_trap();
    return 0;
}
