// Cookies, the URL cache and synchronous loads, through URL connections to the loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "devserver/Server.h"
#include "foundation/DataFromURL.h"
#include "foundation/FileManager.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/Perform.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "foundation/URLCache.h"
#include "foundation/URLConnection.h"
#include "foundation/URLError.h"
#include "foundation/URLResponse.h"
#include "testmain/Testing.h"

using devserver::Reply;
using ns::Data;
using ns::MutableURLRequest;
using ns::URL;
using ns::URLCache;
using ns::URLConnection;
using ns::URLRequest;
using ns::URLRequestCachePolicy;
using ns::URLResponse;

namespace {

class URLLoadingTest : public ::testing::Test {
protected:
    // The default policy leaves the choice between cache and server to the reply's Cache-Control
    // headers.
    MutableURLRequest
    request(std::string_view path,
            URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy)
    {
        MutableURLRequest made(URL::URLWithString(server.url(path)));
        made.setCachePolicy(policy);
        return made;
    }

    // Loads synchronously on the main thread; the body, or "<error CODE>".
    std::string load(const URLRequest& made)
    {
        std::optional<ns::Error> error;
        auto body = URLConnection::sendSynchronousRequest(made, nullptr, &error);
        if (!body)
            return "<error " + std::to_string(error ? error->code() : 0) + ">";
        return body->toString();
    }

    std::optional<std::string> cookieSent(size_t index)
    {
        auto requests = server.requests();
        // The index counts every request the server has seen, across all paths, in order; an index
        // past the end gives nullopt, the same as a request sent without a Cookie header.
        return index < requests.size() ? requests[index].header("Cookie") : std::nullopt;
    }

    // Each test gets its own fixture and so its own server and request log.
    devserver::Server server;
};

Reply cacheable(std::string body, std::string cacheControl)
{
    Reply reply = Reply::text(std::move(body));
    // An empty string adds no header, so the reply carries no freshness information.
    if (!cacheControl.empty())
        reply.headers.emplace_back("Cache-Control", std::move(cacheControl));
    return reply;
}

// Keeps nothing in the URL cache when told to.
class CacheRefuser : public ns::URLConnectionDelegate {
public:
    // Records that it was consulted and what body was offered; returning nullptr keeps the reply
    // out of the cache, returning `offered` lets it be stored.
    std::shared_ptr<const ns::CachedURLResponse> connectionWillCacheResponse(
        const std::shared_ptr<URLConnection>&,
        const std::shared_ptr<const ns::CachedURLResponse>& offered) override
    {
        asked = true;
        offeredBody = offered->data().toString();
        return refuse ? nullptr : offered;
    }
    void connectionDidFinishLoading(const std::shared_ptr<URLConnection>&) override { done = true; }
    void connectionDidFailWithError(const std::shared_ptr<URLConnection>&,
                                    const ns::Error&) override
    {
        done = true;
    }

    bool refuse = true;
    bool asked = false;
    std::string offeredBody;
    // The main-loop wait polls this flag, which either finishing callback sets, so a failed load
    // also ends the wait.
    std::atomic<bool> done{false};
};

} // namespace

TEST_F(URLLoadingTest, cookies_go_back_to_the_server_unless_handling_is_off)
{
    Reply login = Reply::text("welcome");
    // "a=1" has no expiry and lives only for the session; "b=2" carries Max-Age and is kept across
    // a reload.
    login.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2; Max-Age=3600"}};
    server.reply("/login", login);
    server.reply("/next", Reply::text("next"));
    Reply ignored = Reply::text("ignored");
    ignored.headers = {{"Set-Cookie", "c=3"}};
    server.reply("/ignored", ignored);

    EXPECT_EQ(load(request("/login")), "welcome");
    EXPECT_EQ(cookieSent(0), std::nullopt);
    load(request("/next"));
    // Both stored cookies go back in one header, joined by "; " in the order they were set.
    EXPECT_EQ(cookieSent(1), "a=1; b=2");

    MutableURLRequest withoutCookies = request("/ignored");
    withoutCookies.setHTTPShouldHandleCookies(false);
    load(withoutCookies);
    EXPECT_EQ(cookieSent(2), std::nullopt) << "none sent with handling off";
    load(request("/next"));
    // Cookie c from the reply to the non-handling request was not stored.
    EXPECT_EQ(cookieSent(3), "a=1; b=2") << "and none kept from its reply";

    // The next run of the app: only the cookie with an expiry is still there.
    ns::HTTPCookieStorage::sharedHTTPCookieStorage().reload();
    // After the reload the session cookie a is gone, so only b is sent.
    load(request("/next"));
    EXPECT_EQ(cookieSent(4), "b=2");
}

