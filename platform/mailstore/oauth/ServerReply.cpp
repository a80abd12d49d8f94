/*
 * Turns a token server's HTTP reply into a JSON object or a TokenError, and reads single fields
 * from such an object. Text fields are escaped as they are read, so error codes and descriptions
 * are already fit to print.
 */
#include "ServerReply.h"

#include "quillo/OutsideText.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace quillo::mailstore::oauth {

QJsonObject ReadServerReply(const HttpReply& reply, const std::string& url, const std::string& what) {
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(reply.body), &parseError);
    // An HTML page from a proxy ends here, for example. The code stays empty, so a caller that
    // looks for "invalid_grant" does not take it for one.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw TokenError("", "",
                         "The token server " + url + " answered " + what + " with HTTP " +
                             std::to_string(reply.status) + " and no JSON object");
    const QJsonObject object = document.object();
    // Looked at before the HTTP status, because refusals usually come with status 400 and the code
    // in the body says more than the number.
    if (object.contains("error")) {
        const std::string code = JsonText(object, "error");
        const std::string description = JsonText(object, "error_description");
        throw TokenError(code, description,
                         "The token server " + url + " refused " + what + ": " + code +
                             (description.empty() ? "" : " (" + description + ")"));
    }
    if (reply.status < 200 || reply.status > 299)
        throw TokenError("", "",
                         "The token server " + url + " answered " + what + " with HTTP " +
                             std::to_string(reply.status));
    return object;
}

// A missing key or a value that is not a string gives an empty string.
std::string JsonText(const QJsonObject& object, const char* key) {
    // It may end up in a one-line error or on the terminal.
    return EscapeOutsideText(object.value(key).toString().toStdString());
}

long long JsonNumber(const QJsonObject& object, const char* key, long long fallback) {
    const QJsonValue value = object.value(key);
    // JSON numbers are doubles; a fraction is cut off, so 3599.9 gives 3599.
    if (value.isDouble())
        return static_cast<long long>(value.toDouble());
    bool ok = false;
    // A missing key or a text such as "1h" leaves `ok` false and gives the fallback.
    const long long number = value.toString().toLongLong(&ok);
    return ok ? number : fallback;
}

} // namespace quillo::mailstore::oauth
