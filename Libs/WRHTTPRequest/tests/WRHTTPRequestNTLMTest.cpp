// NTLM through the request library, against devserver's NTLM server (which checks each
// authenticate message on its own): the three legs on one kept connection, for gets and posts, the
// user names and domains sent, proxies, refusals, servers that close between the legs, and
// challenges that do not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "devserver/NTLMAuthenticator.h"
#include "devserver/WireServer.h"
#include "foundation/Testing.h"
#include "foundation/URLCredentialStorage.h"
#include "support/NTLMTesting.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::NTLMAuthenticator;
using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

// Answers with the body it was sent, so that the last leg shows the whole body arrived.
devserver::Handler echo()
{
    // Replies with the method and the body received, so a post of "note=hi" reads "inside POST
    // note=hi" and a get, with an empty body, reads "inside GET " with its trailing space.
    return [](const devserver::LoggedRequest& request) {
        return Reply::text("inside " + request.method + " " + request.body);
    };
}

// A delegate that answers the server's question with the password it holds.
class AnsweringDelegate : public RecordingDelegate {
public:
    // Claims AuthenticationNeeded on top of whatever the recording base claims and leaves every
    // other method to the base.
    bool respondsTo(Method method) const override
    {
        return method == Method::AuthenticationNeeded || RecordingDelegate::respondsTo(method);
    }
    // Counts the question, then sets the held password before retrying, so the retry goes out with
    // it.
    void authenticationNeededForRequest(WRHTTPRequest& request) override
    {
        ++asked;
        request.setPassword(password);
        request.retryUsingSuppliedCredentials();
    }
    // Read by the test through load(); the refusal test expects exactly one question.
    std::atomic<int> asked{0};
    std::string password;
};

// Each test starts with an empty session and credential storage, and with "/inside" guarded by
// m_gate, whose account is User, Domain, Password.
class WRHTTPRequestNTLM : public ::testing::Test {
protected:
    // Both stores are emptied before the handler is set up, so a test's first request starts with
    // no credentials; the leg and request counts the tests expect rest on that.
    void SetUp() override
    {
        WRHTTPRequest::clearSession();
        ns::URLCredentialStorage::sharedCredentialStorage().removeAllCredentials();
        m_server.handle("/inside", m_gate.guard(echo()));
    }
    // The shared queue is drained first; the session is then cleared again so nothing a test
    // stored reaches the next one.
    void TearDown() override
    {
        wrtest::drainSharedQueue();
        WRHTTPRequest::clearSession();
    }

    // A missing user or password is passed as nullopt and set as such; every request gets the
    // fixture's delegate and a 30-second time-out.
    std::shared_ptr<WRHTTPRequest> make(const std::string& url, std::optional<std::string> user,
                                        std::optional<std::string> password)
    {
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url));
        request->setDelegate(m_delegate);
        request->setUsername(std::move(user));
        request->setPassword(std::move(password));
        request->setTimeOutSeconds(30);
        return request;
    }
    // A request for `path` with the account's credentials, posting "note=hi" when asked.
    std::shared_ptr<WRHTTPRequest> accountRequest(const std::string& path = "/inside",
                                                  std::optional<std::string> password = "Password",
                                                  bool post = false)
    {
        // "User" and the domain set next match m_gate's account, so the default password passes
        // and any other is refused.
        auto request = make(m_server.url(path), "User", std::move(password));
        request->setDomain("Domain");
        // An appended body turns the request into a POST.
        if (post)
            request->appendPostData(ns::Data::fromString("note=hi"));
        return request;
    }
    // Runs `request` asynchronously until it has ended.
    void run(const std::shared_ptr<WRHTTPRequest>& request)
    {
        request->startAsynchronous();
        // A fatal assertion here returns only from run, not from the calling test, which goes on
        // to its own checks.
        ASSERT_TRUE(wrtest::finishOrCancel(request));
    }
    // Gives 0 when there is no error, so comparing it with an error type fails plainly instead of
    // reaching through an empty error.
    static int64_t errorCode(const WRHTTPRequest& request)
    {
        return request.error() ? request.error()->code() : 0;
    }

    // Shared by every request make builds; a test may replace it before making its requests.
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    // Declared before m_server, so it is built before and destroyed after the server whose
    // "/inside" handler SetUp builds from it.
    NTLMAuthenticator m_gate{cf::testing::ntlmAccount("User", "Domain", "Password")};
    devserver::WireServer m_server;
};

} // namespace

