/*
 * Checks TLS on HTTP read streams against a local test server: how validation settings decide
 * between a reply and an OSStatus error, how a client identity from PKCS#12 reaches the server and
 * splits connections, and how unusable settings fail the stream. Each request goes through get,
 * which applies an optional SSL settings dictionary and, for a nonzero stream id, asks for a
 * persistent connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "devserver/WireServer.h"
#include "security/Identity.h"
#include "support/StreamTesting.h"

using cf::ReadStream;
using cf::testing::request;
using cf::testing::run;
using devserver::Reply;

namespace {

// Settings that accept any certificate at all, as a client that does not validate sends them.
ns::Dictionary validationOff()
{
    // Allows expired certificates and any root, turns chain validation off and clears the peer
    // name.
    return ns::Dictionary{{cf::kStreamSSLAllowsExpiredCertificates, true},
                          {cf::kStreamSSLAllowsAnyRoot, true},
                          {cf::kStreamSSLValidatesCertificateChain, false},
                          {cf::kStreamSSLPeerName, ns::null}};
}

// With no settings, the stream keeps its defaults, which validate. A nonzero streamID also asks
// for a persistent connection so that later requests can reuse one. The stream is closed before
// the outcome is returned.
cf::testing::Outcome get(const devserver::WireServer& server,
                         std::optional<ns::Dictionary> settings, int streamID = 0)
{
    auto stream = ReadStream::createForHTTPRequest(*request("GET", server.url("/")));
    if (settings)
        stream->setProperty(*settings, cf::kStreamPropertySSLSettings);
    if (streamID) {
        stream->setProperty(true, cf::kStreamPropertyHTTPAttemptPersistentConnection);
        stream->setProperty(streamID, "WRStreamID");
    }
    auto outcome = run(stream);
    stream->close();
    return outcome;
}

// The export and the import use the same password. On a failed import the EXPECT marks the test
// failed and nullptr comes back, which callers assert against.
std::shared_ptr<sec::Identity> identityNamed(const std::string& name)
{
    std::string bundle = devserver::Certificate::makeSelfSigned(name).pkcs12("secret");
    std::vector<sec::ImportedIdentity> items;
    EXPECT_EQ(sec::importPKCS12(ns::Data::fromString(bundle), "secret", items), sec::errSecSuccess);
    return items.empty() ? nullptr : items.front().identity;
}

} // namespace

TEST(TLS, certificate_problems_fail_with_secure_transport_codes_unless_allowed)
{
    using namespace cf::SecureTransportCode;
    devserver::WireServer::Options selfSigned;
    selfSigned.tls = true;
    devserver::WireServer::Options expired = selfSigned;
    // The validity window began two days ago and ended one day ago, so only a client that allows
    // expired certificates reads the reply.
    expired.certificate = devserver::Certificate::makeSelfSigned(
        "127.0.0.1", std::chrono::hours(-48), std::chrono::hours(-24));
    devserver::WireServer fresh(selfSigned);
    devserver::WireServer stale(expired);
    for (auto* server : {&fresh, &stale})
        server->reply("/", Reply::text("secret"));

    struct Case {
        const char* name;
        devserver::WireServer& server;
        std::optional<ns::Dictionary> settings;
        int64_t failure; // 0: the reply comes
    };
    // The name mismatch is tested only once any root is allowed. A peer name that differs from the
    // certificate's gives kCertificateChainInvalid, while "localhost" passes.
    const Case cases[] = {
        {"validating", fresh, std::nullopt, kNoRootCertificate},
        {"validation off", fresh, validationOff(), 0},
        {"any root", fresh, ns::Dictionary{{cf::kStreamSSLAllowsAnyRoot, true}}, 0},
        {"any root, another name", fresh,
         ns::Dictionary{{cf::kStreamSSLAllowsAnyRoot, true},
                        {cf::kStreamSSLPeerName, "other.example"}},
         kCertificateChainInvalid},
        {"any root, its name", fresh,
         ns::Dictionary{{cf::kStreamSSLAllowsAnyRoot, true}, {cf::kStreamSSLPeerName, "localhost"}},
         0},
        {"expired, any root", stale, ns::Dictionary{{cf::kStreamSSLAllowsAnyRoot, true}},
         kCertificateExpired},
        {"expired allowed", stale,
         ns::Dictionary{{cf::kStreamSSLAllowsAnyRoot, true},
                        {cf::kStreamSSLAllowsExpiredCertificates, true}},
         0},
    };
    for (const auto& each : cases) {
        auto outcome = get(each.server, each.settings);
        if (each.failure == 0) {
            EXPECT_FALSE(outcome.error) << each.name << ": " << outcome.error->description();
            EXPECT_EQ(outcome.body, "secret") << each.name;
            continue;
        }
        // ASSERT ends the whole test at the first case that unexpectedly succeeds, because the
        // checks below read the error.
        ASSERT_TRUE(outcome.error) << each.name;
        EXPECT_EQ(outcome.error->domain(), cf::kOSStatusErrorDomain) << each.name;
        EXPECT_EQ(outcome.error->code(), each.failure) << each.name;
        // Every expected failure code also lies between -9818 and -9800 inclusive.
        EXPECT_GE(outcome.error->code(), -9818);
        EXPECT_LE(outcome.error->code(), -9800);
    }
}

// All four requests share stream id 1 with persistence on. Each new set of settings still gets its
// own connection: none, the first identity, the second. The fourth request repeats the first
// identity's settings and reuses the second request's connection, so the server counts three
// connections.
TEST(TLS, a_client_identity_from_pkcs12_reaches_the_server)
{
    devserver::WireServer::Options options;
    options.tls = true;
    options.requestClientCertificate = true;
    devserver::WireServer server(options);
    server.reply("/", Reply::text("hello"));
    auto first = identityNamed("quorvane-client");
    auto second = identityNamed("another-client");
    ASSERT_TRUE(first && second);
    auto withIdentity = [](const std::shared_ptr<sec::Identity>& identity) {
        ns::Dictionary settings = validationOff();
        settings.set(cf::kStreamSSLCertificates, ns::Array{identity});
        return settings;
    };

    EXPECT_EQ(get(server, validationOff(), 1).body, "hello");
    EXPECT_EQ(get(server, withIdentity(first), 1).body, "hello");
    EXPECT_EQ(get(server, withIdentity(second), 1).body, "hello");
    EXPECT_EQ(get(server, withIdentity(first), 1).body, "hello");

    // Each set of SSL settings has its connection, though the stream id is the same.
    auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(server.clientCertificate(log[0].connectionId), std::nullopt);
    EXPECT_EQ(server.clientCertificate(log[1].connectionId), "quorvane-client");
    EXPECT_EQ(server.clientCertificate(log[2].connectionId), "another-client");
    EXPECT_EQ(log[3].connectionId, log[1].connectionId);
    EXPECT_EQ(server.connectionCount(), 3u);
}

TEST(TLS, ssl_settings_that_are_not_usable_fail_the_stream)
{
    devserver::WireServer::Options options;
    options.tls = true;
    devserver::WireServer server(options);
    ns::Dictionary settings = validationOff();
    // A string where an identity belongs fails the stream with kBadCertificate before any request
    // reaches the server.
    settings.set(cf::kStreamSSLCertificates, ns::Array{"not an identity"});
    auto outcome = get(server, settings);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), cf::kOSStatusErrorDomain);
    EXPECT_EQ(outcome.error->code(), cf::SecureTransportCode::kBadCertificate);
    EXPECT_TRUE(server.requests().empty());
}
