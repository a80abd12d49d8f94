/*
 * Trades a device code for tokens: one request fetches the codes, the user gets the address and
 * user code on `out`, and a loop then asks the token client until it returns tokens. Errors of the
 * token client steer the loop, since a pending or slow-down answer starts another round and other
 * errors leave by exception. Pauses and the local expiry check both use the given Clock, so
 * simulated time can drive them.
 */
#include "DeviceFlow.h"

#include "quillo/stop_request.h"

namespace quillo::mailstore::oauth {
namespace {

constexpr const char* DeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

// Zero and negative numbers give the fallback too, so an "interval" of 0 means a pause of 5
// seconds and not a loop without pauses.
std::chrono::seconds Seconds(const QJsonObject& object, const char* key, long long fallback) {
    const long long number = JsonNumber(object, key, fallback);
    return std::chrono::seconds(number > 0 ? number : fallback);
}

} // namespace

Tokens SignInWithDeviceCode(const TokenClient& client, Clock& clock, const std::string& deviceUrl,
                            const std::string& scope, std::ostream& out) {
    const QJsonObject device = ReadServerReply(
        client.http().postForm(deviceUrl, {{"client_id", client.clientId()}, {"scope", scope}}), deviceUrl,
        "the request for a device code");
    const std::string deviceCode = JsonText(device, "device_code");
    const std::string userCode = JsonText(device, "user_code");
    // One provider spells it verification_url.
    std::string verification = JsonText(device, "verification_uri");
    if (verification.empty())
        verification = JsonText(device, "verification_url");
    if (deviceCode.empty() || userCode.empty() || verification.empty())
        throw StoreError("The token server " + deviceUrl +
                         " answered without a device code, user code or address");
    std::chrono::seconds interval = Seconds(device, "interval", 5);
    const Clock::TimePoint expires = clock.now() + Seconds(device, "expires_in", 900);

    out << "To sign in, open " << verification << " in a browser on any device and enter the code "
        << userCode << "\nWaiting for the sign-in to be approved ..." << std::endl;
    for (;;) {
        clock.sleepFor(interval);
        // The sleep may have been cut short by this very request, so it is tested before the
        // server is asked again.
        if (qc_stop_requested())
            throw StoreError("The sign-in was stopped, as the program is ending; nothing was saved");
        if (clock.now() >= expires)
            throw StoreError("The code " + userCode +
                             " expired before the sign-in was approved; run the command again");
        try {
            return client.request({{"grant_type", DeviceCodeGrant}, {"device_code", deviceCode}});
        } catch (const TokenError& error) {
            if (error.code() == "authorization_pending")
                continue;
            if (error.code() == "slow_down") {
                // The longer pause stays for later rounds: 5 seconds become 10, and 15 after a
                // second slow_down.
                interval += std::chrono::seconds(5);
                continue;
            }
            // The server may count the code as expired before the local clock does; both cases
            // give the same message.
            if (error.code() == "expired_token")
                throw StoreError("The code " + userCode +
                                 " expired before the sign-in was approved; run the command again");
            if (error.code() == "access_denied" || error.code() == "authorization_declined")
                throw StoreError("The sign-in was declined at " + verification + "; nothing was saved");
            throw;
        }
    }
}

} // namespace quillo::mailstore::oauth
