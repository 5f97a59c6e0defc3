/*
 * Exercises the download cache end to end against a local wire server. Each test builds requests
 * that share one cache, whose storage root is a fresh temporary directory, and runs them
 * synchronously. It then checks the files written under the SessionStore or PermanentStore folders
 * and the headers the cache reads back. run() issues a request with a cache policy and a storage
 * policy, stored() reads the saved body straight from disk by the URL's key, and storedHeaders()
 * asks the cache for the saved header dictionary. Tests that depend on time hold the clock with a
 * manual clock, so expiry stamps can be compared exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Libs/WRHTTPRequest/WRDownloadCache.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "commoncrypto/Digest.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::LoggedRequest;
using devserver::Reply;

namespace {

// Fixture whose cache exists from member initialisation and gets its storage root only in SetUp,
// so every test starts pointed at the temporary folder.
class WRDownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setStoragePath creates the directory and throws when it cannot, as the last test shows.
        m_root = ns::temporaryDirectory() + "WRCache";
        m_cache->setStoragePath(m_root);
    }
    // Work a request left on the shared queue is run to its end before the fixture and its cache
    // are destroyed.
    void TearDown() override { wrtest::drainSharedQueue(); }

    // startSynchronous returns once the request has finished, so callers can read the response and
    // the files on disk at once. Storage defaults to the session store, which is why stored()
    // looks there unless told otherwise.
    std::shared_ptr<WRHTTPRequest> run(const std::string& path, int32_t policy = 0,
                                       int32_t storage = WRCacheStorageSession)
    {
        auto request =
            WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path), m_cache, policy);
        request->setCacheStoragePolicy(storage);
        request->startSynchronous();
        return request;
    }
    std::string stored(const std::string& path, const char* store = "SessionStore")
    {
        auto url = wrtest::urlOf(m_server, path);
        std::string file = m_root + "/" + store + "/" + *WRDownloadCache::keyForURL(url) + ".html";
        auto data = ns::FileManager::defaultManager().contentsAtPath(file);
        return data ? data->toString() : "<none>";
    }
    // An empty dictionary stands for "no entry", so lookups of absent keys simply read as empty
    // values.
    ns::Dictionary storedHeaders(const std::string& path)
    {
        return m_cache->cachedResponseHeadersForURL(wrtest::urlOf(m_server, path))
            .value_or(ns::Dictionary());
    }
    // The given fields replace the reply's headers wholesale instead of adding to them.
    static Reply withHeaders(std::string body, devserver::Fields headers, int status = 200)
    {
        Reply reply = Reply::text(std::move(body), status);
        reply.headers = std::move(headers);
        return reply;
    }

    devserver::WireServer m_server;
    std::string m_root;
    std::shared_ptr<WRDownloadCache> m_cache = std::make_shared<WRDownloadCache>();
};

} // namespace

TEST_F(WRDownloadCacheTest, entries_are_named_by_the_urls_md5_and_path_extension)
{
    auto key = WRDownloadCache::keyForURL(*ns::URL::URLWithString("http://h.test/a/"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key, WRDownloadCache::keyForURL(*ns::URL::URLWithString("http://h.test/a")));
    EXPECT_EQ(*key, cc::md5Hex("http://h.test/a", cc::HexCase::Upper));
    EXPECT_EQ(key->size(), 32u);

    struct Case {
        const char* path;
        const char* extension;
    };
    // A .php extension in any letter case, or none at all, is stored as html; any other extension
    // is kept with its own case, as "JPG" shows.
    for (const Case& each : {Case{"/x.php", "html"}, Case{"/X.PhP", "html"}, Case{"/x", "html"},
                             Case{"/p.JPG", "JPG"}, Case{"/d.json", "json"}}) {
        SCOPED_TRACE(each.path);
        auto request = WRHTTPRequest::requestWithURL(
            ns::URL::URLWithString(std::string("http://h.test") + each.path), m_cache);
        // Permanent storage is what puts both expected paths under PermanentStore.
        request->setCacheStoragePolicy(WRCacheStoragePermanent);
        auto key = WRDownloadCache::keyForURL(*request->url());
        EXPECT_EQ(m_cache->pathToStoreCachedResponseDataForRequest(*request),
                  m_root + "/PermanentStore/" + *key + "." + each.extension);
        EXPECT_EQ(m_cache->pathToStoreCachedResponseHeadersForRequest(*request),
                  m_root + "/PermanentStore/" + *key + ".cachedheaders");
    }
}

TEST_F(WRDownloadCacheTest, responses_are_stored_only_when_status_policy_and_server_allow)
{
    struct Case {
        const char* name;
        Reply reply;
        int32_t policy;
        bool respectHeaders;
        bool stored;
    };
    const Case cases[] = {
        {"a plain 200", Reply::text("body"), 0, true, true},
        {"a 404", Reply::text("body", 404), 0, true, false},
        {"no writing", Reply::text("body"), WRCachePolicyNoWrite, true, false},
        {"no-store", withHeaders("body", {{"Cache-Control", "no-store"}}), 0, true, false},
        {"private, no-store", withHeaders("body", {{"Cache-Control", "private, no-store"}}), 0,
         true, false},
        {"private, NO-CACHE", withHeaders("body", {{"Cache-Control", "private, NO-CACHE"}}), 0,
         true, false},
        {"Pragma no-cache", withHeaders("body", {{"Pragma", "no-cache"}}), 0, true, false},
        {"no-store, headers not obeyed", withHeaders("body", {{"Cache-Control", "no-store"}}), 0,
         false, true},
        {"max-age beside private", withHeaders("body", {{"Cache-Control", "private, max-age=9"}}),
         0, true, true},
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets its own path, so an entry left by one case cannot be read by the next.
        std::string path = "/stored" + std::to_string(index++);
        m_server.reply(path, each.reply);
        m_cache->setShouldRespectCacheControlHeaders(each.respectHeaders);
        auto request = run(path, each.policy);
        // Declining to store a reply is never reported as a request error.
        EXPECT_FALSE(request->error());
        EXPECT_EQ(stored(path), each.stored ? "body" : "<none>");
        EXPECT_EQ(m_cache->cachedResponseHeadersForURL(wrtest::urlOf(m_server, path)).has_value(),
                  each.stored);
    }
}

TEST_F(WRDownloadCacheTest, stored_headers_carry_status_and_expiry_and_lose_the_gzip_encoding)
{
    // The manual clock keeps "now" fixed for the whole test, so now + 60 below matches the stamp
    // exactly.
    ns::testing::ManualClock clock;
    Reply gzip = withHeaders("inflated text", {{"Etag", "\"v1\""}});
    gzip.transfer = Reply::Transfer::Gzip;
    m_server.reply("/gzip", gzip);
    auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, "/gzip"), m_cache);
    // With 60 seconds to cache, a request made at time T is stamped to expire at T + 60.
    request->setSecondsToCache(60);
    request->startSynchronous();
    EXPECT_EQ(stored("/gzip"), "inflated text");
    auto headers = storedHeaders("/gzip");
    // The body is saved already inflated, so the saved headers no longer claim a gzip encoding.
    EXPECT_FALSE(headers.contains("Content-Encoding"));
    EXPECT_EQ(headers["Etag"].stringValue(), "\"v1\"");
    EXPECT_EQ(headers["X-WRHTTPRequest-Response-Status-Code"].integerValue(), 200);
    EXPECT_DOUBLE_EQ(headers["X-WRHTTPRequest-Expires"].doubleValue(),
                     ns::Date::now().timeIntervalSince1970() + 60);
    // The headers file is an XML property list.
    ns::PropertyListFormat format = ns::PropertyListFormat::Binary;
    auto path = m_cache->pathToCachedResponseHeadersForURL(wrtest::urlOf(m_server, "/gzip"));
    ASSERT_TRUE(path);
    ASSERT_TRUE(
        ns::PropertyListSerialization::propertyListWithContentsOfFile(*path, nullptr, &format));
    EXPECT_EQ(format, ns::PropertyListFormat::XML);

    // Without a maximum age of its own, max-age=0 leaves the decision to "Expires".
    m_server.reply("/expires", withHeaders("e", {{"Cache-Control", "max-age=0"},
                                                 {"Expires", "Sun, 06 Nov 2044 08:49:37 GMT"}}));
    run("/expires");
    EXPECT_DOUBLE_EQ(storedHeaders("/expires")["X-WRHTTPRequest-Expires"].doubleValue(),
                     WRHTTPRequest::dateFromRFC1123String("Sun, 06 Nov 2044 08:49:37 GMT")
                         ->timeIntervalSince1970());
}

TEST_F(WRDownloadCacheTest, a_current_entry_answers_and_a_stale_one_is_revalidated)
{
    ns::testing::ManualClock clock;
    std::atomic<int> served{0};
    m_server.handle("/page", [&](const LoggedRequest& request) {
        ++served;
        // Only a request that carries the stored Etag gets the bodyless 304; any other gets the
        // full page.
        if (request.header("If-None-Match") == "\"v1\"")
            return withHeaders("", {{"Cache-Control", "max-age=100"}}, 304);
        return withHeaders("page v1", {{"Etag", "\"v1\""},
                                       {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                       {"Cache-Control", "max-age=100"}});
    });
    auto first = run("/page");
    EXPECT_FALSE(first->didUseCachedResponse());
    EXPECT_EQ(served.load(), 1);

    // Within its 100 s the entry answers without the network.
    auto second = run("/page");
    EXPECT_TRUE(second->didUseCachedResponse());
    EXPECT_EQ(served.load(), 1);
    EXPECT_EQ(second->responseString(), "page v1");
    EXPECT_EQ(second->responseStatusCode(), 200);
    EXPECT_FALSE(second->error());

    // Stale: the request asks with the stored validators and the 304 is answered from disk.
    clock.advance(101);
    auto third = run("/page");
    // Revalidation costs exactly one more request to the server.
    EXPECT_EQ(served.load(), 2);
    auto asked = m_server.requests("/page").back();
    EXPECT_EQ(asked.header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(asked.header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_TRUE(third->didUseCachedResponse());
    EXPECT_EQ(third->responseString(), "page v1");
    EXPECT_EQ(third->responseStatusCode(), 200);
    EXPECT_FALSE(third->error());
    // The 304's max-age renewed the entry: current again for 100 s.
    EXPECT_TRUE(run("/page")->didUseCachedResponse());
    EXPECT_EQ(served.load(), 2);

    // Never loading: stored data or nothing, never the network and never an error.
    auto never = run("/absent", WRCachePolicyNeverLoad);
    EXPECT_FALSE(never->error());
    EXPECT_TRUE(never->isFinished());
    // An absent entry yields no data or empty data, and either reads as length 0.
    EXPECT_EQ(never->responseData().value_or(ns::Data()).length(), 0u);
    EXPECT_EQ(m_server.requests("/absent").size(), 0u);
    EXPECT_EQ(run("/page", WRCachePolicyNeverLoad)->responseString(), "page v1");
}

TEST_F(WRDownloadCacheTest, a_failed_request_falls_back_to_stored_data_when_asked)
{
    std::atomic<bool> down{false};
    m_server.handle("/flaky", [&](const LoggedRequest&) {
        // Once down, the server closes the connection without replying, which the request reports
        // as a connection failure.
        return down ? Reply::closeWithoutAnswer() : Reply::text("kept");
    });
    run("/flaky");
    down = true;
    // Without the fallback flag, the failure surfaces as an error even though an entry is stored.
    auto plain = run("/flaky", WRCachePolicyRevalidateWhenStale);
    ASSERT_TRUE(plain->error());
    EXPECT_EQ(plain->error()->code(), WRConnectionFailureErrorType);

    // Adding the fallback flag turns the same failure into an answer taken from disk.
    auto rescued = run("/flaky", WRCachePolicyRevalidateWhenStale | WRCachePolicyFallBackToCache);
    EXPECT_FALSE(rescued->error());
    EXPECT_TRUE(rescued->didUseCachedResponse());
    EXPECT_EQ(rescued->responseString(), "kept");
}

TEST_F(WRDownloadCacheTest, the_session_store_is_found_first_and_cleared_with_the_session)
{
    std::atomic<int> version{0};
    m_server.handle("/both", [&](const LoggedRequest&) {
        return Reply::text("v" + std::to_string(++version));
    });
    // NoRead forces a fetch each time, so "v1" lands in the permanent store and "v2" in the
    // session store.
    run("/both", WRCachePolicyNoRead, WRCacheStoragePermanent);
    run("/both", WRCachePolicyNoRead, WRCacheStorageSession);
    auto url = wrtest::urlOf(m_server, "/both");
    // With both stores holding the URL, the session copy wins.
    auto data = m_cache->cachedResponseDataForURL(url);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "v2");

    // Clearing the library's session empties the default cache's session store only.
    WRHTTPRequest::setDefaultCache(m_cache);
    WRHTTPRequest::clearSession();
    WRHTTPRequest::setDefaultCache(nullptr);
    data = m_cache->cachedResponseDataForURL(url);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "v1");
    // Removal clears the URL from both stores, so neither data nor headers path remains.
    m_cache->removeCachedDataForURL(url);
    EXPECT_FALSE(m_cache->pathToCachedResponseDataForURL(url));
    EXPECT_FALSE(m_cache->pathToCachedResponseHeadersForURL(url));
}

TEST_F(WRDownloadCacheTest, settings_and_directory_failures)
{
    auto shared = WRDownloadCache::sharedCache();
    // sharedCache returns the same instance on every call.
    EXPECT_EQ(shared, WRDownloadCache::sharedCache());
    EXPECT_TRUE(shared->storagePath().value_or("").ends_with("/Caches/WRHTTPRequestCache"));

    EXPECT_EQ(m_cache->defaultCachePolicy(), WRCachePolicyRevalidateWhenStale);
    m_cache->setDefaultCachePolicy(WRCachePolicyPreferCache);
    EXPECT_EQ(m_cache->defaultCachePolicy(), WRCachePolicyPreferCache);
    // Setting 0 restores RevalidateWhenStale instead of storing 0.
    m_cache->setDefaultCachePolicy(0);
    EXPECT_EQ(m_cache->defaultCachePolicy(), WRCachePolicyRevalidateWhenStale);

    // A plain file at the target path makes creating the cache directory impossible.
    std::string file = ns::temporaryDirectory() + "WRCacheFile";
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(file, ns::Data()));
    try {
        m_cache->setStoragePath(file);
        // Reached only when setStoragePath does not throw.
        ADD_FAILURE() << "no exception";
    } catch (const FileExistsAtCachePath& exception) {
        EXPECT_EQ(exception.name(), "FileExistsAtCachePath");
        EXPECT_EQ(exception.reason(), "Cannot create a directory for the cache at '" + file +
                                          "', because a file already exists");
    }
    // The parent folders do not exist and are not created, so the directory cannot be made.
    std::string orphan = ns::temporaryDirectory() + "no/such/parent";
    EXPECT_THROW(m_cache->setStoragePath(orphan), FailedToCreateCacheDirectory);

    // Without a storage path nothing is stored or found.
    m_cache->setStoragePath(std::nullopt);
    m_server.reply("/off", Reply::text("x"));
    auto request = run("/off");
    EXPECT_FALSE(request->error());
    EXPECT_FALSE(m_cache->cachedResponseHeadersForURL(wrtest::urlOf(m_server, "/off")));
    // With no storage path there is no place to write, so even the store path is absent.
    EXPECT_FALSE(m_cache->pathToStoreCachedResponseDataForRequest(*request));
}
