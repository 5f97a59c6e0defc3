#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "devserver/Authenticator.h"
#include "foundation/HTTPCookie.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/OperationQueue.h"
#include "foundation/Testing.h"
#include "foundation/URLCredentialStorage.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::Authenticator;
using devserver::Reply;
using ns::testing::runMainLoopUntil;
using wrtest::RecordingDelegate;

namespace {

// A delegate that says it supplies credentials and counts how often it is asked.
class AskedDelegate : public RecordingDelegate {
public:
    bool respondsTo(Method method) const override
    {
        return method == Method::AuthenticationNeeded ||
               method == Method::ProxyAuthenticationNeeded || RecordingDelegate::respondsTo(method);
    }
    void authenticationNeededForRequest(WRHTTPRequest&) override { ++asked; }
    void proxyAuthenticationNeededForRequest(WRHTTPRequest&) override { ++proxyAsked; }
    std::atomic<int> asked{0};
    std::atomic<int> proxyAsked{0};
};

class WRHTTPRequestAuthentication : public ::testing::Test {
protected:
    void SetUp() override
    {
        WRHTTPRequest::clearSession();
        ns::URLCredentialStorage::sharedCredentialStorage().removeAllCredentials();
        auto ok = [](const devserver::LoggedRequest&) { return Reply::text("welcome"); };
        m_server.handle("/basic", m_basic.guard(ok));
        m_server.handle("/basic/other", m_basic.guard(ok));
        m_server.handle("/digest", m_digest.guard(ok));
        m_server.reply("/negotiate", [] {
            Reply reply = Reply::text("no", 401);
            reply.headers = {{"WWW-Authenticate", "Negotiate"}};
            return reply;
        }());
    }
    void TearDown() override
    {
        wrtest::drainSharedQueue();
        WRHTTPRequest::clearSession();
    }

    std::shared_ptr<WRHTTPRequest> make(const std::string& path,
                                        const std::shared_ptr<RecordingDelegate>& delegate,
                                        std::optional<std::string> user = std::nullopt,
                                        std::optional<std::string> password = std::nullopt)
    {
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path));
        request->setDelegate(delegate);
        request->setUsername(std::move(user));
        request->setPassword(std::move(password));
        return request;
    }
    // Runs `request` asynchronously until it has finished or failed.
    void run(const std::shared_ptr<WRHTTPRequest>& request,
             const std::shared_ptr<RecordingDelegate>& delegate)
    {
        const size_t ended = delegate->count("finished") + delegate->count("failed");
        request->startAsynchronous();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return delegate->count("finished") + delegate->count("failed") > ended; }));
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    }
    static std::string authorization(const devserver::LoggedRequest& request)
    {
        return request.header("Authorization").value_or("");
    }

    devserver::WireServer m_server;
    Authenticator m_basic{Authenticator::Scheme::Basic, Authenticator::Party::Server, "Members",
                          "ann", "s3cret"};
    Authenticator m_digest{Authenticator::Scheme::Digest, Authenticator::Party::Server, "Vault",
                           "bob", "pa55"};
};

} // namespace

TEST_F(WRHTTPRequestAuthentication, credentials_without_a_scheme_wait_for_the_challenge)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make("/basic", delegate, "ann", "s3cret");
    run(request, delegate);
    ASSERT_EQ(delegate->count("finished"), 1u) << request->error()->localizedDescription();
    EXPECT_EQ(request->responseString(), "welcome");
    auto seen = m_server.requests("/basic");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].header("Authorization"));
    EXPECT_EQ(authorization(seen[1]), "Basic YW5uOnMzY3JldA==");
    EXPECT_EQ(request->authenticationScheme(), cf::kHTTPAuthenticationSchemeBasic);
    EXPECT_EQ(request->authenticationRealm(), "Members");
    EXPECT_EQ(request->authenticationRetryCount(), 1);
    // The credentials that worked are in the session store with the challenge's object.
    auto store = WRHTTPRequest::sessionCredentialsStore();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].credentials, request->requestCredentials());
    EXPECT_TRUE(store[0].authentication);
    EXPECT_EQ(store[0].authenticationRealm, "Members");
}