TEST_F(URLLoadingTest, cache_policies_decide_between_the_cache_and_the_server)
{
    server.reply("/picture", Reply::text("picture"));
    // Counts only requests for /picture, so the cookie-free checks below see cache hits as an
    // unchanged count.
    auto requestsFor = [&] { return server.requests("/picture").size(); };

    EXPECT_EQ(load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad)), "picture");
    EXPECT_EQ(requestsFor(), 1u);
    EXPECT_EQ(load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad)), "picture");
    EXPECT_EQ(requestsFor(), 1u) << "policy 2 answered from the cache";
    // ReturnCacheDataDontLoad is answered by the entry cached on the first load.
    EXPECT_EQ(load(request("/picture", URLRequestCachePolicy::ReturnCacheDataDontLoad)), "picture");
    load(request("/picture", URLRequestCachePolicy::ReloadIgnoringLocalCacheData));
    EXPECT_EQ(requestsFor(), 2u) << "policy 1 reaches the server";
    load(request("/picture", URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData));
    EXPECT_EQ(requestsFor(), 3u) << "policy 4 reaches the server";
    // `Reply::text` sends no Cache-Control, so the protocol policy does not treat the cached entry
    // as fresh and goes to the server.
    load(request("/picture"));
    EXPECT_EQ(requestsFor(), 4u) << "policy 0 loads what its headers do not call fresh";

    // The cache outlives the process: a new cache on the same folder serves the entry.
    URLCache::waitForPendingWrites();
    URLCache::setSharedURLCache(URLCache::make(URLCache::kDefaultMemoryCapacity,
                                               URLCache::kDefaultDiskCapacity,
                                               URLCache::kDefaultDiskPath));
    EXPECT_EQ(load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad)), "picture");
    EXPECT_EQ(requestsFor(), 4u);

    URLCache::sharedURLCache()->removeAllCachedResponses();
    // Once the cache is emptied, DontLoad has nothing to return and fails with
    // kResourceUnavailable rather than loading.
    EXPECT_EQ(load(request("/picture", URLRequestCachePolicy::ReturnCacheDataDontLoad)),
              "<error " + std::to_string(ns::URLErrorCode::kResourceUnavailable) + ">");
    EXPECT_EQ(requestsFor(), 4u) << "policy 3 never loads";
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    EXPECT_EQ(requestsFor(), 5u) << "emptied";
}

