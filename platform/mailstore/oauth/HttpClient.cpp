/*
 * Posts form fields to a token server through libcurl and returns the status and body of the
 * answer. A request checks its URL, takes a fresh curl handle and keeps the body, headers and
 * error buffer in locals that outlive the transfer, so requests of one client share only the path
 * of the CA file. During the transfer curl calls back into this code, to collect the reply up to a
 * limit and to learn whether the program is ending. An HTTP error status is no failure here: it
 * comes back in the reply for the caller to judge.
 */
#include "HttpClient.h"

#include "StoreError.h"
#include "quillo/stop_request.h"

#include <QUrl>
#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace quillo::mailstore::oauth {
namespace {

// A token server's answer is a few hundred bytes; anything far larger is not one.
constexpr std::size_t ReplyLimit = 1 << 20;
constexpr long ConnectTimeoutSeconds = 30;
// Bounds the whole request, connecting included, so a slow connect leaves less time for the
// answer.
constexpr long TransferTimeoutSeconds = 60;

bool IsLoopback(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    if (host == "localhost" ||
        (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127))
        return true;
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    // Tested before appending, so the body never grows beyond 1,048,576 bytes. Returning a count
    // other than the one offered makes curl end the transfer, and postForm() throws.
    if (body->size() + size * count > ReplyLimit)
        return 0; // curl reports a write error
    body->append(data, size * count);
    return size * count;
}

// Called about once a second even while the server says nothing: the program's end stops the wait.
int StopWhenAsked(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A value other than 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK, which postForm()
    // tells apart from network errors.
    return qc_stop_requested() ? 1 : 0;
}

// Requests to this machine never go through a proxy (a token server for tests, a local relay);
// the user's own list is kept beside it.
std::string NoProxyList() {
    std::string list = "localhost,127.0.0.1,127.0.0.0/8,::1";
    // Setting CURLOPT_NOPROXY replaces what curl would take from the environment, so the variable
    // is read here. The first one that is not empty wins, the lower-case name before the other.
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* own = std::getenv(name); own && *own) {
            list += std::string(",") + own;
            break;
        }
    return list;
}

// Only values are escaped, so names must need no escaping: scope "a b" after client_id "x" gives
// "client_id=x&scope=a%20b".
std::string FormEncode(CURL* curl, const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        std::unique_ptr<char, void (*)(void*)> escaped(
            curl_easy_escape(curl, value.data(), static_cast<int>(value.size())), curl_free);
        if (!escaped)
            throw StoreError("Cannot encode the request to the token server");
        body += (body.empty() ? "" : "&") + name + "=" + escaped.get();
    }
    return body;
}

} // namespace

HttpClient::HttpClient(std::filesystem::path caFile) : caFile_(std::move(caFile)) {
    // Shared by all instances: curl's global set-up runs once per process, and a constructor on
    // another thread waits until it is done.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void HttpClient::CheckUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const std::string scheme = parsed.scheme().toStdString();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "https" && scheme != "http"))
        throw StoreError("'" + url + "' is not an https:// address of a token server");
    if (scheme == "http" && !IsLoopback(parsed.host().toStdString()))
        throw StoreError("The token server '" + url +
                         "' must be reached over https://; plain http:// is accepted only to this machine");
}

HttpReply HttpClient::postForm(const std::string& url, const FormFields& fields) const {
    CheckUrl(url);
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw StoreError("Cannot prepare a request to the token server " + url);
    CURL* handle = curl.get();
    const std::string body = FormEncode(handle, fields);
    HttpReply reply;
    // Curl puts its detailed message here; when it stays empty, the general text for the result
    // code is used instead.
    char error[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        curl_slist_append(nullptr, "Accept: application/json"), curl_slist_free_all);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary reply with its 3xx status, and the form fields are not
    // sent on to another address.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, TransferTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // Curl keeps this pointer without copying the text, so `body` must live until the transfer is
    // over. Setting it also makes the request a POST.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    const std::string noProxy = NoProxyList();
    curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenAsked);
    // Despite its name this must be 0 for the callback above to be called at all; without it a
    // stop request would go unnoticed until a timeout.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // A name look-up that never ends is left behind, not waited for, when the request is stopped.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_ABORTED_BY_CALLBACK)
        throw StoreError("The request to the token server " + url + " was stopped, as the program is ending");
    if (result != CURLE_OK)
        throw StoreError("Cannot reach the token server " + url + ": " +
                         (*error ? std::string(error) : curl_easy_strerror(result)));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

} // namespace quillo::mailstore::oauth