TEST_F(WRHTTPRequestAuthentication, basic_credentials_go_first_and_serve_the_same_server_later)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto first = make("/basic", delegate, "ann", "s3cret");
    first->setAuthenticationScheme(cf::kHTTPAuthenticationSchemeBasic);
    run(first, delegate);
    ASSERT_EQ(delegate->count("finished"), 1u);
    ASSERT_EQ(m_server.requests("/basic").size(), 1u);
    EXPECT_EQ(authorization(m_server.requests("/basic")[0]), "Basic YW5uOnMzY3JldA==");
    ASSERT_EQ(WRHTTPRequest::sessionCredentialsStore().size(), 1u);
    EXPECT_FALSE(WRHTTPRequest::sessionCredentialsStore()[0].authentication);

    // Another path of the same scheme, host and port: no credentials of its own, no challenge.
    auto later = make("/basic/other", delegate);
    run(later, delegate);
    ASSERT_EQ(delegate->count("finished"), 2u);
    ASSERT_EQ(m_server.requests("/basic/other").size(), 1u);
    EXPECT_EQ(authorization(m_server.requests("/basic/other")[0]), "Basic YW5uOnMzY3JldA==");

    // A caller's own header is left alone.
    auto own = make("/basic/other", delegate);
    own->addRequestHeader("Authorization", "Bearer token");
    own->setShouldPresentAuthenticationDialog(false);
    run(own, delegate);
    EXPECT_EQ(authorization(m_server.requests("/basic/other")[1]), "Bearer token");

    // Nor is anything sent when the request is told not to present credentials first (the
    // session's credentials answer the challenge then).
    const size_t before = m_server.requests("/basic/other").size();
    auto shy = make("/basic/other", delegate);
    shy->setShouldPresentCredentialsBeforeChallenge(false);
    run(shy, delegate);
    auto seen = m_server.requests("/basic/other");
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_FALSE(seen[before].header("Authorization"));
    EXPECT_EQ(authorization(seen[before + 1]), "Basic YW5uOnMzY3JldA==");
}

TEST_F(WRHTTPRequestAuthentication, credentials_in_the_url_win_and_digest_is_answered)
{
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> user, password;
    };
    const std::string port = std::to_string(m_server.port());
    const Case cases[] = {
        {"url wins", "http://ann:s3cret@127.0.0.1:" + port + "/basic", "ann", "wrong"},
        {"digest", "http://127.0.0.1:" + port + "/digest", "bob", "pa55"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WRHTTPRequest::clearSession();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString(c.url));
        request->setDelegate(delegate);
        request->setUsername(c.user);
        request->setPassword(c.password);
        run(request, delegate);
        EXPECT_EQ(delegate->count("finished"), 1u);
        EXPECT_EQ(request->responseStatusCode(), 200);
    }
    auto digest = m_server.requests("/digest");
    ASSERT_EQ(digest.size(), 2u);
    EXPECT_EQ(authorization(digest[1]).rfind("Digest ", 0), 0u);
}

TEST_F(WRHTTPRequestAuthentication, refusals_fail_with_code_3_and_leave_no_session_entry)
{
    struct Case {
        const char* name;
        const char* path;
        bool synchronous;
    };
    const Case cases[] = {
        {"wrong password, nobody to ask", "/basic", false},
        {"synchronous, never handed over", "/basic", true},
        {"a scheme the platform cannot answer", "/negotiate", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A delegate that would answer: a synchronous request must not ask it.
        auto delegate = std::make_shared<AskedDelegate>();
        auto request = make(c.path, delegate, "ann", "wrong");
        if (c.synchronous) {
            request->startSynchronous();
        } else {
            request->setDelegate(std::make_shared<RecordingDelegate>());
            request->startAsynchronous();
            ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
        }
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), WRAuthenticationErrorType);
        EXPECT_EQ(request->error()->localizedDescription(), "Authentication needed");
        EXPECT_EQ(delegate->asked.load(), 0);
        EXPECT_TRUE(WRHTTPRequest::sessionCredentialsStore().empty());
        EXPECT_FALSE(request->requestCredentials());
        ns::testing::drainMainLoop();
    }
}