TEST_F(WRHTTPRequestNTLM, gets_and_posts_pass_on_the_second_challenge_on_one_connection)
{
    auto bodyFile = std::filesystem::temp_directory_path() / "wrhttprequest-ntlm-body.txt";
    // 200 * 1024 = 204800 bytes, far larger than the inline post body.
    std::string fileBody(200 * 1024, 'x');
    // The temporary stream is flushed and closed at the end of this statement, before any request
    // reads the file.
    std::ofstream(bodyFile) << fileBody;
    struct Case {
        const char* name;
        std::string body;
        bool fromDisk;
    } cases[] = {
        {"get", "", false},
        {"post", "note=hi", false},
        {"post streamed from disk", fileBody, true},
    };
    // Each case clears the server's log and the session, so the three requests counted are its own
    // and its first goes out without credentials.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        m_server.clearLog();
        WRHTTPRequest::clearSession();
        // m_gate's legs are never cleared, so the case counts from the number already recorded.
        const size_t legsBefore = m_gate.legs().size();
        auto request = accountRequest();
        // The disk case's body equals fileBody, so the echo and the body sizes below still compare
        // against each.body.
        if (each.fromDisk) {
            request->setShouldStreamPostDataFromDisk(true);
            request->setPostBodyFilePath(bodyFile.string());
        } else if (!each.body.empty()) {
            request->appendPostData(ns::Data::fromString(each.body));
        }
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        // An empty body means a GET, so the get case expects "inside GET ".
        const std::string method = each.body.empty() ? "GET" : "POST";
        EXPECT_EQ(request->responseString(), "inside " + method + " " + each.body);
        EXPECT_EQ(request->authenticationScheme(), cf::kHTTPAuthenticationSchemeNTLM);
        // One retry for each NTLM leg after the first request, which carried no credentials.
        EXPECT_EQ(request->authenticationRetryCount(), 2);
        // NTLM carries no realm, so none is reported.
        EXPECT_FALSE(request->authenticationRealm());

        // No credentials, the negotiate message, the authenticate message: the last two on one
        // connection, each with the whole body.
        auto seen = m_server.requests("/inside");
        // Each of the three legs carries the whole body, 204800 bytes in the disk case, since
        // every leg resends it.
        ASSERT_EQ(seen.size(), 3u);
        for (const auto& leg : seen)
            EXPECT_EQ(leg.body.size(), each.body.size());
        // Only the last two legs are compared; the first, unauthenticated one may use another
        // connection.
        EXPECT_EQ(seen[2].connectionId, seen[1].connectionId);
        auto legs = m_gate.legs();
        // The gate sees the negotiate and authenticate legs of each case, the last being type 3.
        ASSERT_EQ(legs.size(), legsBefore + 2);
        EXPECT_EQ(legs.back().type, 3);
        EXPECT_TRUE(legs.back().accepted) << legs.back().refusal;
        EXPECT_EQ(legs.back().user, "User");
        EXPECT_EQ(legs.back().domain, "Domain");
    }
    std::filesystem::remove(bodyFile);

    // A later post to the server, without credentials of its own, authenticates from the session
    // store: its negotiate message goes first, and the answer on the same connection.
    m_server.clearLog();
    // With no user or password of its own, only the session store can supply credentials.
    auto later = make(m_server.url("/inside"), std::nullopt, std::nullopt);
    later->appendPostData(ns::Data::fromString("again"));
    run(later);
    ASSERT_FALSE(later->error()) << later->error()->localizedDescription();
    EXPECT_EQ(later->responseString(), "inside POST again");
    auto seen = m_server.requests("/inside");
    // Two requests rather than three: the credentials are known, so no unauthenticated request
    // comes first.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].connectionId, seen[0].connectionId);
}

