// The URL-loading layer answers NTLM through libcurl, which runs the three legs itself: checked
// here against the NTLM test server, whose check is independent of both clients.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/NTLMAuthenticator.h"
#include "devserver/WireServer.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLConnection.h"
#include "foundation/URLCredential.h"
#include "foundation/URLError.h"
#include "foundation/URLProtectionSpace.h"
#include "foundation/URLResponse.h"
#include "testmain/Testing.h"

using devserver::NTLMAuthenticator;

namespace {

// Answers the first challenge with `credential`, cancels any later one; records the outcome.
class Loader : public ns::URLConnectionDelegate {
public:
    explicit Loader(ns::URLCredential credential) : m_credential(std::move(credential)) {}

    // Accepts every protection space, so each challenge is passed on to
    // connectionDidReceiveAuthenticationChallenge.
    bool connectionCanAuthenticateAgainstProtectionSpace(const std::shared_ptr<ns::URLConnection>&,
                                                         const ns::URLProtectionSpace&) override
    {
        return true;
    }
    // Each challenge's method is logged under the mutex before it is answered. A challenge with no
    // earlier failure gets the credential, and any later one is cancelled. That is why a wrong
    // password ends as kUserCancelledAuthentication with two logged methods.
    void connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<ns::URLConnection>&,
        const std::shared_ptr<ns::URLAuthenticationChallenge>& challenge) override
    {
        {
            std::lock_guard lock(mutex);
            methods.push_back(challenge->protectionSpace().authenticationMethod());
        }
        if (challenge->previousFailureCount() == 0)
            challenge->sender()->useCredential(m_credential, *challenge);
        else
            challenge->sender()->cancelAuthenticationChallenge(*challenge);
    }
    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>&,
                                 const std::shared_ptr<const ns::URLResponse>& response) override
    {
        // A response that is not HTTP sets the status to 0.
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        std::lock_guard lock(mutex);
        status = http ? http->statusCode() : 0;
    }
    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>&,
                                  const ns::Data& data) override
    {
        std::lock_guard lock(mutex);
        body += data.toString();
    }
    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>&) override
    {
        // done is atomic, so the main loop can poll it without the mutex.
        done = true;
    }
    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>&,
                                    const ns::Error& failure) override
    {
        {
            std::lock_guard lock(mutex);
            error = failure;
        }
        // error is stored before done is set, so a caller that waits for done and then reads error
        // finds the failure.
        done = true;
    }

    // The callbacks write these under the mutex. The test reads them only after done is true.
    std::mutex mutex;
    std::vector<std::string> methods;
    int status = 0;
    std::string body;
    std::optional<ns::Error> error;
    std::atomic<bool> done{false};

private:
    ns::URLCredential m_credential;
};

} // namespace

TEST(URLConnectionNTLM, a_401_ntlm_challenge_is_answered_end_to_end)
{
    NTLMAuthenticator::Options account;
    account.user = "User";
    account.domain = "Domain";
    account.password = "Password";
    NTLMAuthenticator gate(account);
    devserver::WireServer server;
    // Only a request that passes the authenticator's check reaches the inner handler, which
    // answers "inside".
    server.handle("/inside", gate.guard([](const devserver::LoggedRequest&) {
        return devserver::Reply::text("inside");
    }));
    // Each load makes a new loader and connection, and runs the main loop until the loader reports
    // finished or failed.
    auto load = [&](const std::string& password) {
        // The URL-loading layer names the domain in the user name, "DOMAIN\user".
        auto loader = std::make_shared<Loader>(
            ns::URLCredential("Domain\\User", password, ns::URLCredentialPersistence::None));
        ns::URLConnection::make(ns::URLRequest(ns::URL::URLWithString(server.url("/inside"))),
                                loader);
        ns::testing::runMainLoopUntil([&] { return loader->done.load(); });
        return loader;
    };

    auto right = load("Password");
    EXPECT_FALSE(right->error);
    EXPECT_EQ(right->status, 200);
    EXPECT_EQ(right->body, "inside");
    // libcurl carries the negotiation, so the delegate is asked once, and the server records
    // exactly one authenticate message, accepted for the configured account.
    EXPECT_EQ(right->methods, std::vector<std::string>{ns::kURLAuthenticationMethodNTLM});
    auto legs = gate.authenticateLegs();
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_TRUE(legs[0].accepted) << legs[0].refusal;
    EXPECT_EQ(legs[0].user, "User");
    EXPECT_EQ(legs[0].domain, "Domain");

    // The authenticator keeps its log across loads, so the refused message is the second one
    // recorded. Its refusal names the proof because user and domain both matched.
    auto wrong = load("wrong");
    ASSERT_TRUE(wrong->error);
    EXPECT_EQ(wrong->error->code(), ns::URLErrorCode::kUserCancelledAuthentication);
    EXPECT_EQ(wrong->methods.size(), 2u);
    legs = gate.authenticateLegs();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_FALSE(legs[1].accepted);
    EXPECT_EQ(legs[1].refusal, "wrong proof (password)");
}
