/*
 * Tests the URL response cache: memory and disk capacities, least-recently-used eviction, reading
 * back from disk when a new cache opens the same folder, and a damaged disk file. The store helper
 * builds an image/png response with a body of the given length under a loopback URL, has checks
 * for a hit, and filesIn counts the files in the cache's folder under the sandbox caches
 * directory. Disk writes finish in the background, so tests call waitForPendingWrites before
 * counting files or opening the folder again.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "foundation/URLCache.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"

using ns::CachedURLResponse;
using ns::Data;
using ns::URL;
using ns::URLCache;
using ns::URLRequest;

namespace {

// Every entry below counts 1000 bytes of body plus the cache's 256 of bookkeeping: two fit in
// 3000 bytes, three do not.
constexpr uint64_t kCapacity = 3000;

URLRequest requestFor(std::string_view name)
{
    return URLRequest(URL::URLWithString("http://127.0.0.1/" + std::string(name)));
}

// The response's expected length matches the body length, so each entry costs its length plus the
// bookkeeping.
void store(URLCache& cache, std::string_view name, size_t length = 1000)
{
    auto request = requestFor(name);
    auto response = std::make_shared<const ns::URLResponse>(
        *request.URL(), "image/png", static_cast<int64_t>(length), std::nullopt);
    cache.storeCachedResponse(
        std::make_shared<CachedURLResponse>(response, Data(std::vector<uint8_t>(length, 'x'))),
        request);
}

bool has(URLCache& cache, std::string_view name)
{
    return cache.cachedResponseForRequest(requestFor(name)) != nullptr;
}

size_t filesIn(const std::string& folder)
{
    auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(
        ns::Sandbox::cachesDirectory() + "/" + folder);
    // A missing folder counts as zero files.
    return names ? names->size() : 0;
}

} // namespace

TEST(URLCache, keeps_what_fits_and_lets_the_least_recently_used_go)
{
    auto cache = URLCache::make(kCapacity, kCapacity, "Test");
    store(*cache, "a");
    store(*cache, "b");
    // The lookup marks "a" used, so storing a third 1256-byte entry (3768 bytes, over 3000) evicts
    // "b" instead.
    EXPECT_TRUE(has(*cache, "a")); // "a" is now the more recently used
    store(*cache, "c");
    EXPECT_TRUE(has(*cache, "a"));
    EXPECT_FALSE(has(*cache, "b"));
    EXPECT_TRUE(has(*cache, "c"));
    EXPECT_LE(cache->currentMemoryUsage(), kCapacity);
    EXPECT_LE(cache->currentDiskUsage(), kCapacity);

    // 5000 plus 256 bytes exceeds 3000 on its own, so the entry is not stored and nothing is
    // evicted for it.
    store(*cache, "huge", 5000);
    EXPECT_FALSE(has(*cache, "huge")) << "larger than either capacity";
    EXPECT_TRUE(has(*cache, "a"));

    // From disk alone after a restart: what memory held is gone, the files serve.
    URLCache::waitForPendingWrites();
    EXPECT_EQ(filesIn("Test"), 2u);
    // With a memory capacity of zero every hit must come from the files.
    auto restarted = URLCache::make(0, kCapacity, "Test");
    EXPECT_TRUE(has(*restarted, "a"));
    EXPECT_TRUE(has(*restarted, "c"));
    EXPECT_FALSE(has(*restarted, "b"));
    EXPECT_EQ(restarted->currentMemoryUsage(), 0u);
    auto body = restarted->cachedResponseForRequest(requestFor("a"));
    EXPECT_EQ(body->data().length(), 1000u);
    EXPECT_EQ(body->response()->MIMEType(), "image/png");

    // 1500 bytes hold only one 1256-byte entry, so one of the two must go.
    restarted->setDiskCapacity(1500);
    EXPECT_LE(restarted->currentDiskUsage(), 1500u);
    EXPECT_FALSE(has(*restarted, "c")) << "shrinking lets the less recently used entry go";
    EXPECT_TRUE(has(*restarted, "a"));
    restarted->removeAllCachedResponses();
    EXPECT_FALSE(has(*restarted, "a"));
    URLCache::waitForPendingWrites();
    EXPECT_EQ(filesIn("Test"), 0u);
}

TEST(URLCache, a_damaged_file_is_a_miss)
{
    auto cache = URLCache::make(0, kCapacity, "Test");
    store(*cache, "a");
    URLCache::waitForPendingWrites();
    std::string folder = ns::Sandbox::cachesDirectory() + "/Test";
    auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    ASSERT_EQ(names->size(), 1u);
    // Overwrites the single entry file with bytes that are not a cache entry.
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(folder + "/" + names->front(),
                                                                   Data::fromString("torn")));
    EXPECT_FALSE(has(*cache, "a"));
    // After the failed read the damaged file no longer counts towards disk usage.
    EXPECT_EQ(cache->currentDiskUsage(), 0u);
}