TEST_F(WRHTTPRequestNTLM, a_wrong_password_fails_with_code_3_after_the_second_application)
{
    auto request = accountRequest("/inside", "wrong");
    run(request);
    EXPECT_EQ(errorCode(*request), WRAuthenticationErrorType);
    EXPECT_EQ(request->error()->localizedDescription(), "Authentication needed");
    // The retry count and request count equal the successful case's; only the final answer
    // differs.
    EXPECT_EQ(request->authenticationRetryCount(), 2);
    EXPECT_EQ(m_server.requests("/inside").size(), 3u);
    // Only one authenticate leg reaches the gate, and it is refused on the password proof.
    ASSERT_EQ(m_gate.authenticateLegs().size(), 1u);
    EXPECT_EQ(m_gate.authenticateLegs()[0].refusal, "wrong proof (password)");
    // Refused credentials are not kept in the session store.
    EXPECT_TRUE(WRHTTPRequest::sessionCredentialsStore().empty());
}

TEST_F(WRHTTPRequestNTLM, a_delegate_that_supplies_the_password_after_a_refusal_succeeds)
{
    // The refusal makes the authentication object invalid; the delegate's answer starts a new
    // handshake, whose two legs are sent.
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->password = "Password";
    m_delegate = delegate;
    auto request = accountRequest("/inside", "wrong");
    run(request);
    ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
    // Asked once, after the single refusal.
    EXPECT_EQ(delegate->asked.load(), 1);
    auto answers = m_gate.authenticateLegs();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].accepted);
    EXPECT_TRUE(answers[1].accepted) << answers[1].refusal;
    // The three requests of a refused handshake, then the negotiate and authenticate legs of the
    // new one: 3 + 2 = 5.
    EXPECT_EQ(m_server.requests("/inside").size(), 5u);
}

TEST_F(WRHTTPRequestNTLM, user_names_with_backslashes_are_split_only_without_a_domain)
{
    // The user and domain set on the request, and the names the server should receive.
    struct Case {
        const char* user;
        std::optional<std::string> domain;
        const char* sentUser;
        const char* sentDomain;
    } cases[] = {
        {"CORP\\ann", std::nullopt, "ann", "CORP"},
        {"CORP\\ann", "Other", "CORP\\ann", "Other"},
        {"a\\\\b", std::nullopt, "a\\\\b", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.user);
        // A fresh authenticator whose account is the expected names accepts only if the names
        // arrived exactly so.
        NTLMAuthenticator named(cf::testing::ntlmAccount(each.sentUser, each.sentDomain, "pw"));
        // The case's index gives "/named0", "/named1" and "/named2", one handler each.
        std::string path = "/named" + std::to_string(&each - cases);
        m_server.handle(path, named.guard(echo()));
        auto request = make(m_server.url(path), each.user, "pw");
        // A nullopt domain leaves the request without one, which is what allows the first name to
        // be split.
        request->setDomain(each.domain);
        run(request);
        EXPECT_FALSE(request->error());
        auto answers = named.authenticateLegs();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].accepted) << answers[0].refusal;
        EXPECT_EQ(answers[0].user, each.sentUser);
        EXPECT_EQ(answers[0].domain, each.sentDomain);
    }
}

