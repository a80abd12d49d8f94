/*
 * Opens S/MIME containers that carry the signed mail content inside them, and recognises the
 * separate signature part of a multipart/signed. OpenSignedContent filters by content type,
 * decodes and imports the container, measures what is inside, draws on the mail's budget and only
 * then parses and verifies. A step that fails before the verification yields nothing. The verdict
 * on the signature does not hold the content back: it is returned as a German text beside the
 * parsed entity, even when the signature is invalid.
 */
#include "SignedContent.h"

#include "GMimeSetup.h"
#include "MailBudget.h"
#include "MessageBounds.h"
#include "PartFiles.h"

#include <gmime/gmime.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quillo::mailstore {
namespace {

bool MayBeOpaqueSigned(GMimeObject* part) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!GMIME_IS_PART(part) || !type ||
        !(g_mime_content_type_is_type(type, "application", "pkcs7-mime") ||
          g_mime_content_type_is_type(type, "application", "x-pkcs7-mime")))
        return false;
    // Without the parameter only the container itself tells; encrypted data does not import.
    const char* smimeType = g_mime_content_type_get_parameter(type, "smime-type");
    // A part typed "Signed-Data" passes, as case is ignored, and "enveloped-data" does not.
    return !smimeType || g_ascii_strcasecmp(smimeType, "signed-data") == 0;
}

struct Pkcs7Deleter {
    void operator()(gnutls_pkcs7_int* pkcs7) const { gnutls_pkcs7_deinit(pkcs7); }
};
using Pkcs7Ptr = std::unique_ptr<gnutls_pkcs7_int, Pkcs7Deleter>;

// GnuTLS allocated these bytes, so they must go back through gnutls_free, not delete.
struct DatumFree {
    void operator()(unsigned char* data) const { gnutls_free(data); }
};

// The system's certificate authorities, loaded once per process.
gnutls_x509_trust_list_t SystemTrust() {
    // A function-local static is set up once even when several threads arrive together. The list
    // is never freed, as it serves until the process ends.
    static const gnutls_x509_trust_list_t trust = [] {
        gnutls_x509_trust_list_t list = nullptr;
        // If this fails the list stays null; SignatureState tests for that and goes on to the
        // signer's own certificate.
        if (gnutls_x509_trust_list_init(&list, 0) == 0)
            gnutls_x509_trust_list_add_system_trust(list, 0, 0);
        return list;
    }();
    return trust;
}