TEST_F(WRHTTPRequestAuthentication, session_entries_are_removed_by_identity_only)
{
    auto credentials = std::make_shared<ns::Dictionary>(ns::Dictionary{
        {cf::kHTTPAuthenticationUsername, "ann"}, {cf::kHTTPAuthenticationPassword, "s3cret"}});
    auto lookalike = std::make_shared<ns::Dictionary>(*credentials);
    for (bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "proxy" : "server");
        WRHTTPRequest::SessionCredentials entry;
        entry.credentials = credentials;
        entry.url = wrtest::urlOf(m_server, "/basic");
        auto store = proxy ? &WRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore
                           : &WRHTTPRequest::storeAuthenticationCredentialsInSessionStore;
        auto remove = proxy ? &WRHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore
                            : &WRHTTPRequest::removeAuthenticationCredentialsFromSessionStore;
        auto size = [proxy] {
            return proxy ? WRHTTPRequest::sessionProxyCredentialsStore().size()
                         : WRHTTPRequest::sessionCredentialsStore().size();
        };
        store(entry);
        store(entry); // the same credentials object replaces its entry
        ASSERT_EQ(size(), 1u);
        remove(lookalike);
        EXPECT_EQ(size(), 1u);
        remove(credentials);
        EXPECT_EQ(size(), 0u);
    }
}

TEST_F(WRHTTPRequestAuthentication, credentials_kept_in_the_credential_storage_outlive_the_process)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto first = make("/basic", delegate, "ann", "s3cret");
    first->setUseKeychainPersistence(true);
    run(first, delegate);
    ASSERT_EQ(delegate->count("finished"), 1u);
    auto saved = WRHTTPRequest::savedCredentialsForHost("127.0.0.1", m_server.port(), "http",
                                                        std::string("Members"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->user(), "ann");
    EXPECT_EQ(saved->persistence(), ns::URLCredentialPersistence::Permanent);

    // The next start: the session is gone, the storage is read back from its file.
    WRHTTPRequest::clearSession();
    ns::URLCredentialStorage::sharedCredentialStorage().reload();
    auto later = make("/basic", delegate);
    later->setUseKeychainPersistence(true);
    run(later, delegate);
    EXPECT_EQ(delegate->count("finished"), 2u);

    WRHTTPRequest::removeCredentialsForHost("127.0.0.1", m_server.port(), "http",
                                            std::string("Members"));
    EXPECT_FALSE(WRHTTPRequest::savedCredentialsForHost("127.0.0.1", m_server.port(), "http",
                                                        std::string("Members")));
}

TEST_F(WRHTTPRequestAuthentication, the_asked_delegate_holds_the_request_until_it_answers)
{
    ns::testing::ManualClock clock;
    auto delegate = std::make_shared<AskedDelegate>();
    auto request = make("/basic", delegate);
    request->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->asked.load() == 1; }));

    // Long past the time-out: nothing happens while the question is open.
    clock.advance(60);
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_FALSE(request->isFinished());
    EXPECT_FALSE(request->error());
    EXPECT_EQ(delegate->count("failed") + delegate->count("finished"), 0u);

    // A wrong answer is refused: the delegate is asked again, once.
    request->setUsername("ann");
    request->setPassword("nope");
    request->retryUsingSuppliedCredentials();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->asked.load() == 2; }));
    request->setPassword("s3cret");
    request->retryUsingSuppliedCredentials();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->count("finished") == 1; }));
    EXPECT_EQ(delegate->asked.load(), 2);
    EXPECT_EQ(request->responseString(), "welcome");

    // Refusing to answer fails the request.
    WRHTTPRequest::clearSession();
    auto refused = make("/basic", delegate);
    refused->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->asked.load() == 3; }));
    refused->cancelAuthentication();
    ASSERT_TRUE(runMainLoopUntil([&] { return refused->isFinished(); }));
    EXPECT_EQ(refused->error()->code(), WRAuthenticationErrorType);
}