// Proxy credentials win over the server's when both are set, as the first case sends "pat" to the
// proxy rather than "ann"; without them the server's are used, split or whole as for a server.
TEST_F(WRHTTPRequestNTLM, a_proxy_is_answered_with_its_credentials_or_the_servers)
{
    m_server.reply("/page", Reply::text("from the origin"));
    struct Case {
        const char* name;
        std::optional<std::string> proxyUser, proxyPassword, proxyDomain;
        std::optional<std::string> user, password, domain;
        const char* sentUser;
        const char* sentDomain;
    } cases[] = {
        {"proxy credentials", "pat", "open", "GATE", "ann", "pw", "Corp", "pat", "GATE"},
        {"the server's credentials", {}, {}, {}, "pat", "open", "GATE", "pat", "GATE"},
        {"split name", {}, {}, {}, "GATE\\pat", "open", {}, "pat", "GATE"},
        {"two backslashes, the server's domain",
         "p\\\\t",
         "open",
         {},
         {},
         {},
         "GATE",
         "p\\\\t",
         "GATE"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        WRHTTPRequest::clearSession();
        // The proxy's gate accepts only the expected names with the password "open".
        NTLMAuthenticator gate(cf::testing::ntlmAccount(each.sentUser, each.sentDomain, "open",
                                                        NTLMAuthenticator::Party::Proxy));
        devserver::WireServer proxy(cf::testing::ntlmProxy(gate));
        auto request = make(m_server.url("/page"), each.user, each.password);
        request->setDomain(each.domain);
        request->setProxyHost("127.0.0.1");
        request->setProxyPort(proxy.port());
        request->setProxyUsername(each.proxyUser);
        request->setProxyPassword(each.proxyPassword);
        request->setProxyDomain(each.proxyDomain);
        // A POST, so its body must pass through every leg to the proxy.
        request->appendPostData(ns::Data::fromString("note=hi"));
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(request->responseString(), "from the origin");
        EXPECT_EQ(request->proxyAuthenticationScheme(), cf::kHTTPAuthenticationSchemeNTLM);
        EXPECT_EQ(request->proxyAuthenticationRetryCount(), 2);
        auto legs = gate.legs();
        ASSERT_EQ(legs.size(), 2u);
        // Both proxy legs run on one connection.
        EXPECT_EQ(legs[1].connectionId, legs[0].connectionId);
        EXPECT_TRUE(legs[1].accepted) << legs[1].refusal;
        EXPECT_EQ(legs[1].user, each.sentUser);
        EXPECT_EQ(legs[1].domain, each.sentDomain);
    }
}

TEST_F(WRHTTPRequestNTLM, a_server_that_closes_between_the_legs_fails_the_request_with_code_3)
{
    struct Case {
        const char* name;
        bool closeWithChallenge;
        bool dropFirstAuthenticate;
        // The authenticate message goes once on a new connection (refused there); a dropped one
        // is sent once more, on a new connection, as any request the server dropped unanswered.
        size_t requests;
    } cases[] = {
        {"Connection: close with the challenge", true, false, 3},
        {"the authenticate message dropped", false, true, 4},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto options = cf::testing::ntlmAccount("User", "Domain", "Password");
        // The flags make the server close after its challenge, or drop the first authenticate
        // message unanswered.
        options.closeWithChallenge = each.closeWithChallenge;
        options.dropFirstAuthenticate = each.dropFirstAuthenticate;
        // Each case runs for a get and for a post.
        for (bool post : {false, true}) {
            SCOPED_TRACE(post ? "post" : "get");
            // A fresh authenticator per run, so the authenticate legs checked below are this run's
            // alone.
            NTLMAuthenticator closing(options);
            m_server.handle("/closing", closing.guard(echo()));
            m_server.clearLog();
            auto request = accountRequest("/closing", "Password", post);
            run(request);
            EXPECT_EQ(errorCode(*request), WRAuthenticationErrorType);
            // Three requests when the connection closes with the challenge; four when the first
            // answer is dropped and resent.
            EXPECT_EQ(m_server.requests("/closing").size(), each.requests);
            auto answers = closing.authenticateLegs();
            ASSERT_FALSE(answers.empty());
            // The last answer is refused, whatever the reason given.
            EXPECT_NE(answers.back().refusal, "");
        }
    }
}

TEST_F(WRHTTPRequestNTLM, challenges_that_do_not_read_fail_with_code_3)
{
    // Each token gives a challenge the request cannot read; the handler for "/broken" is replaced
    // each time.
    for (const auto& token : cf::testing::unreadableChallengeTokens()) {
        SCOPED_TRACE(token);
        // A server that answers the negotiate message with a broken challenge.
        m_server.handle("/broken", cf::testing::challengeWithToken(token));
        m_server.clearLog();
        auto request = make(m_server.url("/broken"), "User", "Password");
        run(request);
        EXPECT_EQ(errorCode(*request), WRAuthenticationErrorType);
        // The unauthenticated request and the negotiate leg only: no authenticate message follows
        // an unreadable challenge.
        EXPECT_EQ(m_server.requests("/broken").size(), 2u);
    }
}

TEST_F(WRHTTPRequestNTLM, the_connection_kept_between_the_legs_does_not_expire_meanwhile)
{
    // "max=" before "timeout=" reads as a time-out of 0: an idle connection is due at once. The
    // one this request keeps for its next leg is not idle.
    m_server.handle("/brief", [gate = m_gate](const devserver::LoggedRequest& request) {
        // check yields a reply only when it answers or refuses; a request that passed gets
        // "inside".
        Reply reply = gate.check(request).value_or(Reply::text("inside"));
        // Sent with the challenges too, so the connection kept between the legs carries it.
        reply.headers.emplace_back("Keep-Alive", "max=100, timeout=5");
        return reply;
    });
    for (bool post : {false, true}) {
        SCOPED_TRACE(post ? "post" : "get");
        auto request = accountRequest("/brief", "Password", post);
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(request->responseString(), "inside");
        EXPECT_TRUE(m_gate.authenticateLegs().back().accepted);
    }
}

TEST_F(WRHTTPRequestNTLM, a_tunnel_through_an_ntlm_proxy_runs_the_handshake_within_one_connect)
{
    // The origin is reached over TLS, so the proxy sees CONNECT requests rather than the page's.
    devserver::WireServer::Options secure;
    secure.tls = true;
    devserver::WireServer origin(secure);
    origin.reply("/page", Reply::text("secret page"));
    struct Case {
        const char* name;
        std::string user;
        std::optional<std::string> domain;
        std::string sentDomain;
        bool right;
    };
    // A user name sent whole (two backslashes, no domain) keeps its backslashes in the tunnel too.
    const Case cases[] = {{"right password", "pat", "GATE", "GATE", true},
                          {"wrong password", "pat", "GATE", "GATE", false},
                          {"backslashes, no domain", "a\\\\b", std::nullopt, "", true}};
    for (const auto& [name, user, domain, sentDomain, right] : cases) {
        SCOPED_TRACE(name);
        WRHTTPRequest::clearSession();
        origin.clearLog();
        NTLMAuthenticator gate(
            cf::testing::ntlmAccount(user, sentDomain, "open", NTLMAuthenticator::Party::Proxy));
        devserver::WireServer proxy(cf::testing::ntlmProxy(gate));
        auto request = make(origin.url("/page"), std::nullopt, std::nullopt);
        // Certificate validation is off for the test origin's certificate.
        request->setValidatesSecureCertificate(false);
        // With no dialog offered, the wrong-password case ends in an error instead of asking
        // again.
        request->setShouldPresentProxyAuthenticationDialog(false);
        request->setProxyHost("127.0.0.1");
        request->setProxyPort(proxy.port());
        request->setProxyUsername(user);
        // "shut" is not the gate's password, so the authenticate leg is refused.
        request->setProxyPassword(right ? "open" : "shut");
        request->setProxyDomain(domain);
        run(request);
        // A bare CONNECT gets the proxy's first challenge; the next carries the negotiate
        // message, and the authenticate message follows on its connection.
        auto tunnels = proxy.requests();
        // The bare CONNECT, the one with the negotiate message, and the one with the authenticate
        // message.
        ASSERT_EQ(tunnels.size(), 3u);
        auto legs = gate.legs();
        ASSERT_EQ(legs.size(), 2u);
        EXPECT_EQ(legs[0].type, 1);
        EXPECT_EQ(legs[1].type, 3);
        EXPECT_EQ(legs[1].connectionId, legs[0].connectionId);
        // The authenticate leg runs on the third CONNECT's connection.
        EXPECT_EQ(legs[1].connectionId, tunnels[2].connectionId);
        EXPECT_EQ(legs[1].user, user);
        EXPECT_EQ(legs[1].domain, sentDomain);
        if (right) {
            ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
            EXPECT_EQ(request->responseString(), "secret page");
            EXPECT_TRUE(legs[1].accepted) << legs[1].refusal;
        } else {
            EXPECT_EQ(errorCode(*request), WRAuthenticationErrorType);
            EXPECT_EQ(legs[1].refusal, "wrong proof (password)");
            // A refused tunnel never reaches the origin.
            EXPECT_TRUE(origin.requests().empty());
        }
    }
}

TEST_F(WRHTTPRequestNTLM, concurrent_requests_answer_only_the_challenges_they_received)
{
    // After one success the session store holds the credentials with their authentication
    // object, and every request starts its own handshake with it: each challenge must be
    // answered by the request that received it, on its connection, never by another request
    // that happens to apply the shared object meanwhile. Rounds of four requests at once, to the
    // server and through a plain proxy that asks for NTLM; the test peers refuse an answer on a
    // connection that was given no challenge.
    m_server.reply("/page", Reply::text("from the origin"));
    NTLMAuthenticator proxyGate(
        cf::testing::ntlmAccount("pat", "GATE", "open", NTLMAuthenticator::Party::Proxy));
    devserver::WireServer proxy(cf::testing::ntlmProxy(proxyGate));
    // 100 rounds of 4 requests, 400 in all after the first.
    constexpr int kRounds = 100;
    constexpr int kAtOnce = 4;
    struct Case {
        const char* name;
        bool throughProxy;
        // Held by reference: m_gate or the local proxyGate, both outliving the loop.
        const NTLMAuthenticator& gate;
    } cases[] = {{"server", false, m_gate}, {"proxy", true, proxyGate}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Builds a request for the case: the account's to the server, or one carrying only proxy
        // credentials through the proxy.
        auto request = [&] {
            if (!each.throughProxy)
                return accountRequest();
            auto proxied = make(m_server.url("/page"), std::nullopt, std::nullopt);
            proxied->setProxyHost("127.0.0.1");
            proxied->setProxyPort(proxy.port());
            proxied->setProxyUsername("pat");
            proxied->setProxyPassword("open");
            proxied->setProxyDomain("GATE");
            return proxied;
        };
        // One success first, so the session store holds the credentials every later request starts
        // from.
        auto first = request();
        run(first);
        ASSERT_FALSE(first->error()) << first->error()->localizedDescription();

        size_t failed = 0;
        std::string firstFailure;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::shared_ptr<WRHTTPRequest>> batch;
            for (int i = 0; i < kAtOnce; ++i) {
                batch.push_back(request());
                batch.back()->startAsynchronous();
            }
            for (const auto& ran : batch) {
                ASSERT_TRUE(wrtest::finishOrCancel(ran));
                // failed++ == 0 is true only for the first failure, whose description is the one
                // kept.
                if (ran->error() && failed++ == 0)
                    firstFailure = ran->error()->localizedDescription();
            }
        }
        EXPECT_EQ(failed, 0u) << firstFailure;
        auto answers = each.gate.authenticateLegs();
        // The first request's answer plus one per batched request: 1 + 100 * 4 = 401.
        EXPECT_EQ(answers.size(), 1u + kRounds * kAtOnce);
        auto refused = std::count_if(answers.begin(), answers.end(),
                                     [](const auto& leg) { return !leg.accepted; });
        auto firstRefused = std::find_if(answers.begin(), answers.end(),
                                         [](const auto& leg) { return !leg.accepted; });
        // The streamed refusal is evaluated only when the expectation fails, so the search result
        // is read only when some leg was refused.
        EXPECT_EQ(refused, 0) << firstRefused->refusal;
    }
}

