#include "TnefParts.h"

#include "GObjectPtr.h"

#include <gmime/gmime.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

// The library's headers define BYTE, WORD, DWORD and ULONG as macros: they come last, here only.
extern "C" {
#include <ytnef.h>
}

namespace quillo::mailstore {
namespace {

constexpr std::uint32_t TnefSignature = 0x223E9F78;
constexpr std::uint32_t AttachRenderingData = 0x00069002; // attAttachRendData: a new attachment
constexpr unsigned LongFileName = 0x3707;                 // PR_ATTACH_LONG_FILENAME
constexpr unsigned AttachDataObject = 0x3701;             // PR_ATTACH_DATA_OBJ

std::string_view Text(const variableLength* value) {
    if (!value || value == MAPI_UNDEFINED || !value->data || value->size <= 0)
        return {};
    const char* data = reinterpret_cast<const char*>(value->data);
    return {data, strnlen(data, static_cast<std::size_t>(value->size))};
}

// 8-bit text in the stream's code page (Windows-1252 when it names none) as UTF-8.
std::string FromCodePage(std::string_view text, const TNEFStruct& tnef) {
    unsigned codePage = 1252;
    if (tnef.CodePage.data && tnef.CodePage.size >= 4)
        std::memcpy(&codePage, tnef.CodePage.data, 4); // little-endian, as is this machine
    const std::string charset = "CP" + std::to_string(codePage);
    GCharPtr utf8(g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", charset.c_str(), nullptr,
                            nullptr, nullptr));
    if (!utf8)
        utf8.reset(g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "CP1252", nullptr,
                             nullptr, nullptr));
    return utf8 ? std::string(utf8.get()) : std::string(text);
}

std::string NameOf(Attachment& attachment, const TNEFStruct& tnef) {
    // The library hands Unicode properties over as UTF-8 already.
    if (const auto name = Text(MAPIFindProperty(&attachment.MAPI, PROP_TAG(PT_UNICODE, LongFileName)));
        !name.empty())
        return std::string(name);
    if (const auto name = Text(MAPIFindProperty(&attachment.MAPI, PROP_TAG(PT_STRING8, LongFileName)));
        !name.empty())
        return FromCodePage(name, tnef);
    return FromCodePage(Text(&attachment.Title), tnef);
}

std::string BytesOf(Attachment& attachment) {
    const variableLength* data = &attachment.FileData;
    if (!data->data || data->size <= 0)
        data = MAPIFindProperty(&attachment.MAPI, PROP_TAG(PT_BINARY, AttachDataObject));
    if (!data || data == MAPI_UNDEFINED || !data->data || data->size <= 0)
        return {};
    return {reinterpret_cast<const char*>(data->data), static_cast<std::size_t>(data->size)};
}

// The library prints its complaints about a broken stream to standard output, where they would
// mix into the output of the store's tool and the scanner's. Its calls go to a sink instead; a
// stream handle, not the descriptor, so other output is untouched.
int ParseQuietly(std::string& stream, TNEFStruct& tnef) {
    static std::mutex parsing;
    const std::lock_guard lock(parsing);
    FILE* sink = std::fopen("/dev/null", "we");
    FILE* const out = stdout;
    if (sink)
        stdout = sink;
    const int result =
        TNEFParseMemory(reinterpret_cast<BYTE*>(stream.data()), static_cast<long>(stream.size()), &tnef);
    stdout = out;
    if (sink)
        std::fclose(sink);
    return result;
}

} // namespace

bool IsTnefPart(GMimeObject* part, const std::string& name) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    return (type && (g_mime_content_type_is_type(type, "application", "ms-tnef") ||
                     g_mime_content_type_is_type(type, "application", "vnd.ms-tnef"))) ||
           g_ascii_strcasecmp(name.c_str(), "winmail.dat") == 0;
}

std::optional<std::size_t> TnefFileCount(std::string_view stream) {
    const auto le32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(stream[at + std::size_t(i)]);
        return value;
    };
    if (stream.size() < 6 || le32(0) != TnefSignature)
        return std::nullopt;
    std::size_t files = 0;
    // Each attribute: its level (1 byte), id (4), length (4), data, checksum (2).
    for (std::size_t at = 6; at + 9 <= stream.size();) {
        if (le32(at + 1) == AttachRenderingData)
            ++files;
        const std::uint64_t next = std::uint64_t(at) + 9 + le32(at + 5) + 2;
        if (next > stream.size())
            break;
        at = std::size_t(next);
    }
    return files;
}

std::vector<ExtractedFile> TnefFiles(std::string stream) {
    TNEFStruct tnef;
    TNEFInitialize(&tnef);
    tnef.Debug = 0; // else the library prints its steps
    std::vector<ExtractedFile> files;
    if (ParseQuietly(stream, tnef) == 0)
        for (Attachment* attachment = tnef.starting_attach.next; attachment; attachment = attachment->next) {
            std::string name = NameOf(*attachment, tnef);
            std::string bytes = BytesOf(*attachment);
            if (!name.empty() || !bytes.empty())
                files.push_back({std::move(name), std::move(bytes)});
        }
    TNEFFree(&tnef);
    return files;
}

} // namespace quillo::mailstore
