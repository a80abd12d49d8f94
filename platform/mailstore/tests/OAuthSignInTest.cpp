/*
 * Runs the OAuth sign-in against a local token server and Dovecot servers. The device flow obtains
 * a refresh token, which is kept in a file; OAuthSignIn trades it for access tokens and presents
 * those when an IMAP connection opens. A simulated clock lets days and polling intervals pass at
 * once. The servers are shared between tests, so counters are compared as differences and changed
 * settings are put back.
 */
#include "OAuthSignIn.h"
#include "DeviceFlow.h"
#include "ImapConnection.h"
#include "OAuthServers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace quillo::mailstore;
using namespace quillo::mailstore::oauth;
using quillo::mailstore::testing::DovecotServer;
using quillo::mailstore::testing::OAuthServers;
using quillo::mailstore::testing::TempDir;
using quillo::mailstore::testing::TestUser;
namespace fs = std::filesystem;

namespace {

// Simulated time: sleeping moves it on at once, and the test may act as the user meanwhile.
class FakeClock : public Clock {
public:
    // Stands still unless sleepFor or advance moves it, so expiry does not depend on how fast the
    // test runs.
    TimePoint now() const override { return now_; }
    void sleepFor(std::chrono::seconds duration) override {
        // The wait is recorded and the time moved on before the hook runs, so the hook acts at the
        // end of the wait.
        slept.push_back(duration.count());
        now_ += duration;
        if (onSleep)
            onSleep();
    }
    // Lets time pass without recording a sleep or calling the hook.
    void advance(std::chrono::seconds duration) { now_ += duration; }

    // The waits in seconds, in order, from which a test reads the polling pace.
    std::vector<long long> slept;
    std::function<void()> onSleep;

private:
    TimePoint now_ = std::chrono::system_clock::now();
};

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison.
std::string FileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OAuthSignInTest : public ::testing::Test {
protected:
    // Tells the token server which user the coming tokens belong to; the name is that of the
    // running test.
    void SetUp() override { servers.tokens.control("user", user); }

    // Makes a new client on each call, while the tokens' lifetimes are still judged by the one
    // simulated clock.
    TokenClient client() {
        return TokenClient(HttpClient(), clock, servers.tokens.url("/token"), "quillo-test", "");
    }
    // The server counts on across the tests of this binary, so a caller takes the value before and
    // after and compares the difference.
    int counter(const char* name) const { return servers.tokens.state().value(name).toInt(); }
    std::string lastIssued(const char* list) const {
        const QJsonArray issued = servers.tokens.state().value(list).toArray();
        return issued.isEmpty() ? "" : issued.last().toString().toStdString();
    }

    // At the first poll the user enters the printed code and approves (or declines).
    void actAsUser(const std::ostringstream& out, bool approve) {
        // Holds a reference to the stream, which must therefore live until the hook has run. The
        // code is read only then, because it is not yet printed when the hook is set.
        clock.onSleep = [this, &out, approve] {
            std::smatch code;
            // Needs a name of its own: the match keeps iterators into this string, and a temporary
            // would be gone before code[1] is read.
            const std::string text = out.str();
            if (std::regex_search(text, code, std::regex("enter the code (\\w+)")))
                servers.tokens.approveDevice(code[1], approve);
            // Acts only once. This must remain the last statement, since clearing the hook
            // destroys the lambda and what it captured.
            clock.onSleep = nullptr;
        };
    }

    // The device flow as `mailstore init` runs it.
    Tokens signInWithDeviceCode() {
        std::ostringstream out;
        // The hook must be set before the call below, which returns only when the sign-in is
        // approved or has failed.
        actAsUser(out, true);
        return SignInWithDeviceCode(client(), clock, servers.tokens.url("/devicecode"), "mail", out);
    }

    // A token file as `mailstore init` leaves it.
    RefreshTokenFile signedIn() {
        const RefreshTokenFile file(dir.path() / "refresh-token");
        file.save(signInWithDeviceCode().refreshToken);
        return file;
    }

    // Signs in and logs out again. A refused sign-in surfaces as the StoreError that the tests
    // catch.
    void connect(SignIn& signIn, const DovecotServer& server) {
        ImapConnection(ParseImapUrl(server.url()), signIn, {}).logout();
    }

    OAuthServers& servers = OAuthServers::Shared();
    std::string user = TestUser();
    FakeClock clock;
    TempDir dir;
};

} // namespace

TEST_F(OAuthSignInTest, TokensRefreshUnattendedForDaysAndRotatedOnesAreSavedPrivately) {
    const RefreshTokenFile file = signedIn();
    OAuthSignIn signIn(user, "mail", client(), file, clock);
    // Taken after the device sign-in, so only refreshes made by the connections are counted.
    const int refreshesBefore = counter("refreshes");

    connect(signIn, servers.dovecot);
    connect(signIn, servers.dovecot); // the access token is still good: no refresh
    EXPECT_EQ(counter("refreshes") - refreshesBefore, 1);

    // Two passes a day for five days; each finds its token expired (one hour) and refreshes it.
    for (int pass = 0; pass < 10; ++pass) {
        // Twelve hours exceed the token's one hour, so each pass needs one refresh: 1 from the
        // first connection and 10 from the loop make 11.
        clock.advance(std::chrono::hours(12));
        ASSERT_NO_THROW(connect(signIn, servers.dovecot)) << "pass " << pass;
    }
    EXPECT_EQ(counter("refreshes") - refreshesBefore, 11);
    // The server issues a new refresh token as it goes, so the file must hold the latest one,
    // followed by a line end.
    EXPECT_EQ(FileText(file.path()), lastIssued("issued_refresh") + "\n") << "each rotated token is kept";
    struct stat info {};
    ASSERT_EQ(stat(file.path().c_str(), &info), 0);
    // The mask leaves the permission bits: reading and writing for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<fs::path> listing(fs::directory_iterator(dir.path()), fs::directory_iterator{});
    EXPECT_EQ(listing, std::vector<fs::path>{file.path()}) << "no temp file is left behind";
}

