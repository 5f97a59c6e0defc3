/*
 * Drives the authentication dialog end to end against local wire servers. Each test starts
 * requests that are allowed to show the dialog, waits on the main loop until it appears, fills its
 * fields and taps its buttons through UI automation, then checks the credentials the requests
 * kept, the headers the servers logged and how the requests ended. The fixture gives every test a
 * key window, an empty session and two servers whose "/basic" routes share one Basic
 * authenticator. Teardown cancels whatever is still running before the servers go away. Some steps
 * also render the window to PNG files for inspection.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Libs/WRHTTPRequest/WRAuthenticationDialog.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "devserver/Authenticator.h"
#include "devserver/NTLMAuthenticator.h"
#include "support/NTLMTesting.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Device.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationItem.h"
#include "uikit/Rendering.h"
#include "uikit/TextField.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using devserver::Authenticator;
using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;
namespace automation = ui::testing;

namespace {

// Writes under the build directory when QUORVANE_BUILD_DIR is set and not empty, and under the
// system temporary directory otherwise. It creates the directory first so that rendering never
// fails for want of it.
std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "wrhttprequest"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / name).string();
}

class WRAuthenticationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from an empty session, so that no credentials kept by an earlier test answer a
        // challenge before the dialog can show.
        WRHTTPRequest::clearSession();
        automation::setInstantAnimations(true);
        m_window = std::make_shared<ui::Window>();
        m_window->setRootViewController(std::make_shared<ui::ViewController>());
        m_window->makeKeyAndVisible();
        auto ok = [](const devserver::LoggedRequest&) { return Reply::text("welcome"); };
        // Both servers guard their routes with the same authenticator, so they share a realm and
        // one account. They listen on different ports, so a request to the other server does not
        // count as the same server and waits in line for its own dialog.
        for (auto* server : {&m_server, &m_other}) {
            server->handle("/basic", m_basic.guard(ok));
            server->handle("/basic/2", m_basic.guard(ok));
        }
    }
    void TearDown() override
    {
        // Any request still waiting on a dialog or a server is cancelled and finished here, so
        // that none outlives this fixture's servers and delegate.
        for (const auto& request : m_requests) {
            if (!request->isFinished())
                wrtest::cancelAndFinish(request);
        }
        automation::waitForIdle();
        wrtest::drainSharedQueue();
        WRHTTPRequest::clearSession();
        // The orientation test ends in landscape, where the prompt is empty; this puts later tests
        // back in portrait.
        ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
    }

    // Starts a request for `path` on `server`, through the proxy at `proxyPort` if one is given.
    std::shared_ptr<WRHTTPRequest> start(const devserver::WireServer& server,
                                         const std::string& path,
                                         std::optional<int32_t> proxyPort = std::nullopt)
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(server, path));
        request->setDelegate(m_delegate);
        // With the dialog allowed, a challenge the request has no credentials for brings up the
        // dialog and the request waits on it.
        request->setShouldPresentAuthenticationDialog(true);
        if (proxyPort) {
            request->setProxyHost("127.0.0.1");
            request->setProxyPort(*proxyPort);
        }
        request->startAsynchronous();
        // Kept so that TearDown can cancel it if the test stops early.
        m_requests.push_back(request);
        return request;
    }
    // The dialog a request's challenge brings up, once it is on screen and still.
    static std::shared_ptr<WRAuthenticationDialog> shownDialog()
    {
        // Answers nullptr when no dialog appears or the UI never settles; callers assert on the
        // result.
        if (!runMainLoopUntil([] { return WRAuthenticationDialog::currentDialog() != nullptr; }) ||
            !automation::waitForIdle())
            return nullptr;
        return WRAuthenticationDialog::currentDialog();
    }
    // Starts a request for `path` on the first server, which gets the dialog, then one for
    // "/basic" on the other server, which waits in line; answers both.
    std::pair<std::shared_ptr<WRHTTPRequest>, std::shared_ptr<WRHTTPRequest>>
    startShownAndWaiting(const std::string& path)
    {
        auto shown = start(m_server, path);
        // The first dialog must be up before the second request starts, so that the second one is
        // the request that joins the line, and the line then holds exactly one.
        EXPECT_TRUE(
            runMainLoopUntil([] { return WRAuthenticationDialog::currentDialog() != nullptr; }));
        auto waiting = start(m_other, "/basic");
        EXPECT_TRUE(
            runMainLoopUntil([] { return WRAuthenticationDialog::pendingRequests().size() == 1; }));
        EXPECT_TRUE(automation::waitForIdle());
        return {shown, waiting};
    }

    // A dialog shown for a request that never ran, with the scheme and URL given.
    std::shared_ptr<WRAuthenticationDialog> present(const std::string& url, const char* scheme)
    {
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(url));
        request->setAuthenticationScheme(scheme);
        // The request never runs, so the form the dialog builds depends only on the scheme set
        // here and the URL's scheme and host.
        WRAuthenticationDialog::presentAuthenticationDialogForRequest(request);
        EXPECT_TRUE(automation::waitForIdle());
        return WRAuthenticationDialog::currentDialog();
    }
    void closeDialog()
    {
        WRAuthenticationDialog::dismissCurrentDialog();
        // Dismissal is asynchronous, so this waits until no dialog is current before the next case
        // presents one.
        ASSERT_TRUE(runMainLoopUntil([] { return !WRAuthenticationDialog::currentDialog(); }));
        automation::waitForIdle();
    }
    void type(const std::shared_ptr<ui::TextField>& field, const std::string& text)
    {
        ASSERT_TRUE(field);
        ASSERT_TRUE(automation::tap(field));
        ASSERT_TRUE(automation::typeText(text));
    }
    std::string prompt() const
    {
        auto dialog = WRAuthenticationDialog::currentDialog();
        // The prompt sits on the navigation bar's top item. The orientation test reads it as empty
        // in landscape.
        return dialog->navigationBar()->topItem()->prompt();
    }

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::shared_ptr<WRHTTPRequest>> m_requests;
    // A Basic challenge, made by the server rather than a proxy, for the realm "Members"; only ann
    // with s3cret gets through.
    Authenticator m_basic{Authenticator::Scheme::Basic, Authenticator::Party::Server, "Members",
                          "ann", "s3cret"};
    devserver::WireServer m_server;
    devserver::WireServer m_other;
};

} // namespace

TEST_F(WRAuthenticationDialogTest, one_dialog_answers_every_request_for_the_same_server_and_realm)
{
    auto first = start(m_server, "/basic");
    auto second = start(m_server, "/basic/2");
    // The second request for the same server and realm does not open a dialog of its own: it waits
    // in the line beside the one shown.
    ASSERT_TRUE(runMainLoopUntil([] {
        return WRAuthenticationDialog::currentDialog() &&
               WRAuthenticationDialog::pendingRequests().size() == 1;
    }));
    ASSERT_TRUE(automation::waitForIdle());
    auto dialog = WRAuthenticationDialog::currentDialog();
    EXPECT_TRUE(automation::findByText("Login to this secure server."));
    EXPECT_TRUE(automation::findByText("Password will be sent in the clear."));
    // A Basic form has no domain field; only NTLM adds one (see the scheme table below).
    EXPECT_FALSE(dialog->domainField());
    type(dialog->usernameField(), "ann");
    type(dialog->passwordField(), "s3cret");
    ASSERT_FALSE(ui::renderToPNG(*m_window, screenPath("authentication_dialog_server.png")));
    ASSERT_TRUE(automation::tapText("Login"));

    // The single login answers both requests: both finish, and both carry the typed user and
    // password.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->count("finished") == 2; }));
    EXPECT_EQ(first->username(), "ann");
    EXPECT_EQ(second->password(), "s3cret");
    ASSERT_TRUE(runMainLoopUntil([] { return !WRAuthenticationDialog::currentDialog(); }));
    // After the queue drains, no dialog comes back for the request that waited, and the line is
    // empty.
    ns::testing::drainMainLoop();
    EXPECT_FALSE(WRAuthenticationDialog::currentDialog());
    EXPECT_TRUE(WRAuthenticationDialog::pendingRequests().empty());
}

TEST_F(WRAuthenticationDialogTest, other_servers_wait_and_cancel_fails_with_code_3)
{
    auto [first, elsewhere] = startShownAndWaiting("/basic");
    EXPECT_EQ(WRAuthenticationDialog::currentDialog()->request(), first);

    // Cancelling fails only the request the dialog was shown for, with the authentication error.
    // The request from the other server stays unfinished and gets the next dialog.
    ASSERT_TRUE(automation::tapText("Cancel"));
    ASSERT_TRUE(runMainLoopUntil([&] { return first->isFinished(); }));
    EXPECT_EQ(first->error()->code(), WRAuthenticationErrorType);
    // The waiting request gets its own dialog once the first has gone.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto dialog = WRAuthenticationDialog::currentDialog();
        return dialog && dialog->request() == elsewhere;
    }));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_FALSE(elsewhere->isFinished());

    // Empty fields send empty strings: refused, the dialog comes back for it.
    auto answered = WRAuthenticationDialog::currentDialog();
    ASSERT_TRUE(automation::tapText("Login"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto dialog = WRAuthenticationDialog::currentDialog();
        // A refused attempt shows up as a second logged request to "/basic" and a new dialog
        // object for the same request; comparing against the old dialog tells a fresh one from the
        // first still on screen.
        return m_other.requests("/basic").size() == 2 && dialog && dialog != answered &&
               dialog->request() == elsewhere;
    }));
    // Drops the test's hold on the dismissed dialog so that it does not stay alive past this
    // point.
    answered.reset();
    EXPECT_EQ(elsewhere->username(), "");
    EXPECT_EQ(elsewhere->password(), "");
    // The retry went out with a Basic Authorization header built from the two empty fields.
    EXPECT_EQ(m_other.requests("/basic")[1].header("Authorization"), "Basic Og==");
    ASSERT_TRUE(automation::waitForIdle());
    ASSERT_TRUE(automation::tapText("Cancel"));
    ASSERT_TRUE(runMainLoopUntil([&] { return elsewhere->isFinished(); }));
    EXPECT_EQ(elsewhere->error()->code(), WRAuthenticationErrorType);
}

TEST_F(WRAuthenticationDialogTest, the_form_follows_the_scheme_and_the_prompt_shows_in_portrait)
{
    struct Case {
        const char* name;
        std::string url;
        const char* scheme;
        int sections;
        const char* footer;
        const char* png;
    };
    // Two sections and a domain field appear for NTLM only. Only Basic over plain http is labelled
    // as sent in the clear; https, Digest and NTLM are all labelled secure.
    const Case cases[] = {
        {"basic over http", "http://intra.example/x", cf::kHTTPAuthenticationSchemeBasic, 1,
         "Password will be sent in the clear.", nullptr},
        {"basic over https", "https://intra.example/x", cf::kHTTPAuthenticationSchemeBasic, 1,
         "Password will be sent securely.", nullptr},
        {"digest over http", "http://intra.example/x", cf::kHTTPAuthenticationSchemeDigest, 1,
         "Password will be sent securely.", nullptr},
        {"ntlm", "http://intra.example/x", cf::kHTTPAuthenticationSchemeNTLM, 2,
         "Password will be sent securely.", "authentication_dialog_ntlm.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = present(c.url, c.scheme);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->numberOfSectionsInTableView(*dialog->tableView()), c.sections);
        EXPECT_EQ(static_cast<bool>(dialog->domainField()), c.sections == 2);
        if (auto domain = dialog->domainField()) {
            EXPECT_EQ(domain->placeholder(), "Domain");
        }
        EXPECT_TRUE(automation::findByText(c.footer));
        EXPECT_TRUE(automation::findByText("intra.example"));
        EXPECT_EQ(prompt(), "Login to this secure server.");
        if (c.png) {
            EXPECT_FALSE(ui::renderToPNG(*m_window, screenPath(c.png)));
        }
        closeDialog();
    }

    auto dialog = present("http://intra.example/x", cf::kHTTPAuthenticationSchemeBasic);
    // The prompt shows in both portrait orientations and is blank in either landscape one;
    // upside-down is the portrait case checked here.
    for (auto orientation :
         {ui::DeviceOrientation::LandscapeLeft, ui::DeviceOrientation::PortraitUpsideDown,
          ui::DeviceOrientation::LandscapeRight}) {
        ui::Device::currentDevice()->setOrientation(orientation);
        automation::waitForIdle();
        bool portrait = orientation == ui::DeviceOrientation::PortraitUpsideDown;
        EXPECT_EQ(prompt(), portrait ? "Login to this secure server." : "");
    }
    closeDialog();
}

TEST_F(WRAuthenticationDialogTest, a_proxy_challenge_shows_the_proxy_form)
{
    Authenticator gate{Authenticator::Scheme::Basic, Authenticator::Party::Proxy, "Gateway", "pat",
                       "open"};
    devserver::WireServer::Options options;
    options.proxy = true;
    // The proxy server lets a request through only once the gate accepts its proxy credentials for
    // the realm "Gateway".
    options.proxyGate = [gate](const devserver::LoggedRequest& request) {
        return gate.check(request);
    };
    devserver::WireServer proxy(options);
    m_server.reply("/open", Reply::text("open"));
    auto request = start(m_server, "/open", proxy.port());
    auto dialog = shownDialog();
    ASSERT_TRUE(dialog);
    // The challenge came from the proxy, so the dialog asks for proxy credentials and is titled by
    // the proxy's host rather than the target server.
    EXPECT_EQ(dialog->type(), WRAuthenticationDialog::ProxyCredentials);
    EXPECT_EQ(prompt(), "Login to this secure proxy server.");
    EXPECT_TRUE(automation::findByText("127.0.0.1"));
    // Basic to a proxy goes before any TLS, whatever the URL's scheme.
    EXPECT_TRUE(automation::findByText("Password will be sent in the clear."));
    type(dialog->usernameField(), "pat");
    type(dialog->passwordField(), "open");
    ASSERT_FALSE(ui::renderToPNG(*m_window, screenPath("authentication_dialog_proxy.png")));
    ASSERT_TRUE(automation::tapText("Login"));
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate->count("finished") == 1; }));
    EXPECT_EQ(request->proxyUsername(), "pat");
    // The login fills the request's proxy credentials alone; its server username stays unset.
    EXPECT_FALSE(request->username());
    EXPECT_EQ(request->responseString(), "open");
}

TEST_F(WRAuthenticationDialogTest, an_ntlm_login_from_the_dialog_carries_its_domain)
{
    using devserver::NTLMAuthenticator;
    m_server.reply("/open", Reply::text("open"));
    // Runs the same NTLM login once against the server and once against a proxy. Each pass builds
    // a fresh gate, so the legs it counts belong to that pass only.
    for (auto party : {NTLMAuthenticator::Party::Server, NTLMAuthenticator::Party::Proxy}) {
        const bool proxied = party == NTLMAuthenticator::Party::Proxy;
        SCOPED_TRACE(proxied ? "proxy" : "server");
        NTLMAuthenticator gate(cf::testing::ntlmAccount("pat", "CLINIC", "open", party));
        devserver::WireServer proxy(cf::testing::ntlmProxy(gate));
        m_server.handle("/ntlm", gate.guard([](const devserver::LoggedRequest&) {
            return Reply::text("inside");
        }));
        auto request = proxied ? start(m_server, "/open", proxy.port()) : start(m_server, "/ntlm");
        auto dialog = shownDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->numberOfSectionsInTableView(*dialog->tableView()), 2);
        type(dialog->usernameField(), "pat");
        type(dialog->passwordField(), "open");
        type(dialog->domainField(), "CLINIC");
        ASSERT_FALSE(ui::renderToPNG(
            *m_window, screenPath(proxied ? "authentication_dialog_ntlm_proxy.png"
                                          : "authentication_dialog_ntlm_server.png")));
        ASSERT_TRUE(automation::tapText("Login"));
        ASSERT_TRUE(wrtest::finishOrCancel(request));
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(request->responseString(), proxied ? "open" : "inside");
        EXPECT_EQ(proxied ? request->proxyDomain() : request->domain(), "CLINIC");
        // Exactly one authenticate leg reached the gate, and it was accepted with the user and
        // domain typed into the dialog.
        auto answers = gate.authenticateLegs();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].accepted) << answers[0].refusal;
        EXPECT_EQ(answers[0].user, "pat");
        EXPECT_EQ(answers[0].domain, "CLINIC");
        // Waits for the dialog to go before the next pass opens its own.
        ASSERT_TRUE(runMainLoopUntil([] { return !WRAuthenticationDialog::currentDialog(); }));
        automation::waitForIdle();
    }
}

TEST_F(WRAuthenticationDialogTest, cancelling_takes_the_dialog_or_the_place_in_line_away)
{
    // Time in this test moves only when the test advances the manual clock, so no time-out can
    // fire on its own.
    ns::testing::ManualClock clock;
    // A server that answers 407 itself: no proxy is set, so the dialog is titled by its host.
    Reply challenge = Reply::text("proxy login", 407);
    challenge.headers = {{"Proxy-Authenticate", "Basic realm=\"Gateway\""}};
    m_server.reply("/407", challenge);
    auto [shown, waiting] = startShownAndWaiting("/407");
    EXPECT_EQ(WRAuthenticationDialog::currentDialog()->type(),
              WRAuthenticationDialog::ProxyCredentials);
    EXPECT_TRUE(automation::findByText("127.0.0.1"));
    EXPECT_TRUE(automation::findByText("Password will be sent in the clear."));
    ASSERT_FALSE(ui::renderToPNG(*m_window, screenPath("authentication_dialog_407.png")));

    // While the dialog is up, the time-out does not run.
    clock.advance(30);
    // The network thread has to see the advanced clock before the queues drain. Neither request
    // finishing shows that the time-out is held while a dialog is up.
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_FALSE(shown->isFinished());
    EXPECT_FALSE(waiting->isFinished());

    // A waiting request that is cancelled leaves the line, with one failure.
    waiting->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] {
        // A cancelled request that was waiting in line fails as cancelled and leaves the line,
        // while the dialog stays with the request it was shown for.
        return waiting->isFinished() && WRAuthenticationDialog::pendingRequests().empty();
    }));
    EXPECT_EQ(waiting->error()->code(), WRRequestCancelledErrorType);
    EXPECT_EQ(WRAuthenticationDialog::currentDialog()->request(), shown);

    // The request the dialog is up for takes it away; after clearDelegatesAndCancel it tells
    // nobody, and a late answer does nothing.
    shown->clearDelegatesAndCancel();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return shown->isFinished() && !WRAuthenticationDialog::currentDialog(); }));
    EXPECT_EQ(shown->error()->code(), WRRequestCancelledErrorType);
    shown->setProxyUsername("pat");
    shown->setProxyPassword("open");
    // A retry after the cancel sends nothing: the server still logged a single "/407" request, and
    // the delegate heard no finish.
    shown->retryUsingSuppliedCredentials();
    wrtest::syncWithNetworkThread();
    wrtest::drainSharedQueue();
    ns::testing::drainMainLoop();
    EXPECT_EQ(m_server.requests("/407").size(), 1u);
    EXPECT_EQ(m_delegate->count("failed"), 1u);
    EXPECT_EQ(m_delegate->count("finished"), 0u);
    EXPECT_FALSE(WRAuthenticationDialog::currentDialog());
}
