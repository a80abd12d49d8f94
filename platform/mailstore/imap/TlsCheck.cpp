/*
 * Decides whether a server's certificate chain may be trusted, and throws at the first thing that
 * does not hold. VerifyServerCertificate imports the DER chain into GnuTLS handles, checks the key
 * usage of the first certificate, fills a trust list from the CA file or the system, and has
 * GnuTLS verify the chain, host name and purpose against that list. Fail words the refusals, while
 * a CA file that cannot be opened or read ends with the error of the trusted-file functions.
 */
#include "TlsCheck.h"

#include "StoreError.h"
#include "TrustedFile.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <memory>
#include <vector>

namespace quillo::mailstore {
namespace {

// The 1 also frees the CA certificates the list holds, not just the list itself.
struct TrustListDeleter {
    void operator()(gnutls_x509_trust_list_t list) const { gnutls_x509_trust_list_deinit(list, 1); }
};

// Owns the imported handles, so they are freed when a check throws as well as on success.
struct Certificates {
    std::vector<gnutls_x509_crt_t> list;
    ~Certificates() {
        for (gnutls_x509_crt_t certificate : list)
            gnutls_x509_crt_deinit(certificate);
    }
};

[[noreturn]] void Fail(const std::string& serverName, const std::string& why) {
    throw StoreError("The certificate of the IMAP server " + serverName + " cannot be trusted: " + why);
}

// A key usage, when the certificate names one, must allow the key exchanges of a TLS server.
void CheckKeyUsage(gnutls_x509_crt_t certificate, const std::string& serverName) {
    unsigned usage = 0;
    const int result = gnutls_x509_crt_get_key_usage(certificate, &usage, nullptr);
    // A certificate without this extension restricts nothing, so it passes; one that names only
    // certificate signing, for example, matches none of the three bits below and is refused.
    if (result == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE)
        return;
    if (result < 0 || (usage & (GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_KEY_ENCIPHERMENT |
                                GNUTLS_KEY_KEY_AGREEMENT)) == 0)
        Fail(serverName, "its key usage does not allow a TLS server");
}

// Read through an opened, checked descriptor: nobody else may have put their own CA there.
int AddCaFile(gnutls_x509_trust_list_t trust, const std::filesystem::path& caFile) {
    constexpr const char* What = "CA file";
    const UniqueFd fd = OpenTrustedFile(caFile, What, FileReaders::Anyone);
    std::string pem = ReadTrustedFile(fd.get(), caFile, What, 16 << 20);
    // Points into pem, which must stay alive until the call below has parsed it; the 16 MiB limit
    // keeps the size within an unsigned.
    const gnutls_datum_t data{reinterpret_cast<unsigned char*>(pem.data()), static_cast<unsigned>(pem.size())};
    return gnutls_x509_trust_list_add_trust_mem(trust, &data, nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
}

} // namespace

void VerifyServerCertificate(const gnutls_datum_t* chain, unsigned count, const std::string& host,
                             const std::string& serverName, const std::filesystem::path& caFile) {
    if (!chain || count == 0)
        Fail(serverName, "it presented none");
    Certificates certificates;
    for (unsigned i = 0; i < count; ++i) {
        gnutls_x509_crt_t certificate = nullptr;
        gnutls_x509_crt_init(&certificate);
        // Stored before the import, so that a certificate that fails to parse is freed too.
        certificates.list.push_back(certificate);
        if (gnutls_x509_crt_import(certificate, &chain[i], GNUTLS_X509_FMT_DER) < 0)
            Fail(serverName, "its certificate cannot be read");
    }
    CheckKeyUsage(certificates.list.front(), serverName);
    gnutls_x509_trust_list_t raw = nullptr;
    if (gnutls_x509_trust_list_init(&raw, 0) < 0)
        Fail(serverName, "no trust list could be made");
    std::unique_ptr<gnutls_x509_trust_list_st, TrustListDeleter> trust(raw);
    const int added = caFile.empty() ? gnutls_x509_trust_list_add_system_trust(raw, 0, 0) : AddCaFile(raw, caFile);
    // Both calls return the number of certificates added, or a negative error; an empty list could
    // vouch for nobody, so 0 is refused as well.
    if (added <= 0)
        Fail(serverName, caFile.empty() ? std::string("the system's trust store holds no certificates")
                                        : "the CA file '" + caFile.string() + "' holds no certificates");
    unsigned status = 0;
    // A size of 0 makes GnuTLS take the data as a NUL-terminated string.
    gnutls_typed_vdata_st checks[2] = {
        {GNUTLS_DT_DNS_HOSTNAME, reinterpret_cast<unsigned char*>(const_cast<char*>(host.c_str())), 0},
        {GNUTLS_DT_KEY_PURPOSE_OID,
         reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_SERVER)), 0}};
    const int result = gnutls_x509_trust_list_verify_crt2(raw, certificates.list.data(),
                                                          static_cast<unsigned>(certificates.list.size()),
                                                          checks, 2, 0, &status, nullptr);
    // A negative result means the verification could not be carried out; the verdict on the chain
    // is in status, so both must be looked at.
    if (result < 0)
        Fail(serverName, gnutls_strerror(result));
    if (status != 0) {
        gnutls_datum_t text{};
        gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0);
        // Copied first, because Fail throws and the text GnuTLS allocated must be freed before
        // that.
        const std::string why(reinterpret_cast<const char*>(text.data), text.size);
        gnutls_free(text.data);
        Fail(serverName, why);
    }
}

} // namespace quillo::mailstore
