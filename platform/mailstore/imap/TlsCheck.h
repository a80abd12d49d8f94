#pragma once

#include <gnutls/gnutls.h>

#include <filesystem>
#include <string>

namespace quillo::mailstore {

// Verifies the certificate chain a server presented (DER certificates, the server's first)
// against the system's trust store, or against `caFile` when one is given (opened and checked as
// a trusted file that anyone may read), that it names `host`, and that it is meant for a server
// (its key usage and extended key usage allow server authentication). Throws StoreError naming
// the server when it does not hold; nothing is sent before.
void VerifyServerCertificate(const gnutls_datum_t* chain, unsigned count, const std::string& host,
                             const std::string& serverName, const std::filesystem::path& caFile);

} // namespace quillo::mailstore
