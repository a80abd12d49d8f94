#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quillo::mailstore::oauth {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    long status = 0;
    std::string body;
};

// HTTPS to a token server through libcurl: the certificate is verified against the system's trust
// store, or `caFile` when given, and must name the host; TLS 1.2 at least; no redirects. Plain
// http:// is accepted only to a loopback address, as for a local test server.
class HttpClient {
public:
    explicit HttpClient(std::filesystem::path caFile = {});

    // POSTs `fields` form-encoded; throws StoreError naming the URL when there is no answer.
    HttpReply postForm(const std::string& url, const FormFields& fields) const;

    // Throws StoreError unless `url` is https://, or http:// to this machine.
    static void CheckUrl(const std::string& url);

private:
    std::filesystem::path caFile_;
};

} // namespace quillo::mailstore::oauth