// Two empty values are equal, and the size test keeps memcmp away from their possibly null
// pointers. Callers for whom an empty value means "not given" must check that themselves.
bool SameDatum(const gnutls_datum_t& a, const gnutls_datum_t& b) {
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// Whether the certificate is the one the signature names as its signer (issuer and serial
// number, or subject key identifier).
bool IsSigner(gnutls_x509_crt_t certificate, const gnutls_pkcs7_signature_info_st& info) {
    // A signature names its signer in one of two ways; an issuer name, when present, decides, and
    // the key identifier is then not looked at.
    if (info.issuer_dn.size > 0) {
        gnutls_datum_t issuer{};
        if (gnutls_x509_crt_get_raw_issuer_dn(certificate, &issuer) != 0)
            return false;
        // Compared before the issuer's bytes are freed. The serial number has to match too,
        // because an issuer numbers many certificates, and two issuers may use the same number.
        const bool sameIssuer = SameDatum(issuer, info.issuer_dn);
        gnutls_free(issuer.data);
        unsigned char serial[64];
        // Goes in as the buffer's capacity and comes back as the length used. A serial that does
        // not fit makes the call fail, and the certificate then does not count as the signer's.
        std::size_t serialSize = sizeof serial;
        return sameIssuer && gnutls_x509_crt_get_serial(certificate, serial, &serialSize) == 0 &&
               SameDatum({serial, static_cast<unsigned>(serialSize)}, info.signer_serial);
    }
    unsigned char keyId[64];
    std::size_t keyIdSize = sizeof keyId;
    unsigned critical = 0;
    // Without the size test, a signature that names no signer at all could match on an empty
    // identifier.
    return info.issuer_keyid.size > 0 &&
           gnutls_x509_crt_get_subject_key_id(certificate, keyId, &keyIdSize, &critical) == 0 &&
           SameDatum({keyId, static_cast<unsigned>(keyIdSize)}, info.issuer_keyid);
}

// Whether the signature over the content is sound with its signer's certificate as the container
// carries it, though no authority of this system vouches for it. Only that certificate is tried:
// each try reads the whole content.
int VerifyWithSignerCertificate(gnutls_pkcs7_t pkcs7, unsigned signature) {
    gnutls_pkcs7_signature_info_st info{};
    if (gnutls_pkcs7_get_signature_info(pkcs7, signature, &info) != 0)
        return GNUTLS_E_CERTIFICATE_ERROR;
    // This value doubles as "signer not tried yet" and keeps the loop going. If the second of
    // three certificates is the signer's, the first leaves it unchanged, the second replaces it
    // with the outcome of the check, and the third is not tried unless that outcome is this same
    // error.
    int result = GNUTLS_E_CERTIFICATE_ERROR;
    const int count = gnutls_pkcs7_get_crt_count(pkcs7);
    for (int i = 0; i < count && result == GNUTLS_E_CERTIFICATE_ERROR; ++i) {
        gnutls_datum_t raw{};
        if (gnutls_pkcs7_get_crt_raw2(pkcs7, static_cast<unsigned>(i), &raw) != 0)
            continue;
        // Frees the raw certificate on each way out of this round, including the `continue` below.
        std::unique_ptr<unsigned char, DatumFree> owner(raw.data);
        gnutls_x509_crt_t certificate = nullptr;
        if (gnutls_x509_crt_init(&certificate) != 0)
            continue;
        // The direct check looks only at the signature and this certificate, not at who issued it.
        // Its null data argument means that the content embedded in the container is what gets
        // verified.
        if (gnutls_x509_crt_import(certificate, &raw, GNUTLS_X509_FMT_DER) == 0 &&
            IsSigner(certificate, info))
            result = gnutls_pkcs7_verify_direct(pkcs7, certificate, signature, nullptr, 0);
        gnutls_x509_crt_deinit(certificate);
    }
    gnutls_pkcs7_signature_info_deinit(&info);
    return result;
}

// Sums up all signatures in one text. The first that is invalid or cannot be checked decides at
// once; one that holds only with its own certificate lowers the verdict but lets the loop go on,
// so that a broken one after it still counts.
std::string SignatureState(gnutls_pkcs7_t pkcs7) {
    const int signatures = gnutls_pkcs7_get_signature_count(pkcs7);
    if (signatures <= 0)
        return "Signatur nicht prüfbar";
    // Asks for a certificate meant for e-mail protection, so one issued only for web servers does
    // not pass the system check. The size of 0 tells GnuTLS that the text ends with a null byte.
    gnutls_typed_vdata_st purpose{
        GNUTLS_DT_KEY_PURPOSE_OID,
        reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_EMAIL_PROTECTION)), 0};
    bool trusted = true;
    for (int i = 0; i < signatures; ++i) {
        const auto index = static_cast<unsigned>(i);
        if (SystemTrust() && gnutls_pkcs7_verify(pkcs7, SystemTrust(), &purpose, 1, index, nullptr, 0) == 0)
            continue;
        const int direct = VerifyWithSignerCertificate(pkcs7, index);
        // Only these two errors show that signature and content do not belong together; other
        // errors mean that no verdict was reached.
        if (direct == GNUTLS_E_PK_SIG_VERIFY_FAILED || direct == GNUTLS_E_HASH_FAILED)
            return "Signatur ungültig";
        if (direct != 0)
            return "Signatur nicht prüfbar";
        trusted = false;
    }
    return trusted ? "Signatur geprüft" : "Signatur nicht prüfbar: Zertifikat nicht vertrauenswürdig";
}

} // namespace

