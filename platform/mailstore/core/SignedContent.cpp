#include "SignedContent.h"

#include "GMimeSetup.h"
#include "MessageBounds.h"
#include "PartFiles.h"

#include <gmime/gmime.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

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
    return !smimeType || g_ascii_strcasecmp(smimeType, "signed-data") == 0;
}

struct Pkcs7Deleter {
    void operator()(gnutls_pkcs7_int* pkcs7) const { gnutls_pkcs7_deinit(pkcs7); }
};
using Pkcs7Ptr = std::unique_ptr<gnutls_pkcs7_int, Pkcs7Deleter>;

struct DatumFree {
    void operator()(unsigned char* data) const { gnutls_free(data); }
};

// The system's certificate authorities, loaded once per process.
gnutls_x509_trust_list_t SystemTrust() {
    static const gnutls_x509_trust_list_t trust = [] {
        gnutls_x509_trust_list_t list = nullptr;
        if (gnutls_x509_trust_list_init(&list, 0) == 0)
            gnutls_x509_trust_list_add_system_trust(list, 0, 0);
        return list;
    }();
    return trust;
}

// Whether the signature over the content is sound with the certificates the container carries,
// though no authority of this system vouches for them.
int VerifyWithEmbeddedCertificates(gnutls_pkcs7_t pkcs7, unsigned signature) {
    int result = GNUTLS_E_CERTIFICATE_ERROR;
    const int count = gnutls_pkcs7_get_crt_count(pkcs7);
    for (int i = 0; i < count; ++i) {
        gnutls_datum_t raw{};
        if (gnutls_pkcs7_get_crt_raw2(pkcs7, static_cast<unsigned>(i), &raw) != 0)
            continue;
        std::unique_ptr<unsigned char, DatumFree> owner(raw.data);
        gnutls_x509_crt_t certificate = nullptr;
        if (gnutls_x509_crt_init(&certificate) != 0)
            continue;
        if (gnutls_x509_crt_import(certificate, &raw, GNUTLS_X509_FMT_DER) == 0) {
            const int verified = gnutls_pkcs7_verify_direct(pkcs7, certificate, signature, nullptr, 0);
            if (verified == 0 || result == GNUTLS_E_CERTIFICATE_ERROR)
                result = verified;
        }
        gnutls_x509_crt_deinit(certificate);
        if (result == 0)
            break;
    }
    return result;
}

std::string SignatureState(gnutls_pkcs7_t pkcs7) {
    const int signatures = gnutls_pkcs7_get_signature_count(pkcs7);
    if (signatures <= 0)
        return "Signatur nicht prüfbar";
    gnutls_typed_vdata_st purpose{
        GNUTLS_DT_KEY_PURPOSE_OID,
        reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_EMAIL_PROTECTION)), 0};
    bool trusted = true;
    for (int i = 0; i < signatures; ++i) {
        const auto index = static_cast<unsigned>(i);
        if (SystemTrust() && gnutls_pkcs7_verify(pkcs7, SystemTrust(), &purpose, 1, index, nullptr, 0) == 0)
            continue;
        const int direct = VerifyWithEmbeddedCertificates(pkcs7, index);
        if (direct == GNUTLS_E_PK_SIG_VERIFY_FAILED || direct == GNUTLS_E_HASH_FAILED)
            return "Signatur ungültig";
        if (direct != 0)
            return "Signatur nicht prüfbar";
        trusted = false;
    }
    return trusted ? "Signatur geprüft" : "Signatur nicht prüfbar: Zertifikat nicht vertrauenswürdig";
}

} // namespace

std::optional<SignedContent> OpenSignedContent(GMimeObject* part) {
    if (!MayBeOpaqueSigned(part))
        return std::nullopt;
    const std::optional<std::string> der = DecodedContent(part);
    if (!der)
        return std::nullopt;
    gnutls_pkcs7_t raw = nullptr;
    if (gnutls_pkcs7_init(&raw) != 0)
        return std::nullopt;
    const Pkcs7Ptr pkcs7(raw);
    const gnutls_datum_t container{reinterpret_cast<unsigned char*>(const_cast<char*>(der->data())),
                                   static_cast<unsigned>(der->size())};
    if (gnutls_pkcs7_import(raw, &container, GNUTLS_X509_FMT_DER) != 0)
        return std::nullopt;
    gnutls_datum_t content{};
    if (gnutls_pkcs7_get_embedded_data(raw, 0, &content) != 0)
        return std::nullopt; // detached: nothing inside
    std::unique_ptr<unsigned char, DatumFree> contentOwner(content.data);
    // The signed content is parsed as the mail is, so it is held to the mail's bounds first.
    if (!MeasureMessage(std::string_view(reinterpret_cast<const char*>(content.data), content.size))
             .exceeded()
             .empty())
        return std::nullopt;

    GByteArray* bytes = g_byte_array_sized_new(content.size);
    g_byte_array_append(bytes, content.data, content.size);
    GObjectPtr<GMimeStream> source(g_mime_stream_mem_new_with_byte_array(bytes));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(source.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GObjectPtr<GMimeObject> entity(g_mime_parser_construct_part(parser.get(), LenientParserOptions()));
    if (!entity)
        return std::nullopt;
    return SignedContent{std::move(entity), std::move(source), SignatureState(raw)};
}

} // namespace quillo::mailstore

namespace quillo::mailstore {

bool IsSignatureOf(GMimeObject* multipart, int index) {
    if (!GMIME_IS_MULTIPART_SIGNED(multipart) || index == GMIME_MULTIPART_SIGNED_CONTENT)
        return false;
    GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(multipart), index);
    GMimeContentType* type = part ? g_mime_object_get_content_type(part) : nullptr;
    return type && (g_mime_content_type_is_type(type, "application", "pkcs7-signature") ||
                    g_mime_content_type_is_type(type, "application", "x-pkcs7-signature") ||
                    g_mime_content_type_is_type(type, "application", "pgp-signature"));
}

} // namespace quillo::mailstore
