/*
 * Checks how HTTPAuthentication objects are chosen from 401 and 407 challenges, and how they
 * answer Basic and Digest servers and a Basic proxy on local test servers. A table test feeds
 * hand-built responses to createFromResponse. The other tests run a request, build the object from
 * the refusal, apply credentials with applyCredentialDictionary and run again. Each flow ends with
 * refused credentials that leave the object invalid; after that, isValid reports an HTTP stream
 * error code and further applications fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/Authenticator.h"
#include "devserver/WireServer.h"
#include "support/StreamTesting.h"

using cf::HTTPAuthentication;
using cf::HTTPMessage;
using cf::ReadStream;
using cf::testing::request;
using cf::testing::run;
using devserver::Authenticator;
using devserver::Reply;

namespace {

ns::Dictionary credentials(const std::string& user, const std::string& password)
{
    return ns::Dictionary{{cf::kHTTPAuthenticationUsername, user},
                          {cf::kHTTPAuthenticationPassword, password}};
}

std::shared_ptr<HTTPMessage> challenge(int status, const std::string& field,
                                       const std::string& value)
{
    auto response = HTTPMessage::createResponse(status, "", cf::kHTTPVersion1_1);
    // An empty field name leaves the response without any challenge header, which the no-challenge
    // checks use.
    if (!field.empty())
        response->setHeaderFieldValue(field, value);
    return response;
}

// The code an object's isValid() reports, or 0 while it is valid.
int64_t invalidCode(const HTTPAuthentication& authentication)
{
    std::optional<ns::Error> error;
    if (authentication.isValid(&error))
        return 0;
    // Every invalid object must report its code in the HTTP stream error domain; returning 0 for a
    // valid one lets table rows use 0 for "no error".
    EXPECT_EQ(error->domain(), cf::kStreamErrorDomainHTTP);
    return error->code();
}

} // namespace

TEST(HTTPAuthentication, objects_are_made_from_the_challenge_they_can_answer)
{
    struct Case {
        int status;
        const char* value;
        const char* method;
        std::optional<std::string> realm;
        // The code isValid must report, or 0 when the object is valid.
        int64_t invalid;
    };
    // Rows with a challenge this side cannot answer (Negotiate alone, a lone NTLM negotiate token,
    // Digest with SHA-512-256) still yield an object; only its invalid code tells.
    const Case cases[] = {
        {401, "Basic realm=\"Quorvane\"", "Basic", "Quorvane", 0},
        {401, "Digest realm=\"r\", qop=\"auth,auth-int\", nonce=\"n1\", algorithm=MD5", "Digest",
         "r", 0},
        // The strongest scheme this side answers wins, wherever it stands.
        {401, "Negotiate, NTLM, Basic realm=\"x\", Digest realm=\"y\", nonce=\"n\"", "Digest", "y",
         0},
        // NTLM before Basic, unless its token does not read as a challenge (this one is a
        // negotiate message).
        {401, "Negotiate, NTLM, Basic realm=\"x\"", "NTLM", std::nullopt, 0},
        {401, "NTLM TlRMTVNTUAABAAAAB4IIAAAAAAAAAAAAAAAAAAAAAAA=, Basic realm=\"z\"", "Basic", "z",
         0},
        {401, "NTLM", "NTLM", std::nullopt, 0},
        {401, "NTLM TlRMTVNTUAABAAAAB4IIAAAAAAAAAAAAAAAAAAAAAAA=", "NTLM", std::nullopt,
         cf::HTTPStreamErrorCode::kAuthenticationTypeUnsupported},
        {407, "NTLM", "NTLM", std::nullopt, 0},
        {401, "Negotiate", "Negotiate", std::nullopt,
         cf::HTTPStreamErrorCode::kAuthenticationTypeUnsupported},
        {401, "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256", "Digest", "r",
         cf::HTTPStreamErrorCode::kAuthenticationTypeUnsupported},
        {407, "Basic realm=\"proxy\"", "Basic", "proxy", 0},
    };
    for (const auto& each : cases) {
        // The header follows the status: Proxy-Authenticate for 407 and WWW-Authenticate
        // otherwise.
        auto authentication = HTTPAuthentication::createFromResponse(
            *challenge(each.status, each.status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate",
                       each.value));
        ASSERT_TRUE(authentication) << each.value;
        EXPECT_EQ(authentication->method(), each.method) << each.value;
        EXPECT_EQ(authentication->realm(), each.realm) << each.value;
        EXPECT_EQ(invalidCode(*authentication), each.invalid) << each.value;
        EXPECT_EQ(authentication->isForProxy(), each.status == 407);
        // Only NTLM needs an account domain, and only Negotiate does without a user name and
        // password.
        EXPECT_EQ(authentication->requiresAccountDomain(), std::string(each.method) == "NTLM");
        EXPECT_EQ(authentication->requiresUserNameAndPassword(),
                  std::string(each.method) != "Negotiate");
    }
    // No challenge, no object.
    EXPECT_FALSE(HTTPAuthentication::createFromResponse(*challenge(200, "", "")));
    EXPECT_FALSE(HTTPAuthentication::createFromResponse(*challenge(401, "", "")));
    // A Proxy-Authenticate header on a 401 is not read, so no object is made.
    EXPECT_FALSE(
        HTTPAuthentication::createFromResponse(*challenge(401, "Proxy-Authenticate", "Basic")));

    // An invalid object applies nothing.
    auto negotiate =
        HTTPAuthentication::createFromResponse(*challenge(401, "WWW-Authenticate", "Negotiate"));
    auto message = request("GET", "http://127.0.0.1/");
    std::optional<ns::Error> error;
    // The failure comes from the object's own state, so the credentials do not matter and no
    // header is written.
    EXPECT_FALSE(message->applyCredentialDictionary(negotiate, credentials("u", "p"), &error));
    EXPECT_EQ(error->code(), cf::HTTPStreamErrorCode::kAuthenticationTypeUnsupported);
    EXPECT_FALSE(message->headerFieldValue("Authorization"));
}

TEST(HTTPAuthentication, basic_credentials_pass_and_refused_ones_invalidate_the_object)
{
    devserver::WireServer server;
    // A Basic authenticator with realm "Quorvane" that accepts only user and pass.
    server.handle("/secret", Authenticator(Authenticator::Scheme::Basic,
                                           Authenticator::Party::Server, "Quorvane", "user", "pass")
                                 .guard([](const devserver::LoggedRequest&) {
                                     return Reply::text("secret");
                                 }));
    auto message = request("GET", server.url("/secret"));

    // The plain request meets the 401 whose challenge becomes the object.
    auto first = run(ReadStream::createForHTTPRequest(*message));
    ASSERT_EQ(first.status(), 401);
    auto authentication = HTTPAuthentication::createFromResponse(*first.head);
    ASSERT_TRUE(authentication);
    EXPECT_TRUE(authentication->isValid());
    EXPECT_EQ(authentication->method(), cf::kHTTPAuthenticationSchemeBasic);
    EXPECT_EQ(authentication->realm(), "Quorvane");

    ASSERT_TRUE(message->applyCredentialDictionary(authentication, credentials("user", "pass")));
    // The exact header the server must also receive, checked after the run.
    EXPECT_EQ(message->headerFieldValue("Authorization"), "Basic dXNlcjpwYXNz");
    auto second = run(ReadStream::createForHTTPRequest(*message));
    EXPECT_EQ(second.status(), 200);
    EXPECT_EQ(second.body, "secret");
    EXPECT_EQ(server.requests("/secret").back().header("Authorization"), "Basic dXNlcjpwYXNz");
    // A success leaves the object valid for later requests.
    EXPECT_TRUE(authentication->isValid());

    // Refused credentials meet another 401: the object is invalid from then on.
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, credentials("user", "wrong")));
    EXPECT_EQ(run(ReadStream::createForHTTPRequest(*message)).status(), 401);
    EXPECT_EQ(invalidCode(*authentication), cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
    std::optional<ns::Error> error;
    EXPECT_FALSE(
        message->applyCredentialDictionary(authentication, credentials("user", "pass"), &error));
    EXPECT_EQ(error->code(), cf::HTTPStreamErrorCode::kAuthenticationBadPassword);

    // An empty user name refused is a bad user name.
    auto fresh = HTTPAuthentication::createFromResponse(*first.head);
    ASSERT_TRUE(message->applyCredentialDictionary(fresh, credentials("", "pass")));
    run(ReadStream::createForHTTPRequest(*message));
    EXPECT_EQ(invalidCode(*fresh), cf::HTTPStreamErrorCode::kAuthenticationBadUserName);
}

TEST(HTTPAuthentication, digest_credentials_pass_the_servers_check)
{
    devserver::WireServer server;
    server.handle("/digest",
                  Authenticator(Authenticator::Scheme::Digest, Authenticator::Party::Server,
                                "Quorvane", "user", "pass")
                      .guard([](const devserver::LoggedRequest&) { return Reply::text("ok"); }));
    // A POST with a query and a body, so the digest must name the full target, including "?a=1".
    auto message = request("POST", server.url("/digest?a=1"));
    message->setBody(ns::Data::fromString("x=1"));

    auto first = run(ReadStream::createForHTTPRequest(*message));
    ASSERT_EQ(first.status(), 401);
    auto authentication = HTTPAuthentication::createFromResponse(*first.head);
    ASSERT_TRUE(authentication);
    EXPECT_EQ(authentication->method(), cf::kHTTPAuthenticationSchemeDigest);

    // The same object answers again (the next nonce count) for the same server.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Both attempts reach 200; the second raises the nonce count to 00000002, checked on the
        // last request the server logged.
        ASSERT_TRUE(
            message->applyCredentialDictionary(authentication, credentials("user", "pass")));
        auto answered = run(ReadStream::createForHTTPRequest(*message));
        EXPECT_EQ(answered.status(), 200) << attempt;
        EXPECT_EQ(answered.body, "ok");
    }
    // value_or("") makes a missing header fail the find checks below instead of throwing.
    auto sent = server.requests("/digest").back().header("Authorization").value_or("");
    EXPECT_NE(sent.find("nc=00000002"), std::string::npos) << sent;
    EXPECT_NE(sent.find("uri=\"/digest?a=1\""), std::string::npos) << sent;

    // A wrong password meets a 401 and leaves the object invalid, as with Basic.
    ASSERT_TRUE(message->applyCredentialDictionary(authentication, credentials("user", "nope")));
    EXPECT_EQ(run(ReadStream::createForHTTPRequest(*message)).status(), 401);
    EXPECT_EQ(invalidCode(*authentication), cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
}

TEST(HTTPAuthentication, a_proxy_challenge_is_answered_alike)
{
    devserver::WireServer origin;
    origin.reply("/x", Reply::text("from the origin"));
    devserver::WireServer::Options options;
    options.proxy = true;
    // A Basic gate in the proxy role, with realm "proxy", that accepts puser and ppass.
    Authenticator gate(Authenticator::Scheme::Basic, Authenticator::Party::Proxy, "proxy", "puser",
                       "ppass");
    // The gate is captured by value, so the proxy's check uses its own copy of the Authenticator.
    options.proxyGate = [gate](const devserver::LoggedRequest& request) {
        return gate.check(request);
    };
    devserver::WireServer proxy(options);
    auto message = request("GET", origin.url("/x"));
    // Each run builds a fresh stream with the HTTP proxy set to the local proxy's port.
    auto throughProxy = [&] {
        auto stream = ReadStream::createForHTTPRequest(*message);
        stream->setProperty(ns::Dictionary{{cf::kStreamPropertyHTTPProxyHost, "127.0.0.1"},
                                           {cf::kStreamPropertyHTTPProxyPort, proxy.port()}},
                            cf::kStreamPropertyHTTPProxy);
        return run(stream);
    };

    auto refused = throughProxy();
    ASSERT_EQ(refused.status(), 407);
    // The 407 comes from the proxy alone; the origin saw nothing.
    EXPECT_TRUE(origin.requests().empty());
    auto authentication = HTTPAuthentication::createFromResponse(*refused.head);
    ASSERT_TRUE(authentication);
    EXPECT_TRUE(authentication->isForProxy());
    EXPECT_EQ(authentication->realm(), "proxy");

    ASSERT_TRUE(message->applyCredentialDictionary(authentication, credentials("puser", "ppass")));
    // Proxy credentials go in Proxy-Authorization and never in Authorization.
    EXPECT_EQ(message->headerFieldValue("Proxy-Authorization"), "Basic cHVzZXI6cHBhc3M=");
    EXPECT_FALSE(message->headerFieldValue("Authorization"));
    auto answered = throughProxy();
    EXPECT_EQ(answered.status(), 200);
    EXPECT_EQ(answered.body, "from the origin");
    // Through a plain HTTP proxy, the request target is the origin's absolute URL.
    EXPECT_EQ(proxy.requests().back().target, origin.url("/x"));
    // The proxy's credentials stop at the proxy.
    EXPECT_FALSE(origin.requests("/x").at(0).header("Proxy-Authorization"));

    ASSERT_TRUE(message->applyCredentialDictionary(authentication, credentials("puser", "bad")));
    // The bad password meets a 407, which invalidates the proxy object just as a 401 does for a
    // server.
    EXPECT_EQ(throughProxy().status(), 407);
    EXPECT_EQ(invalidCode(*authentication), cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
}
