/*
 * Drives NTLM handshakes against a local test server whose NTLMAuthenticator guards a route, and
 * checks both what the client sends and what the authenticator records for each leg. Each test
 * creates an HTTPAuthentication from a 401 or 407 reply, then alternates applyCredentialDictionary
 * on the request with a run of the request. The first application yields a type 1 message; after
 * the server's challenge, the next yields type 3. The legs must share one kept connection, so runs
 * go through streams tagged 1, or, for a tunnel, happen inside one CONNECT. The assertions read
 * back the authenticator's log of legs: connection ids, user, domain and acceptance.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/NTLMAuthenticator.h"
#include "devserver/WireServer.h"
#include "foundation/Base64.h"
#include "support/NTLMTesting.h"
#include "support/StreamTesting.h"

using cf::HTTPAuthentication;
using cf::HTTPMessage;
using cf::testing::Outcome;
using cf::testing::request;
using devserver::NTLMAuthenticator;
using devserver::Reply;

namespace {

// A file time in 2015 the test server puts in its challenges.
constexpr uint64_t kServerTime = 0x01d04db436d39000;

// Builds the user and password dictionary that applyCredentialDictionary reads; with no domain key
// the sent domain is empty, as the user-name test checks.
ns::Dictionary credentials(const std::string& user, const std::string& password)
{
    return ns::Dictionary{{cf::kHTTPAuthenticationUsername, user},
                          {cf::kHTTPAuthenticationPassword, password}};
}

ns::Dictionary credentials(const std::string& user, const std::string& password,
                           const std::optional<std::string>& domain)
{
    ns::Dictionary dictionary = credentials(user, password);
    // The domain key is added only when a domain is given, so std::nullopt leaves the key out
    // entirely rather than setting an empty string.
    if (domain)
        dictionary.set(cf::kHTTPAuthenticationAccountDomain, *domain);
    return dictionary;
}

NTLMAuthenticator::Options
account(std::string user, std::string domain, std::string password,
        NTLMAuthenticator::Party party = NTLMAuthenticator::Party::Server)
{
    auto options =
        cf::testing::ntlmAccount(std::move(user), std::move(domain), std::move(password), party);
    // Fixing the timestamp lets the first test check that the client's type 3 message carries the
    // server's time back in legs[1].timestamp.
    options.timestamp = kServerTime;
    return options;
}

devserver::Handler inside()
{
    // The guarded content; a 200 with body "inside" proves the handshake passed.
    return [](const devserver::LoggedRequest&) { return Reply::text("inside"); };
}

// One leg of a handshake on the kept connection of the streams tagged 1 (through the proxy on
// `proxyPort` when given): NTLM authenticates the connection, not the request.
Outcome leg(const HTTPMessage& message, std::optional<int> proxyPort = std::nullopt)
{
    auto stream = cf::testing::persistentStream(message, 1);
    // Without a port the request goes straight to the origin; with one, the loopback proxy is set
    // before the run.
    if (proxyPort)
        stream->setProperty(ns::Dictionary{{cf::kStreamPropertyHTTPProxyHost, "127.0.0.1"},
                                           {cf::kStreamPropertyHTTPProxyPort, *proxyPort}},
                            cf::kStreamPropertyHTTPProxy);
    Outcome outcome = cf::testing::run(stream);
    // Each leg closes its stream after the run; the next leg finds the connection again through
    // the tag, as the connectionId checks confirm.
    stream->close();
    return outcome;
}

// The NTLM message type an "Authorization" value carries; 0 for none.
int ntlmType(const std::optional<std::string>& value)
{
    // Anything without the exact "NTLM " prefix counts as no NTLM message, including a bare "NTLM"
    // or a Basic value.
    if (!value || !value->starts_with("NTLM "))
        return 0;
    // substr(5) drops the five characters of "NTLM " before decoding.
    auto bytes = ns::base64::decode(value->substr(5));
    // The byte at offset 8 follows the eight-byte signature and holds the message type: 1 for
    // negotiate, 3 for authenticate. Undecodable input, or a message of 8 bytes or fewer, gives 0.
    return bytes && bytes->length() > 8 ? bytes->span()[8] : 0;
}

int64_t invalidCode(const HTTPAuthentication& authentication)
{
    std::optional<ns::Error> error;
    // error is dereferenced only when isValid returned false, which relies on isValid filling it
    // in that case; 0 therefore means valid.
    return authentication.isValid(&error) ? 0 : error->code();
}

// A server whose "/inside" the NTLM test server guards, and a request for it.
class HTTPAuthenticationNTLM : public ::testing::Test {
protected:
    // The guarded route is registered in the constructor body, once both members exist. gate is
    // declared before server, so it is built first and destroyed last.
    HTTPAuthenticationNTLM() { server.handle("/inside", gate.guard(inside())); }

    NTLMAuthenticator gate{account("User", "Domain", "Password")};
    devserver::WireServer server;
    // Some tests replace message with a request for another route or server.
    std::shared_ptr<HTTPMessage> message = request("GET", server.url("/inside"));
};

} // namespace

TEST_F(HTTPAuthenticationNTLM, three_legs_on_one_connection_pass_the_servers_check)
{

    // The first leg carries no credentials, so the server answers 401 with a bare NTLM offer that
    // has no realm.
    auto first = leg(*message);
    ASSERT_EQ(first.status(), 401);
    auto authentication = HTTPAuthentication::createFromResponse(*first.head);
    ASSERT_TRUE(authentication);
    EXPECT_EQ(authentication->method(), cf::kHTTPAuthenticationSchemeNTLM);
    EXPECT_TRUE(authentication->isValid());
    // NTLM asks for an account domain, which is why the dictionary below carries "Domain".
    EXPECT_TRUE(authentication->requiresAccountDomain());
    EXPECT_FALSE(authentication->realm());

    auto user = credentials("User", "Password", "Domain");
    // The object has seen no challenge yet, so applying it writes a negotiate (type 1) message.
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, user));
    EXPECT_EQ(ntlmType(message->headerFieldValue("Authorization")), 1);
    auto second = leg(*message);
    ASSERT_EQ(second.status(), 401);
    // The server's challenge is the next leg, not a refusal.
    EXPECT_TRUE(authentication->isValid());

    // This application uses the challenge the object took from the second reply and writes an
    // authenticate (type 3) message.
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, user));
    EXPECT_EQ(ntlmType(message->headerFieldValue("Authorization")), 3);
    auto third = leg(*message);
    EXPECT_EQ(third.status(), 200);
    EXPECT_EQ(third.body, "inside");
    EXPECT_TRUE(authentication->isValid());

    // The authenticator logs only type 1 and type 3 legs, so one handshake makes two entries; the
    // equal connectionId shows both went over one connection.
    auto legs = gate.legs();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0].type, 1);
    EXPECT_EQ(legs[1].type, 3);
    EXPECT_EQ(legs[1].connectionId, legs[0].connectionId);
    EXPECT_TRUE(legs[1].accepted) << legs[1].refusal;
    EXPECT_EQ(legs[1].user, "User");
    EXPECT_EQ(legs[1].domain, "Domain");
    EXPECT_TRUE(legs[1].echoedTargetInfo);
    EXPECT_EQ(legs[1].timestamp, kServerTime);

    // The next application (a later request's) starts a handshake of its own.
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, user));
    EXPECT_EQ(ntlmType(message->headerFieldValue("Authorization")), 1);
}

// With no credentials yet, the first leg's 401 yields the object; then the wrong password runs a
// full handshake.
TEST_F(HTTPAuthenticationNTLM, a_refused_third_leg_invalidates_the_object)
{
    auto authentication = HTTPAuthentication::createFromResponse(*leg(*message).head);
    auto wrong = credentials("User", "wrong", "Domain");
    // Attempt 0 sends type 1 and meets the challenge; attempt 1 sends type 3 with the wrong
    // password and meets a refusal, both as 401.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(message->applyCredentialDictionary(authentication, wrong));
        EXPECT_EQ(leg(*message).status(), 401);
    }
    // authenticateLegs lists only type 3 legs; the single one here was refused for its proof.
    EXPECT_EQ(gate.authenticateLegs().at(0).refusal, "wrong proof (password)");
    EXPECT_EQ(invalidCode(*authentication), cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
    std::optional<ns::Error> error;
    // Once invalid, the object refuses even the right credentials and reports the same code.
    EXPECT_FALSE(message->applyCredentialDictionary(
        authentication, credentials("User", "Password", "Domain"), &error));
    EXPECT_EQ(error->code(), cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
}

TEST_F(HTTPAuthenticationNTLM, an_object_made_from_the_servers_challenge_answers_it)
{
    // negotiating sends type 1, and the reply to its leg carries the server's challenge.
    auto negotiating = HTTPAuthentication::createFromResponse(*leg(*message).head);
    auto user = credentials("User", "Password", "Domain");
    ASSERT_TRUE(message->applyCredentialDictionary(negotiating, user));
    auto challenged = leg(*message);

    // A second object made from that challenge reply skips negotiate and answers with type 3 at
    // once, on the kept connection the challenge came over.
    auto answering = HTTPAuthentication::createFromResponse(*challenged.head);
    ASSERT_TRUE(answering);
    EXPECT_TRUE(answering->isValid());
    ASSERT_TRUE(message->applyCredentialDictionary(answering, user));
    EXPECT_EQ(ntlmType(message->headerFieldValue("Authorization")), 3);
    EXPECT_EQ(leg(*message).status(), 200);
}

TEST_F(HTTPAuthenticationNTLM, user_names_go_as_given_with_the_dictionarys_domain)
{
    // Splitting "DOMAIN\user" is the caller's business (it knows whether a domain was given):
    // here the user name goes whole, and the domain is the dictionary's, or empty.
    struct Case {
        const char* user;
        std::optional<std::string> domain;
        // sentDomain is both the domain the case's authenticator expects and what it must record.
        const char* sentDomain;
    } cases[] = {
        {"user", "Corp", "Corp"},
        {"a\\\\b", std::nullopt, ""},
        {"CORP\\user", std::nullopt, ""},
        {"CORP\\user", "Other", "Other"},
    };
    for (const auto& each : cases) {
        // A fresh authenticator per case, so authenticateLegs holds just this case's one type 3
        // leg.
        NTLMAuthenticator named(account(each.user, each.sentDomain, "pw"));
        // The pointer difference gives the case's index, so the routes run "/0" to "/3" and never
        // clash.
        std::string path = "/" + std::to_string(&each - cases);
        server.handle(path, named.guard(inside()));
        auto namedMessage = request("GET", server.url(path));
        auto authentication = HTTPAuthentication::createFromResponse(*leg(*namedMessage).head);
        // Step 0 sends type 1 and step 1 sends type 3; the leg results go unchecked because the
        // authenticator's record is what is tested.
        for (int step = 0; step < 2; ++step) {
            ASSERT_TRUE(namedMessage->applyCredentialDictionary(
                authentication, credentials(each.user, "pw", each.domain)));
            leg(*namedMessage);
        }
        auto legs = named.authenticateLegs();
        ASSERT_EQ(legs.size(), 1u) << each.user;
        EXPECT_TRUE(legs[0].accepted) << each.user << ": " << legs[0].refusal;
        EXPECT_EQ(legs[0].user, each.user);
        EXPECT_EQ(legs[0].domain, each.sentDomain);
    }
}

TEST_F(HTTPAuthenticationNTLM, a_proxy_asking_for_ntlm_is_answered_on_its_connection)
{
    server.reply("/x", Reply::text("from the origin"));
    NTLMAuthenticator proxyGate(
        account("puser", "PROXYDOM", "ppass", NTLMAuthenticator::Party::Proxy));
    // ntlmProxy puts proxyGate in front of everything the proxy forwards.
    devserver::WireServer proxy(cf::testing::ntlmProxy(proxyGate));
    // Reassigning message points it at the unguarded "/x" on the origin, so only the proxy asks
    // for credentials.
    message = request("GET", server.url("/x"));

    auto refused = leg(*message, proxy.port());
    ASSERT_EQ(refused.status(), 407);
    auto authentication = HTTPAuthentication::createFromResponse(*refused.head);
    ASSERT_TRUE(authentication);
    EXPECT_TRUE(authentication->isForProxy());
    EXPECT_EQ(authentication->method(), cf::kHTTPAuthenticationSchemeNTLM);
    auto user = credentials("puser", "ppass", "PROXYDOM");
    // The first pass sends type 1 and meets the proxy's challenge as another 407; the second sends
    // type 3 and is let through to the origin's 200.
    for (int expected : {407, 200}) {
        ASSERT_TRUE(message->applyCredentialDictionary(authentication, user));
        // Proxy credentials never go in Authorization, the origin's header.
        EXPECT_FALSE(message->headerFieldValue("Authorization"));
        EXPECT_EQ(leg(*message, proxy.port()).status(), expected);
    }
    auto legs = proxyGate.legs();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[1].connectionId, legs[0].connectionId);
    EXPECT_TRUE(legs[1].accepted) << legs[1].refusal;
    // The proxy's credentials stop at the proxy.
    ASSERT_EQ(server.requests("/x").size(), 1u);
    EXPECT_FALSE(server.requests("/x")[0].header("Proxy-Authorization"));
}

TEST_F(HTTPAuthenticationNTLM, a_tunnel_runs_the_proxys_handshake_within_its_connect)
{
    devserver::WireServer::Options secure;
    // The origin speaks TLS, so the proxy has to tunnel it with CONNECT.
    secure.tls = true;
    devserver::WireServer origin(secure);
    origin.reply("/x", Reply::text("secret"));
    // The scenario runs once with the right password and once with a wrong one, each time with a
    // fresh proxyGate and proxy.
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right password" : "wrong password");
        NTLMAuthenticator proxyGate(
            account("puser", "PROXYDOM", "ppass", NTLMAuthenticator::Party::Proxy));
        devserver::WireServer proxy(cf::testing::ntlmProxy(proxyGate));
        message = request("GET", origin.url("/x"));
        auto through = [&] {
            // Each run uses a plain stream, not a tagged persistent one: the handshake's legs stay
            // on the tunnel's own connection within a single run.
            auto stream = cf::ReadStream::createForHTTPRequest(*message);
            stream->setProperty(ns::Dictionary{{cf::kStreamPropertyHTTPSProxyHost, "127.0.0.1"},
                                               {cf::kStreamPropertyHTTPSProxyPort, proxy.port()}},
                                cf::kStreamPropertyHTTPProxy);
            // Chain validation is turned off, so the origin's certificate chain is not checked.
            stream->setProperty(ns::Dictionary{{cf::kStreamSSLValidatesCertificateChain, false}},
                                cf::kStreamPropertySSLSettings);
            return cf::testing::run(stream);
        };
        // The CONNECT without credentials is refused with 407, and that reply yields the object.
        auto refused = through();
        ASSERT_EQ(refused.status(), 407);
        auto authentication = HTTPAuthentication::createFromResponse(*refused.head);
        ASSERT_TRUE(authentication);
        ASSERT_TRUE(message->applyCredentialDictionary(
            authentication, credentials("puser", right ? "ppass" : "wrong", "PROXYDOM")));
        // This single run sends type 1, takes the challenge and sends type 3, all within its
        // CONNECT; hence two legs on one connection.
        auto outcome = through();
        // Even the wrong password ends as a 407 reply, not a stream error.
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        auto legs = proxyGate.legs();
        ASSERT_EQ(legs.size(), 2u);
        EXPECT_EQ(legs[1].type, 3);
        EXPECT_EQ(legs[1].connectionId, legs[0].connectionId);
        if (right) {
            EXPECT_EQ(outcome.body, "secret");
            EXPECT_TRUE(legs[1].accepted) << legs[1].refusal;
            EXPECT_TRUE(authentication->isValid());
        } else {
            // The proxy's last refusal is the reply; its challenge in the middle was the next leg.
            EXPECT_EQ(outcome.status(), 407);
            EXPECT_EQ(invalidCode(*authentication),
                      cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
        }
    }
}

TEST_F(HTTPAuthenticationNTLM, a_challenge_that_does_not_read_invalidates_the_object)
{
    // Each token is a challenge the client cannot read; the route is registered again for each
    // token.
    for (const auto& token : cf::testing::unreadableChallengeTokens()) {
        // A server that answers the negotiate message with a broken challenge.
        server.handle("/broken", cf::testing::challengeWithToken(token));
        message = request("GET", server.url("/broken"));
        auto authentication = HTTPAuthentication::createFromResponse(*leg(*message).head);
        // No domain is given; the failure here comes from the challenge, not the credentials.
        ASSERT_TRUE(message->applyCredentialDictionary(authentication, credentials("u", "p")));
        // Reading the broken challenge in this reply is what invalidates the object.
        auto challenged = leg(*message);
        EXPECT_EQ(invalidCode(*authentication),
                  cf::HTTPStreamErrorCode::kAuthenticationTypeUnsupported)
            << token;
        std::optional<ns::Error> error;
        EXPECT_FALSE(
            message->applyCredentialDictionary(authentication, credentials("u", "p"), &error));
        EXPECT_NE(error->localizedDescription().find("NTLM challenge"), std::string::npos)
            << error->localizedDescription();
        // An object made from that challenge is invalid from the start.
        auto fromToken = HTTPAuthentication::createFromResponse(*challenged.head);
        ASSERT_TRUE(fromToken);
        EXPECT_FALSE(fromToken->isValid());
    }
}

TEST_F(HTTPAuthenticationNTLM, a_shared_object_answers_a_challenge_only_for_the_request_that_met_it)
{
    // Two requests apply one object (as a session store shares it): the challenge one request's
    // stream meets waits in that request alone; the other starts a handshake of its own.
    auto authentication = HTTPAuthentication::createFromResponse(*leg(*message).head);
    auto user = credentials("User", "Password", "Domain");
    // other targets the same route as a separate message and never runs a leg.
    auto other = request("GET", server.url("/inside"));
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, user));
    ASSERT_EQ(leg(*message).status(), 401);
    // The challenge the object took on message's leg belongs to message alone, so other still
    // starts from type 1.
    ASSERT_TRUE(other->applyCredentialDictionary(authentication, user));
    EXPECT_EQ(ntlmType(other->headerFieldValue("Authorization")), 1);
    // After other's negotiate, message still finds its own challenge and writes type 3.
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, user));
    EXPECT_EQ(ntlmType(message->headerFieldValue("Authorization")), 3);
    EXPECT_EQ(leg(*message).status(), 200);
    EXPECT_TRUE(authentication->isValid());
    // back() is the latest authenticate leg, which is message's.
    EXPECT_TRUE(gate.authenticateLegs().back().accepted);
}
