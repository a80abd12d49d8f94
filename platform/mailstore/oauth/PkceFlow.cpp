/*
 * Runs a browser sign-in from start to finish. A loopback listener is opened first, and its
 * address goes into the authorization address together with a hashed verifier and a random state.
 * The address given back is checked for the state, then for an error, then for the code. The code
 * is traded for tokens along with the plain verifier, which until then has not left the process.
 */
#include "PkceFlow.h"

#include "LoopbackRedirect.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <sys/random.h>

namespace quillo::mailstore::oauth {
namespace {

constexpr auto SignInBound = std::chrono::minutes(10);

// The URL-safe alphabet without padding: 16 bytes become 22 characters, 32 bytes become 43.
QByteArray Base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop goes
// on until the buffer is full.
QByteArray RandomText(std::size_t bytes) {
    QByteArray random(static_cast<qsizetype>(bytes), '\0');
    for (std::size_t got = 0; got < bytes;) {
        const ssize_t more = getrandom(random.data() + got, bytes - got, 0);
        if (more < 0 && errno != EINTR)
            ThrowSystemError("Cannot draw random bytes for the sign-in from", "getrandom", errno);
        // An interrupted call returns -1 and must add nothing to the count.
        got += more > 0 ? static_cast<std::size_t>(more) : 0;
    }
    return Base64Url(random);
}

// A missing parameter gives an empty string, so callers treat it like an empty one.
std::string Parameter(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(name, QUrl::FullyDecoded).toStdString();
}

} // namespace

Tokens SignInWithBrowser(const TokenClient& client, const std::string& authUrl, const std::string& scope,
                         int pasteFd, std::ostream& out) {
    HttpClient::CheckUrl(authUrl);
    // Opened before the address is built, since the redirect address contains the port.
    const LoopbackRedirect redirect;
    // 32 bytes give 43 characters, the shortest verifier PKCE allows.
    const QByteArray verifier = RandomText(32);
    const QByteArray state = RandomText(16);
    QUrl address(QString::fromStdString(authUrl));
    // Starts from the query authUrl may already have, so its parameters are kept.
    QUrlQuery query(address);
    query.addQueryItem("response_type", "code");
    query.addQueryItem("client_id", QString::fromStdString(client.clientId()));
    query.addQueryItem("redirect_uri", QString::fromStdString(redirect.uri()));
    query.addQueryItem("scope", QString::fromStdString(scope));
    // The hash covers the verifier's text, not the raw random bytes, because the text is what is
    // sent later as code_verifier.
    query.addQueryItem("code_challenge",
                       Base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)));
    query.addQueryItem("code_challenge_method", "S256");
    query.addQueryItem("state", state);
    // Without these a provider may hand out no refresh token on a repeated sign-in.
    query.addQueryItem("access_type", "offline");
    query.addQueryItem("prompt", "consent");
    address.setQuery(query);

    out << "To sign in, open this address in a browser:\n\n  " << address.toEncoded().toStdString()
        << "\n\nWaiting for the browser to come back to " << redirect.uri()
        << "\nWithout a browser on this machine, sign in elsewhere and paste the address the browser ends "
           "at\n"
           "(it starts with "
        << redirect.uri() << ") here:" << std::endl;

    const QUrl back(QString::fromStdString(redirect.wait(pasteFd, state.toStdString(), SignInBound)));
    const QUrlQuery answer(back);
    // Compared before anything else is read from the answer; this also covers a pasted address.
    if (!back.isValid() || Parameter(answer, "state") != state.toStdString())
        throw StoreError("The address given back does not belong to this sign-in (its state differs); "
                         "nothing was saved");
    if (const std::string error = Parameter(answer, "error"); !error.empty()) {
        const std::string description = Parameter(answer, "error_description");
        throw StoreError("The sign-in was refused: " + error +
                         (description.empty() ? "" : " (" + description + ")") + "; nothing was saved");
    }
    const std::string code = Parameter(answer, "code");
    if (code.empty())
        throw StoreError("The address given back holds no authorization code; nothing was saved");
    // The redirect address must equal the one in the authorization request, or the server refuses
    // the code. The client adds its id and secret itself.
    return client.request({{"grant_type", "authorization_code"},
                           {"code", code},
                           {"redirect_uri", redirect.uri()},
                           {"code_verifier", verifier.toStdString()}});
}

} // namespace quillo::mailstore::oauth
