// "https" requests through an HTTP proxy: the first one's CONNECT makes a tunnel that the proxy
// keeps open, as real proxies do, and the requests after it go through that kept tunnel, where no
// CONNECT is sent. Against a TLS origin behind a proxy that asks nothing and one that asks NTLM.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "devserver/NTLMAuthenticator.h"
#include "devserver/WireServer.h"
#include "foundation/URLCredentialStorage.h"
#include "support/NTLMTesting.h"
#include "support/RequestTesting.h"

using devserver::LoggedRequest;
using devserver::NTLMAuthenticator;
using devserver::Reply;
using wrtest::RecordingDelegate;

namespace {

// A proxy that lets anything through, or one that asks for NTLM on each connection first.
struct Proxy {
    explicit Proxy(bool asksNTLM)
        : gate(cf::testing::ntlmAccount("pat", "GATE", "open", NTLMAuthenticator::Party::Proxy)),
          server(asksNTLM ? cf::testing::ntlmProxy(gate) : openOptions()), asksNTLM(asksNTLM)
    {}
    static devserver::WireServer::Options openOptions()
    {
        devserver::WireServer::Options options;
        options.proxy = true;
        return options;
    }
    size_t connects() const { return server.requests().size(); }

    NTLMAuthenticator gate;
    devserver::WireServer server;
    bool asksNTLM;
};

class WRHTTPRequestTunnel : public ::testing::TestWithParam<bool> {
protected:
    WRHTTPRequestTunnel() : m_origin(secure()), m_proxy(GetParam()) {}

    void SetUp() override
    {
        WRHTTPRequest::clearSession();
        ns::URLCredentialStorage::sharedCredentialStorage().removeAllCredentials();
        m_origin.reply("/page", Reply::text("page"));
        m_origin.handle("/echo", [](const LoggedRequest& request) {
            return Reply::text("echo " + request.method + " " + request.body);
        });
        m_origin.handle("/inside", m_serverGate.guard(
                                       [](const LoggedRequest&) { return Reply::text("inside"); }));
    }
    void TearDown() override
    {
        wrtest::drainSharedQueue();
        WRHTTPRequest::clearSession();
    }

    static devserver::WireServer::Options secure()
    {
        devserver::WireServer::Options options;
        options.tls = true;
        return options;
    }
    // A request for `path` on the origin through the proxy, with the proxy's account when it
    // asks for one.
    std::shared_ptr<WRHTTPRequest> make(const std::string& path)
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_origin, path));
        request->setDelegate(m_delegate);
        request->setValidatesSecureCertificate(false);
        request->setShouldPresentProxyAuthenticationDialog(false);
        request->setTimeOutSeconds(30);
        request->setProxyHost("127.0.0.1");
        request->setProxyPort(m_proxy.server.port());
        if (m_proxy.asksNTLM) {
            request->setProxyUsername("pat");
            request->setProxyPassword("open");
            request->setProxyDomain("GATE");
        }
        return request;
    }
    static void run(const std::shared_ptr<WRHTTPRequest>& request)
    {
        request->startAsynchronous();
        ASSERT_TRUE(wrtest::finishOrCancel(request));
    }

    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    NTLMAuthenticator m_serverGate{cf::testing::ntlmAccount("User", "Domain", "Password")};
    devserver::WireServer m_origin;
    Proxy m_proxy;
};

std::string proxyName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "proxy_asking_ntlm" : "proxy_asking_nothing";
}

} // namespace

TEST_P(WRHTTPRequestTunnel, requests_after_the_first_go_through_its_kept_tunnel_answered)
{
    // A post whose caller turned reuse on goes through the kept tunnel too: sent once, and
    // reported as the server answered it.
    struct Step {
        const char* path;
        bool post;
        const char* answer;
    } steps[] = {{"/page", false, "page"},
                 {"/page", false, "page"},
                 {"/echo", true, "echo POST note=hi"},
                 {"/page", false, "page"}};
    std::optional<size_t> connectsAfterFirst;
    std::optional<uint32_t> firstConnection;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(&step - steps) + ": " + step.path);
        auto request = make(step.path);
        if (step.post) {
            request->setRequestMethod("POST");
            request->appendPostData(ns::Data::fromString("note=hi"));
            request->setShouldAttemptPersistentConnection(true);
        }
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(request->responseStatusCode(), 200);
        EXPECT_EQ(request->responseString(), step.answer);
        if (!connectsAfterFirst) {
            connectsAfterFirst = m_proxy.connects();
            firstConnection = request->connectionID();
        }
        EXPECT_EQ(request->connectionID(), firstConnection);
    }
    // No CONNECT after the first request's; every request went through its tunnel, once.
    EXPECT_EQ(m_proxy.connects(), *connectsAfterFirst);
    auto seen = m_origin.requests();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& each : seen)
        EXPECT_EQ(each.connectionId, seen[0].connectionId);
    EXPECT_EQ(m_origin.requests("/echo").size(), 1u);
    if (m_proxy.asksNTLM) {
        ASSERT_FALSE(m_proxy.gate.authenticateLegs().empty());
        EXPECT_TRUE(m_proxy.gate.authenticateLegs().back().accepted);
    }
}

TEST_P(WRHTTPRequestTunnel, the_servers_ntlm_passes_through_the_tunnel)
{
    // The handshake's legs go through one tunnel, and a later request authenticates from the
    // session store through the same kept tunnel.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the request's own credentials" : "the session's");
        auto request = make("/inside");
        if (round == 0) {
            request->setUsername("User");
            request->setPassword("Password");
            request->setDomain("Domain");
        }
        run(request);
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(request->responseStatusCode(), 200);
        EXPECT_EQ(request->responseString(), "inside");
        EXPECT_EQ(request->authenticationScheme(), cf::kHTTPAuthenticationSchemeNTLM);
    }
    auto legs = m_serverGate.legs();
    ASSERT_EQ(legs.size(), 4u);
    for (size_t at = 0; at < legs.size(); at += 2) {
        EXPECT_EQ(legs[at].type, 1);
        EXPECT_EQ(legs[at + 1].type, 3);
        EXPECT_EQ(legs[at + 1].connectionId, legs[at].connectionId);
        EXPECT_TRUE(legs[at + 1].accepted) << legs[at + 1].refusal;
    }
    EXPECT_EQ(legs[2].connectionId, legs[0].connectionId);
}

INSTANTIATE_TEST_SUITE_P(Proxies, WRHTTPRequestTunnel, ::testing::Bool(), proxyName);