TEST_F(WRHTTPRequestAuthentication, only_the_first_answer_to_a_question_counts)
{
    // A post asked about once, answered three times before the request goes on (two dialogs, or
    // a delegate and a dialog, say): it goes out once more, and the late refusal fails nothing.
    auto delegate = std::make_shared<AskedDelegate>();
    auto request = make("/basic", delegate);
    request->appendPostData(ns::Data::fromString("photo=1"));
    request->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->asked.load() == 1; }));
    request->setUsername("ann");
    request->setPassword("s3cret");
    request->retryUsingSuppliedCredentials();
    request->retryUsingSuppliedCredentials();
    request->cancelAuthentication();
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    wrtest::syncWithNetworkThread();
    ns::testing::drainMainLoop();
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->responseString(), "welcome");
    const auto posts = m_server.requests("/basic");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(authorization(posts[0]), "");
    EXPECT_NE(authorization(posts[1]), "");
    EXPECT_EQ(delegate->asked.load(), 1);
    EXPECT_EQ(delegate->count("finished"), 1u);
    EXPECT_EQ(delegate->count("failed"), 0u);
}

TEST_F(WRHTTPRequestAuthentication, the_queue_or_the_block_is_asked_when_the_delegate_cannot_be)
{
    for (bool throughQueue : {true, false}) {
        SCOPED_TRACE(throughQueue ? "a queue's delegate" : "the block");
        WRHTTPRequest::clearSession();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = make("/basic", delegate);
        std::atomic<int> blockAsked{0};
        auto queue = std::make_shared<AskedDelegate>();
        if (throughQueue) {
            // Without a delegate of its own, the request asks its queue.
            request->setDelegate(nullptr);
            request->setQueue(queue);
        } else {
            request->setAuthenticationNeededBlock([&blockAsked] { ++blockAsked; });
        }
        request->startAsynchronous();
        ASSERT_TRUE(runMainLoopUntil([&] { return queue->asked.load() + blockAsked.load() == 1; }));
        request->setUsername("ann");
        request->setPassword("s3cret");
        request->retryUsingSuppliedCredentials();
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
        ns::testing::drainMainLoop();
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseString(), "welcome");
        EXPECT_EQ(queue->asked.load() + blockAsked.load(), 1);
        request->setAuthenticationNeededBlock(nullptr);
    }
}

TEST_F(WRHTTPRequestAuthentication, a_request_cancelled_while_its_delegate_is_asked_ends_at_once)
{
    for (bool clearingDelegates : {false, true}) {
        SCOPED_TRACE(clearingDelegates ? "clearDelegatesAndCancel" : "cancel");
        auto delegate = std::make_shared<AskedDelegate>();
        auto request = make("/basic", delegate);
        request->startAsynchronous();
        ASSERT_TRUE(runMainLoopUntil([&] { return delegate->asked.load() == 1; }));
        EXPECT_EQ(WRHTTPRequest::sharedQueue()->operationCount(), 1u);

        if (clearingDelegates)
            request->clearDelegatesAndCancel();
        else
            request->cancel();
        // Its queue slot is given back.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return request->isFinished() && WRHTTPRequest::sharedQueue()->operationCount() == 0;
        }));
        ns::testing::drainMainLoop();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
        EXPECT_TRUE(request->isCancelled());
        EXPECT_EQ(delegate->count("failed"), clearingDelegates ? 0u : 1u);

        // The answer comes too late: nothing is sent, nothing more is heard.
        const size_t sent = m_server.requests("/basic").size();
        request->setUsername("ann");
        request->setPassword("s3cret");
        request->retryUsingSuppliedCredentials();
        request->cancelAuthentication();
        wrtest::syncWithNetworkThread();
        ns::testing::drainMainLoop();
        EXPECT_EQ(m_server.requests("/basic").size(), sent);
        EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
        EXPECT_EQ(delegate->count("failed"), clearingDelegates ? 0u : 1u);
        EXPECT_EQ(delegate->count("finished"), 0u);
    }
}