TEST_F(WRHTTPRequestNTLM, a_helpers_challenge_with_an_empty_target_name_past_its_end_is_answered)
{
    // A proxy's NTLM helper writes its challenge without target information and with an empty
    // target name whose offset lies past the message: there is nothing to read there, and the
    // answer passes. From a server the same.
    m_server.reply("/page", Reply::text("from the origin"));
    // The same helper challenge, once through a proxy and once from the server.
    for (bool throughProxy : {true, false}) {
        SCOPED_TRACE(throughProxy ? "a proxy's helper" : "a server");
        WRHTTPRequest::clearSession();
        auto options = cf::testing::ntlmAccount("pat", "GATE", "open",
                                                throughProxy ? NTLMAuthenticator::Party::Proxy
                                                             : NTLMAuthenticator::Party::Server);
        // Makes the authenticator write its challenge as the helper does.
        options.helperChallenge = true;
        NTLMAuthenticator helper(options);
        // Built only in the proxy case, and kept until the end of the iteration.
        std::optional<devserver::WireServer> proxy;
        std::shared_ptr<WRHTTPRequest> request;
        if (throughProxy) {
            proxy.emplace(cf::testing::ntlmProxy(helper));
            request = make(m_server.url("/page"), std::nullopt, std::nullopt);
            request->setProxyHost("127.0.0.1");
            request->setProxyPort(proxy->port());
            request->setProxyUsername("pat");
            request->setProxyPassword("open");
            request->setProxyDomain("GATE");
        } else {
            m_server.handle("/helper", helper.guard(echo()));
            request = make(m_server.url("/helper"), "pat", "open");
            request->setDomain("GATE");
        }
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(request->responseStatusCode(), 200);
        auto answers = helper.authenticateLegs();
        // A single answer, accepted, to the helper's challenge.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].accepted) << answers[0].refusal;
    }
}
