#include "TlsCheck.h"

#include "StoreError.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <libetpan/libetpan.h>

#include <memory>
#include <vector>

namespace quillo::mailstore {
namespace {

struct TrustListDeleter {
    void operator()(gnutls_x509_trust_list_t list) const { gnutls_x509_trust_list_deinit(list, 1); }
};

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

} // namespace

void VerifyServerCertificate(const carray* chain, const std::string& host, const std::string& serverName,
                             const std::filesystem::path& caFile) {
    if (!chain || carray_count(const_cast<carray*>(chain)) == 0)
        Fail(serverName, "it presented none");
    Certificates certificates;
    for (unsigned i = 0; i < carray_count(const_cast<carray*>(chain)); ++i) {
        const auto* der = static_cast<const MMAPString*>(carray_get(const_cast<carray*>(chain), i));
        gnutls_x509_crt_t certificate = nullptr;
        gnutls_x509_crt_init(&certificate);
        certificates.list.push_back(certificate);
        const gnutls_datum_t data{reinterpret_cast<unsigned char*>(der->str),
                                  static_cast<unsigned>(der->len)};
        if (gnutls_x509_crt_import(certificate, &data, GNUTLS_X509_FMT_DER) < 0)
            Fail(serverName, "its certificate cannot be read");
    }
    gnutls_x509_trust_list_t raw = nullptr;
    if (gnutls_x509_trust_list_init(&raw, 0) < 0)
        Fail(serverName, "no trust list could be made");
    std::unique_ptr<gnutls_x509_trust_list_st, TrustListDeleter> trust(raw);
    const int added = caFile.empty() ? gnutls_x509_trust_list_add_system_trust(raw, 0, 0)
                                     : gnutls_x509_trust_list_add_trust_file(raw, caFile.c_str(), nullptr,
                                                                             GNUTLS_X509_FMT_PEM, 0, 0);
    if (added <= 0)
        Fail(serverName, caFile.empty() ? std::string("the system's trust store holds no certificates")
                                        : "the CA file '" + caFile.string() + "' holds no certificates");
    unsigned status = 0;
    gnutls_typed_vdata_st hostCheck{GNUTLS_DT_DNS_HOSTNAME,
                                    reinterpret_cast<unsigned char*>(const_cast<char*>(host.c_str())), 0};
    const int result = gnutls_x509_trust_list_verify_crt2(raw, certificates.list.data(),
                                                          static_cast<unsigned>(certificates.list.size()),
                                                          &hostCheck, 1, 0, &status, nullptr);
    if (result < 0)
        Fail(serverName, gnutls_strerror(result));
    if (status != 0) {
        gnutls_datum_t text{};
        gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0);
        const std::string why(reinterpret_cast<const char*>(text.data), text.size);
        gnutls_free(text.data);
        Fail(serverName, why);
    }
}

} // namespace quillo::mailstore