TEST_F(WRHTTPRequestAuthentication, a_delegate_gone_before_its_question_arrives_fails_the_request)
{
    auto delegate = std::make_shared<AskedDelegate>();
    auto request = make("/basic", delegate);
    request->startAsynchronous();
    // The request thread reads the challenge and posts the question; the main thread has not
    // run it yet when the delegate's owner lets go.
    ASSERT_TRUE(wrtest::runRequestThreadUntilComplete(request));
    delegate.reset();

    // Nobody is left to answer: the request fails instead of waiting, without a time-out, for
    // ever in its queue slot.
    ASSERT_TRUE(wrtest::finishOrCancel(request));
    EXPECT_EQ(request->error()->code(), WRAuthenticationErrorType);
}

TEST_F(WRHTTPRequestAuthentication,
       a_redirect_to_another_server_carries_no_login_and_its_own_cookies)
{
    // The other server is "localhost" on another port: another host for the cookies as well.
    devserver::WireServer elsewhere;
    auto ok = [](const devserver::LoggedRequest&) { return Reply::text("landed"); };
    elsewhere.handle("/landing", ok);
    elsewhere.handle("/guarded", m_basic.guard(ok));
    auto elsewhereURL = [&](const std::string& path) {
        return "http://localhost:" + std::to_string(elsewhere.port()) + path;
    };
    auto& store = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (auto [name, host] : {std::pair{"first", "127.0.0.1"}, std::pair{"second", "localhost"}})
        store.setCookie(
            *ns::HTTPCookie::cookieWithProperties(ns::Dictionary{{ns::kHTTPCookieName, name},
                                                                 {ns::kHTTPCookieValue, "1"},
                                                                 {ns::kHTTPCookieDomain, host},
                                                                 {ns::kHTTPCookiePath, "/"}}));

    for (int status : {302, 303, 307}) {
        SCOPED_TRACE(status);
        m_server.reply("/away", Reply::redirect(elsewhereURL("/landing"), status));
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = make("/away", delegate, "ann", "s3cret");
        request->setAuthenticationScheme(cf::kHTTPAuthenticationSchemeBasic);
        request->addRequestHeader("Cookie", "handmade=1");
        request->appendPostData(ns::Data::fromString("note=hi"));
        run(request, delegate);
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseString(), "landed");

        auto first = m_server.requests("/away").back();
        EXPECT_NE(authorization(first), "");
        auto landed = elsewhere.requests("/landing").back();
        EXPECT_EQ(authorization(landed), "");
        EXPECT_EQ(landed.header("Cookie"), "second=1");
        EXPECT_EQ(landed.method, status == 307 ? "POST" : "GET");
        EXPECT_EQ(landed.body, status == 307 ? "note=hi" : "");
        EXPECT_FALSE(request->username());
        EXPECT_FALSE(request->authenticationScheme());
    }

    // The other server's challenge gets none of the first server's credentials: nobody can
    // answer it, so the request fails.
    m_server.reply("/away", Reply::redirect(elsewhereURL("/guarded"), 302));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make("/away", delegate, "ann", "s3cret");
    request->setAuthenticationScheme(cf::kHTTPAuthenticationSchemeBasic);
    run(request, delegate);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), WRAuthenticationErrorType);
    ASSERT_FALSE(elsewhere.requests("/guarded").empty());
    for (const auto& sent : elsewhere.requests("/guarded"))
        EXPECT_EQ(authorization(sent), "");
    for (auto name : {"first", "second"}) {
        for (const auto& cookie : store.cookies()) {
            if (cookie.name() == name)
                store.deleteCookie(cookie);
        }
    }
}
