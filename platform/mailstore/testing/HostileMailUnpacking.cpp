#include "HostileMail.h"
#include "HostileMailPieces.h"
#include "TnefWriter.h"

#include <gmime/gmime.h>

#include <cstdint>
#include <string_view>

namespace quillo::mailstore::testing {
namespace {

std::string Base64Lines(std::string_view bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    const std::string_view text(encoded);
    std::string out;
    out.reserve(text.size() + text.size() / 76 + 1);
    for (std::size_t at = 0; at < text.size(); at += 76)
        out.append(text.substr(at, 76)).append("\n");
    g_free(encoded);
    return out;
}

std::string Attached(std::string_view headers, std::string_view bytes) {
    return std::string(headers) + "Content-Transfer-Encoding: base64\n\n" + Base64Lines(bytes);
}

// DER: a tag, the length, the content.
std::string Der(std::uint8_t tag, std::string_view content) {
    std::string out(1, char(tag));
    if (content.size() < 0x80) {
        out += char(content.size());
    } else {
        std::string length;
        for (std::size_t n = content.size(); n > 0; n >>= 8)
            length.insert(length.begin(), char(n & 0xFF));
        out += char(0x80 | length.size());
        out += length;
    }
    return out.append(content);
}

constexpr std::uint8_t Sequence = 0x30, Set = 0x31, Integer = 0x02, OctetString = 0x04, Explicit0 = 0xA0;
const std::string_view SignedDataOid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
const std::string_view DataOid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
const std::string_view Sha256Oid("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
const std::string_view EcdsaSha256Oid("\x06\x08\x2A\x86\x48\xCE\x3D\x04\x03\x02", 10);

// A self-signed certificate ("CN=signer", P-256); the key that made it is gone.
constexpr const char* CertificateBase64 =
    "MIIBdzCCAR2gAwIBAgIUQrOZgnzX5AilmHBOYjlAjJgy7/MwCgYIKoZIzj0EAwIwETEPMA0GA1UEAwwGc2lnbmVyMB4XDTI2MTIxODEx"
    "NDgxMFoXDTM2MTIxNTExNDgxMFowETEPMA0GA1UEAwwGc2lnbmVyMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE2PR9QvaVquAoFZ+6"
    "XrNnWZ/L+j+FFmKG6+132ithhzMDo/Vlen4EJ7ujLu58bPXitg02/OCjPsG/EgtG9u8F5qNTMFEwHQYDVR0OBBYEFOHFp4pJnrmqBMng"
    "FLy1On17OXwxMB8GA1UdIwQYMBaAFOHFp4pJnrmqBMngFLy1On17OXwxMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIg"
    "M+NJw7YV9yKI4kufTPiSmufqzFgVagE93Ix8bGbMqTUCIQC0t4FziA3Ld2jJQNUMyHPTsBvPK27qeaW49TsX0+NMOg==";

std::string Certificate() {
    gsize size = 0;
    guchar* der = g_base64_decode(CertificateBase64, &size);
    std::string out(reinterpret_cast<const char*>(der), size);
    g_free(der);
    return out;
}

// Opaque-signed data (PKCS #7) holding `content`, carrying `certificates` copies of the certificate
// and, when `signed_`, a signature by it that does not fit the content.
std::string SignedData(std::string_view content, std::size_t certificates, bool signed_) {
    const std::string certificate = Certificate();
    std::string signerInfos;
    if (signed_) {
        // Where the certificate names its issuer and serial number.
        const std::string issuerAndSerial =
            Der(Sequence, certificate.substr(47, 19) + certificate.substr(13, 22));
        signerInfos =
            Der(Sequence, Der(Integer, "\x01") + issuerAndSerial + Der(Sequence, Sha256Oid) +
                              Der(Sequence, EcdsaSha256Oid) +
                              Der(OctetString, Der(Sequence, std::string("\x02\x01\x01\x02\x01\x01", 6))));
    }
    const std::string encapsulated =
        Der(Sequence, std::string(DataOid) + Der(Explicit0, Der(OctetString, content)));
    std::string signedData =
        Der(Integer, "\x01") + Der(Set, signed_ ? Der(Sequence, Sha256Oid) : "") + encapsulated;
    if (certificates > 0)
        signedData += Der(Explicit0, Repeat(certificate, certificates));
    signedData += Der(Set, signerInfos);
    return Der(Sequence, std::string(SignedDataOid) + Der(Explicit0, Der(Sequence, signedData)));
}

constexpr std::string_view SignedPart =
    "--b\nContent-Type: application/pkcs7-mime; smime-type=signed-data; name=smime.p7m\n";

// Signed containers side by side, each holding a thousand empty parts: each alone is within the
// parser's bounds.
std::string SignedContainers(std::size_t count) {
    const std::string content =
        "Content-Type: multipart/mixed; boundary=c\n\n" + Repeat("--c\n\n", 1000) + "--c--\n";
    return Head("signed-containers", "multipart/mixed; boundary=b") +
           Repeat(Attached(SignedPart, SignedData(content, 0, false)), count) + "--b--\n";
}

// A signature over 2 MiB by a certificate that does not fit, beside `count` others.
std::string Certificates(std::size_t count) {
    const std::string content = "Content-Type: text/plain\n\n" + Repeat(std::string(63, 'x') + "\n", 32768);
    return Head("certificates", "multipart/mixed; boundary=b") +
           Attached(SignedPart, SignedData(content, count, true)) + "--b--\n";
}

constexpr std::string_view TnefPart = "--b\nContent-Type: application/ms-tnef; name=winmail.dat\n";

// One winmail.dat of `count` empty files.
std::string TnefAttachments(std::size_t count) {
    return Head("tnef-attachments", "multipart/mixed; boundary=b") +
           Attached(TnefPart, TnefStream(std::vector<TnefFile>(count, TnefFile{"a", "x"}))) + "--b--\n";
}

// `count` winmail.dat parts, each carrying one file of 11 MiB.
std::string TnefLargeFiles(std::size_t count) {
    const std::string part = Attached(TnefPart, TnefStream({{"gross.bin", std::string(11 << 20, 'x')}}));
    return Head("tnef-large-files", "multipart/mixed; boundary=b") + Repeat(part, count) + "--b--\n";
}

std::string UuBlocks(std::size_t count) {
    return Head("uu-blocks", "text/plain") + Repeat("begin 644 a\n`\nend\n", count);
}

// A text body in an 8-bit code page: decoding it takes more than its size.
std::string Windows1252Text(std::size_t bytes) {
    return Head("windows-1252-text", "text/plain; charset=windows-1252") +
           Repeat(std::string(49, '\xE4') + std::string(49, 'a') + "\n", bytes / 99);
}

} // namespace

const std::vector<HostileShape>& HostileUnpackingShapes() {
    static const std::vector<HostileShape> shapes = {
        {"signed-containers", "containers", 1000, false, SignedContainers},
        {"certificates", "certificates", 8000, false, Certificates},
        {"tnef-attachments", "attachments", 120000, false, TnefAttachments},
        {"tnef-large-files", "winmail.dat parts", 10, false, TnefLargeFiles},
        {"uu-blocks", "blocks", 900000, false, UuBlocks},
        {"windows-1252-text", "bytes", 40 << 20, false, Windows1252Text},
    };
    return shapes;
}

} // namespace quillo::mailstore::testing