TEST_F(URLLoadingTest, protocol_policy_serves_fresh_entries_only)
{
    // The cache's notion of now follows this clock, so `advance(61)` moves past max-age=60 without
    // sleeping.
    ns::testing::ManualClock clock;
    server.reply("/fresh", cacheable("fresh", "max-age=60"));
    server.reply("/private", cacheable("private", "no-store"));

    load(request("/fresh"));
    load(request("/fresh"));
    EXPECT_EQ(server.requests("/fresh").size(), 1u) << "fresh for 60 s";
    clock.advance(61);
    load(request("/fresh"));
    EXPECT_EQ(server.requests("/fresh").size(), 2u) << "stale after 60 s";

    // Even the policy that prefers cached data reaches the server twice, because a no-store reply
    // is never written to the cache.
    load(request("/private", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    load(request("/private", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    EXPECT_EQ(server.requests("/private").size(), 2u) << "no-store is never kept";
}

TEST_F(URLLoadingTest, disk_capacity_zero_stores_nothing_on_disk)
{
    server.reply("/picture", Reply::text("picture"));
    // The relative path "Images" given to `make` below is placed under the caches directory.
    std::string folder = ns::Sandbox::cachesDirectory() + "/Images";

    // Memory and disk capacity are both 0, so neither load can be answered from the cache.
    URLCache::setSharedURLCache(URLCache::make(0, 0, "Images"));
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    EXPECT_EQ(server.requests("/picture").size(), 2u) << "no capacity at all keeps nothing";

    // With 1 MiB of memory and no disk, the second load is served from memory: 2 + 1 = 3 requests.
    URLCache::setSharedURLCache(URLCache::make(1 << 20, 0, "Images"));
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    EXPECT_EQ(server.requests("/picture").size(), 3u) << "kept in memory only";
    // Waiting first makes the zero-usage and empty-folder checks reflect completed writes, not
    // pending ones.
    URLCache::waitForPendingWrites();
    EXPECT_EQ(URLCache::sharedURLCache()->currentDiskUsage(), 0u);
    EXPECT_TRUE(ns::FileManager::defaultManager().contentsOfDirectoryAtPath(folder)->empty());
    // A fresh cache on the same folder starts with empty memory and finds nothing on disk, so the
    // load reaches the server: the fourth request.
    URLCache::setSharedURLCache(URLCache::make(1 << 20, 0, "Images"));
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    EXPECT_EQ(server.requests("/picture").size(), 4u) << "gone with the process";
}

TEST_F(URLLoadingTest, the_delegate_may_keep_a_reply_out_of_the_cache)
{
    server.reply("/picture", Reply::text("picture"));
    // The first pass refuses the reply and the second accepts it; both passes must still be asked
    // and offered the body.
    for (bool refuse : {true, false}) {
        auto delegate = std::make_shared<CacheRefuser>();
        delegate->refuse = refuse;
        // Starts an asynchronous load whose callbacks are delivered while the main loop runs until
        // the delegate reports done.
        URLConnection::make(request("/picture"), delegate);
        ns::testing::runMainLoopUntil([&] { return delegate->done.load(); });
        EXPECT_TRUE(delegate->asked);
        EXPECT_EQ(delegate->offeredBody, "picture");
    }
    load(request("/picture", URLRequestCachePolicy::ReturnCacheDataElseLoad));
    // The two delegate loads made two requests; the cache-preferring load adds none because the
    // accepted reply was stored.
    EXPECT_EQ(server.requests("/picture").size(), 2u) << "the second reply was kept";
}

TEST_F(URLLoadingTest, synchronous_load_on_the_main_thread_holds_its_time_out)
{
    Reply slow = Reply::text("late");
    slow.delay = std::chrono::milliseconds(3000);
    server.reply("/slow", slow);
    bool timerFired = false;
    // The timer and the queued main-thread task are both due during the blocking load, so they
    // show whether the wait ran the main loop's default mode.
    auto timer = ns::Timer::scheduledTimerWithTimeInterval(0.2, ns::Timer::Repeats::No,
                                                           [&](ns::Timer&) { timerFired = true; });
    bool taskRan = false;
    ns::performOnMainThread([&] { taskRan = true; }, ns::WaitUntilDone::No);

    MutableURLRequest made = request("/slow");
    // The server delays 3 s but the request allows 2 s, so the load fails with kTimedOut; the
    // 1.9–2.9 s window shows the request's timeout ended the wait, not the server's reply.
    made.setTimeoutInterval(2.0);
    std::shared_ptr<const URLResponse> response;
    std::optional<ns::Error> error;
    auto started = std::chrono::steady_clock::now();
    auto body = URLConnection::sendSynchronousRequest(made, &response, &error);
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_FALSE(body);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ns::URLErrorCode::kTimedOut);
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 2.9);
    EXPECT_FALSE(timerFired) << "the default mode did not run while the load was waited for";
    EXPECT_FALSE(taskRan);
    // Running the loop afterwards delivers the timer and the task that were held back during the
    // wait.
    ns::testing::drainMainLoop();
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(taskRan);
}

TEST_F(URLLoadingTest, synchronous_loads_from_other_threads_and_data_from_URLs)
{
    server.reply("/voice", Reply::text("AMR"));
    server.reply("/missing", Reply::text("not here", 404));

    // A worker thread without a loop of its own running, and the loading thread itself.
    auto onWorker = std::async(std::launch::async, [&] {
        std::shared_ptr<const URLResponse> response;
        // The 404 body still comes back as data, with its status on the HTTP response; a null
        // error pointer is accepted.
        auto body = URLConnection::sendSynchronousRequest(request("/missing"), &response, nullptr);
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        return std::make_pair(body ? body->toString() : "", http ? http->statusCode() : 0);
    });
    EXPECT_EQ(onWorker.get(), std::make_pair(std::string("not here"), 404));

    std::string fromLoadingThread;
    // Blocks until a load issued on the loading thread itself completes, checking that the thread
    // doing the loading can also wait on a load of its own.
    ns::performOnThread(
        URLConnection::loadingThread(),
        [&] {
            auto data = ns::dataWithContentsOfURL(*URL::URLWithString(server.url("/voice")));
            fromLoadingThread = data ? data->toString() : "<none>";
        },
        ns::WaitUntilDone::Yes);
    EXPECT_EQ(fromLoadingThread, "AMR");

    std::string file = ns::Sandbox::documentsDirectory() + "/local.amr";
    ASSERT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(file, Data::fromString("local")));
    // A file URL is read from disk without going through the server.
    EXPECT_EQ(ns::dataWithContentsOfURL(URL::fileURLWithPath(file))->toString(), "local");
    std::optional<ns::Error> error;
    EXPECT_FALSE(ns::dataWithContentsOfURL(URL::fileURLWithPath(file + ".none"), &error));
    EXPECT_TRUE(error);
    // The same error is reused; a URL scheme with no loader fails with kUnsupportedURL.
    EXPECT_FALSE(ns::dataWithContentsOfURL(*URL::URLWithString("ftp://127.0.0.1/x"), &error));
    EXPECT_EQ(error->code(), ns::URLErrorCode::kUnsupportedURL);
}
