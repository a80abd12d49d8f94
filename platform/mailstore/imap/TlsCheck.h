#pragma once

#include <filesystem>
#include <string>

typedef struct carray_s carray;

namespace quillo::mailstore {

// Verifies the certificate chain a server presented (DER certificates, the server's first)
// against the system's trust store, or against `caFile` when one is given, and that it names
// `host`. Throws StoreError naming the server when it does not hold; nothing is sent before.
void VerifyServerCertificate(const carray* chain, const std::string& host, const std::string& serverName,
                             const std::filesystem::path& caFile);

} // namespace quillo::mailstore