TEST_F(OAuthSignInTest, ARefusedAccessTokenIsRefreshedOnceAndARefusalAfterThatIsExplained) {
    OAuthSignIn signIn(user, "mail", client(), signedIn(), clock);
    connect(signIn, servers.dovecot);
    servers.tokens.control("invalidate_access"); // revoked early, though not yet expired by the clock
    // By the clock the token is still good, so it is presented, refused, refreshed once and tried
    // again within the same connection.
    const int refreshesBefore = counter("refreshes");
    EXPECT_NO_THROW(connect(signIn, servers.dovecot));
    EXPECT_EQ(counter("refreshes") - refreshesBefore, 1);

    // A negative lifetime makes even the refreshed token fail, so the second refusal has to end in
    // an error and not in another refresh.
    servers.tokens.control("access_lifetime", "-60"); // every new token is dead on arrival
    servers.tokens.control("invalidate_access");
    try {
        connect(signIn, servers.dovecot);
        FAIL() << "a dead token signed in";
    } catch (const StoreError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("refused the OAuth sign-in (OAUTHBEARER) of user '" + user + "'"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("invalid_token"), std::string::npos)
            << "the server's JSON error is read: " << text;
        // The error text may quote the server's answer but must not contain the access token.
        EXPECT_EQ(text.find(lastIssued("issued_access")), std::string::npos) << text;
    }
    // Puts the lifetime back to one hour, because later tests use the same token server.
    servers.tokens.control("access_lifetime", "3600");
}

TEST_F(OAuthSignInTest, EachMechanismTheServerOffersIsSpokenAndAServerWithoutOAuthIsNamed) {
    for (const std::string mechanism : {"xoauth2", "oauthbearer"}) {
        SCOPED_TRACE(mechanism);
        // A server of its own that offers just this mechanism, so success shows that this one was
        // spoken.
        DovecotServer only({servers.tokens.url("/introspect"), mechanism});
        OAuthSignIn signIn(user, "mail", client(), signedIn(), clock);
        EXPECT_NO_THROW(connect(signIn, only));
    }
    OAuthSignIn signIn(user, "mail", client(), signedIn(), clock);
    try {
        // This shared Dovecot is not the one from OAuthServers and offers no OAuth mechanism. The
        // token itself is good, so the error must name what the server lacks.
        connect(signIn, DovecotServer::Shared());
        FAIL() << "signed in where no OAuth mechanism is offered";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("offers neither OAUTHBEARER nor XOAUTH2"), std::string::npos)
            << error.what();
    }
}

TEST_F(OAuthSignInTest, TheDevicePollFollowsTheServersPaceAndEnds) {
    // slow_down twice: the interval grows by five seconds each time, then the approval is taken.
    servers.tokens.control("slow_down", "2");
    const int pollsBefore = counter("device_polls");
    EXPECT_FALSE(signInWithDeviceCode().refreshToken.empty());
    // The first wait is 1 s, then 1 + 5 = 6 and 6 + 5 = 11. There are two slow_down answers and
    // one success, hence three polls.
    EXPECT_EQ(clock.slept, (std::vector<long long>{1, 6, 11}));
    EXPECT_EQ(counter("device_polls") - pollsBefore, 3);

    struct Case {
        const char* setting;
        const char* message;
    };
    // Nobody approves in these two cases, as the earlier hook has cleared itself. One has the
    // server declare the code expired; the other gives it a lifetime of 3 s, which the simulated
    // waits use up.
    for (const Case& refusal : {Case{"expire_device", "expired before the sign-in was approved"},
                                Case{"device_expires_in", "expired before the sign-in was approved"}}) {
        SCOPED_TRACE(refusal.setting);
        servers.tokens.control(refusal.setting,
                               refusal.setting == std::string("expire_device") ? "true" : "3");
        std::ostringstream out;
        clock.slept.clear();
        try {
            SignInWithDeviceCode(client(), clock, servers.tokens.url("/devicecode"), "mail", out);
            FAIL() << "no error";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
        }
        // Both settings are put back whichever was changed, so the next case and the declined
        // sign-in below start with a code that lasts.
        servers.tokens.control("expire_device", "false");
        servers.tokens.control("device_expires_in", "600");
    }

    std::ostringstream out;
    // The user enters the code but declines, which must be told apart from a code that ran out.
    actAsUser(out, false);
    try {
        SignInWithDeviceCode(client(), clock, servers.tokens.url("/devicecode"), "mail", out);
        FAIL() << "a declined sign-in went through";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("declined"), std::string::npos) << error.what();
    }
}

TEST(OAuthTokenServerAddress, PlainHttpIsAcceptedOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // One refused host merely begins like the loopback address, so the whole host has to be
    // compared and not its start. Another scheme is refused even for this machine, and text that
    // is no URL is refused as well.
    for (const Case& address :
         {Case{"https://login.example.org/token", true}, Case{"http://127.0.0.1:8080/token", true},
          Case{"http://localhost/token", true}, Case{"http://[::1]:9/token", true},
          Case{"http://login.example.org/token", false}, Case{"http://127.0.0.1.example.org/t", false},
          Case{"ftp://127.0.0.1/token", false}, Case{"not a url", false}}) {
        SCOPED_TRACE(address.url);
        if (address.accepted)
            EXPECT_NO_THROW(HttpClient::CheckUrl(address.url));
        else
            EXPECT_THROW(HttpClient::CheckUrl(address.url), StoreError);
    }
}