std::optional<SignedContent> OpenSignedContent(GMimeObject* part, MailBudget& budget) {
    // The container is drawn before any decoding, so one that later proves unreadable has still
    // used up its share.
    if (!MayBeOpaqueSigned(part) || !budget.draw(MailBudget::Item::Containers, 1))
        return std::nullopt;
    const std::optional<std::string> der = DecodedContent(part, budget);
    if (!der)
        return std::nullopt;
    gnutls_pkcs7_t raw = nullptr;
    if (gnutls_pkcs7_init(&raw) != 0)
        return std::nullopt;
    const Pkcs7Ptr pkcs7(raw);
    // The datum only points into `der`. Its size fits an unsigned, as DecodedContent refuses
    // anything above 16 MiB.
    const gnutls_datum_t container{reinterpret_cast<unsigned char*>(const_cast<char*>(der->data())),
                                   static_cast<unsigned>(der->size())};
    if (gnutls_pkcs7_import(raw, &container, GNUTLS_X509_FMT_DER) != 0)
        return std::nullopt;
    gnutls_datum_t content{};
    if (gnutls_pkcs7_get_embedded_data(raw, 0, &content) != 0)
        return std::nullopt; // detached: nothing inside
    std::unique_ptr<unsigned char, DatumFree> contentOwner(content.data);
    // The signed content is parsed as the mail is, so it is held to the mail's bounds first, and
    // its parts are drawn from those the mail has left.
    const MessageBounds bounds =
        MeasureMessage(std::string_view(reinterpret_cast<const char*>(content.data), content.size));
    // A negative count is an error code and is drawn as 0 below: 3 certificates and a failed
    // signature count draw 3. Both are charged because verifying goes through the certificates
    // again for signatures the system check did not accept.
    const int certificates = gnutls_pkcs7_get_crt_count(raw);
    const int signatures = gnutls_pkcs7_get_signature_count(raw);
    // The draws stop at the first refusal. The content's bytes are charged here on top of the
    // encoded container, which DecodedContent has already charged, since they are held as a
    // further copy.
    if (!bounds.exceeded().empty() || !budget.draw(MailBudget::Item::Parts, bounds.parts()) ||
        !budget.draw(MailBudget::Item::DecodedBytes, content.size) ||
        !budget.draw(MailBudget::Item::Certificates,
                     std::uint64_t(std::max(certificates, 0)) + std::uint64_t(std::max(signatures, 0))))
        return std::nullopt;

    // A copy, because `content` is freed when this function returns while the returned stream is
    // still read.
    GByteArray* bytes = g_byte_array_sized_new(content.size);
    g_byte_array_append(bytes, content.data, content.size);
    GObjectPtr<GMimeStream> source(g_mime_stream_mem_new_with_byte_array(bytes));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(source.get()));
    // The parsed parts then refer to `source` instead of holding their content themselves, which
    // is why the stream is returned together with the entity.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GObjectPtr<GMimeObject> entity(g_mime_parser_construct_part(parser.get(), LenientParserOptions()));
    if (!entity)
        return std::nullopt;
    return SignedContent{std::move(entity), std::move(source), SignatureState(raw)};
}

} // namespace quillo::mailstore

namespace quillo::mailstore {

// True only for a part of a multipart/signed other than its content. The content's place is ruled
// out first, so signed content that happens to have a signature's type is not taken for one.
bool IsSignatureOf(GMimeObject* multipart, int index) {
    if (!GMIME_IS_MULTIPART_SIGNED(multipart) || index == GMIME_MULTIPART_SIGNED_CONTENT)
        return false;
    GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(multipart), index);
    // An index past the last part gives no part, and so no type and the answer false.
    GMimeContentType* type = part ? g_mime_object_get_content_type(part) : nullptr;
    // The type is checked as well as the place, so a further part of another type, such as a text
    // footer, is not taken for a signature.
    return type && (g_mime_content_type_is_type(type, "application", "pkcs7-signature") ||
                    g_mime_content_type_is_type(type, "application", "x-pkcs7-signature") ||
                    g_mime_content_type_is_type(type, "application", "pgp-signature"));
}

} // namespace quillo::mailstore
