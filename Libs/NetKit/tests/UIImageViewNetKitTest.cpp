/*
 * Tests of the image-view extension. Setting an image shows the placeholder at once, answers from
 * the shared image cache when it can, and otherwise starts an image request operation that the
 * view keeps until the load ends. A finished load caches its image and puts it in the view, and
 * asking again for a newer image cancels the older load so that a late reply cannot replace the
 * newer image. Latch and heldReply hold chosen server replies so a test controls the order in
 * which loads finish. SetUp empties the shared cache, because it outlives each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Libs/NetKit/NKImageCache.h"
#include "Libs/NetKit/NKImageRequestOperation.h"
#include "Libs/NetKit/UIImageView+NetKit.h"
#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "devserver/Server.h"
#include "dispatch/Queue.h"
#include "foundation/Testing.h"
#include "foundation/URLResponse.h"
#include "support/ImageTesting.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/ImageView.h"

using devserver::Reply;
using netkit_testing::pngOfSize;
using ns::testing::drainMainLoop;
using ns::testing::runMainLoopUntil;

namespace {

// The PNG bytes travel through Reply::text, with the content type set to image/png.
Reply pngReply(int side, const cg::Color& color)
{
    Reply reply = Reply::text(pngOfSize(side, side, color).toString());
    reply.contentType = "image/png";
    return reply;
}

// A 1×1 image used as the placeholder. Tests compare it by identity to see whether the view still
// shows it.
cg::ImageRef placeholder()
{
    return cg::Image::withBitmap(cg::Context::bitmapContext(1, 1, true)->makeBitmap());
}

// Set once from any thread; waited for with a time-out.
class Latch {
public:
    // The flag is set under the lock and the waiters are woken after the lock is released.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    // Returns false if the latch is not opened within 10 seconds. The predicate also covers an
    // open that came before the wait and wakeups with no open.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Reply handlers of the server that hold their answer until the test opens their latch.
devserver::Handler heldReply(const std::shared_ptr<Latch>& latch, Reply reply)
{
    // The handler blocks the server's thread for that request until the latch opens, then gives
    // the reply it was built with.
    return [latch, reply](const devserver::LoggedRequest&) {
        latch->wait();
        return reply;
    };
}

class UIImageViewNetKitTest : public ::testing::Test {
protected:
    // The cache is shared by the whole process, so an image cached by one test would otherwise
    // answer in the next.
    void SetUp() override { netkit::sharedImageCache()->removeAllObjects(); }

    ns::URL urlFor(std::string_view path) const
    {
        return *ns::URL::URLWithString(server.url(path));
    }
    ns::URLRequest requestFor(std::string_view path) const { return ns::URLRequest(urlFor(path)); }
    // Looks up the shared cache with the same request the view would use for that path.
    cg::ImageRef cached(std::string_view path) const
    {
        return netkit::sharedImageCache()->cachedImageForRequest(requestFor(path));
    }

    devserver::Server server;
    std::shared_ptr<ui::ImageView> view = std::make_shared<ui::ImageView>();
    cg::ImageRef waiting = placeholder();
};

} // namespace

TEST_F(UIImageViewNetKitTest, an_image_replaces_the_placeholder_and_is_cached)
{
    server.reply("/red.png", pngReply(4, cg::Color::rgb(1, 0, 0)));
    // The placeholder is shown before any reply arrives.
    netkit::setImageWithURL(view, urlFor("/red.png"), waiting);
    EXPECT_EQ(view->image(), waiting);
    auto operation = netkit::imageRequestOperation(*view);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("Accept"), "image/*");
    EXPECT_FALSE(operation->request().HTTPShouldHandleCookies());

    runMainLoopUntil([&] { return view->image() != waiting; });
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (cg::Size{2, 2}));
    EXPECT_EQ(view->image()->bitmap()->pixel(0, 0), (cg::Pixel{255, 0, 0, 255}));
    // The view drops its operation once the load has ended.
    EXPECT_FALSE(netkit::imageRequestOperation(*view));
    EXPECT_EQ(cached("/red.png"), view->image());
    EXPECT_EQ(server.requests("/red.png").at(0).header("Accept"), "image/*");
}

TEST_F(UIImageViewNetKitTest, a_cached_image_is_shown_at_once_without_a_request)
{
    auto image = pngOfSize(3, 3, cg::Color::whiteColor());
    auto known = cg::Image::withData(image, 2);
    netkit::sharedImageCache()->cacheImage(known, requestFor("/known.png"));

    int successes = 0;
    // On a cache hit the success block runs at once, with no request and no response, and no
    // operation is made.
    netkit::setImageWithURLRequest(
        view, requestFor("/known.png"), waiting,
        [&](const std::optional<ns::URLRequest>& request, const auto& response,
            const cg::ImageRef& shown) {
            ++successes;
            EXPECT_FALSE(request);
            EXPECT_FALSE(response);
            EXPECT_EQ(shown, known);
        },
        nullptr);
    // The success block ran before setImageWithURLRequest returned.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(view->image(), known);
    EXPECT_FALSE(netkit::imageRequestOperation(*view));
    drainMainLoop();
    EXPECT_EQ(server.requestCount(), 0u);

    // A request that ignores local caches loads again, and its image replaces the cached one.
    server.reply("/known.png", pngReply(5, cg::Color::blackColor()));
    ns::MutableURLRequest reload(urlFor("/known.png"));
    reload.setCachePolicy(ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // The cache gives nothing for a request that ignores local cache data, so this request loads
    // from the server.
    EXPECT_FALSE(netkit::sharedImageCache()->cachedImageForRequest(reload));
    netkit::setImageWithURLRequest(view, reload, waiting, nullptr, nullptr);
    EXPECT_EQ(view->image(), waiting);
    runMainLoopUntil([&] { return view->image() != waiting; });
    EXPECT_EQ(server.requestCount(), 1u);
    // The 5-pixel-wide image shows the new reply replaced the cached one, both in the view and in
    // the cache.
    EXPECT_EQ(view->image()->bitmap()->width(), 5);
    EXPECT_EQ(cached("/known.png"), view->image());
}

TEST_F(UIImageViewNetKitTest, a_failed_load_keeps_the_placeholder)
{
    // A 404 reply reaches the failure block with error -1011 and the response, and the view keeps
    // the placeholder with nothing cached.
    server.reply("/missing.png", Reply::text("no such image", 404));
    std::optional<ns::Error> failure;
    int status = 0;
    netkit::setImageWithURLRequest(
        view, requestFor("/missing.png"), waiting, nullptr,
        [&](const ns::URLRequest&, const auto& response, const ns::Error& error) {
            failure = error;
            status = response ? response->statusCode() : 0;
        });
    runMainLoopUntil([&] { return failure.has_value(); });
    EXPECT_EQ(failure->code(), -1011);
    EXPECT_EQ(status, 404);
    EXPECT_EQ(view->image(), waiting);
    EXPECT_FALSE(netkit::imageRequestOperation(*view));
    EXPECT_FALSE(cached("/missing.png"));
}

TEST_F(UIImageViewNetKitTest, a_newer_url_cancels_the_load_in_flight)
{
    auto releaseA = std::make_shared<Latch>();
    // A's reply is held, so A is still in flight when B is asked for.
    server.handle("/a.png", heldReply(releaseA, pngReply(3, cg::Color::rgb(1, 0, 0))));
    server.reply("/b.png", pngReply(4, cg::Color::rgb(0, 0, 1)));
    int calls = 0;
    // Used as both A's success and failure block, so any call from A is counted.
    auto count = [&](auto&&...) { ++calls; };

    netkit::setImageWithURLRequest(view, requestFor("/a.png"), waiting, count, count);
    auto loadA = netkit::imageRequestOperation(*view);
    netkit::setImageWithURLRequest(view, requestFor("/b.png"), waiting, nullptr, nullptr);
    // Asking for B cancels A's load at once.
    EXPECT_TRUE(loadA->isCancelled());
    runMainLoopUntil([&] { return view->image() != waiting; });
    EXPECT_EQ(view->image()->bitmap()->width(), 4);

    // A's reply is released only after B is shown. A then finishes, but none of its blocks run and
    // the view keeps B's image.
    releaseA->open();
    runMainLoopUntil([&] { return loadA->isFinished(); });
    drainMainLoop();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(view->image()->bitmap()->width(), 4);
}

// A's load has ended but its success is not yet delivered when B is asked for. A's image is still
// cached, but it must not replace the placeholder or reach A's blocks.
TEST_F(UIImageViewNetKitTest, an_older_reply_that_still_arrives_does_not_replace_the_newer)
{
    auto releaseA = std::make_shared<Latch>();
    auto releaseB = std::make_shared<Latch>();
    server.handle("/a.png", heldReply(releaseA, pngReply(3, cg::Color::rgb(1, 0, 0))));
    server.handle("/b.png", heldReply(releaseB, pngReply(4, cg::Color::rgb(0, 0, 1))));
    int callsForA = 0;
    auto countA = [&](auto&&...) { ++callsForA; };

    // A's load runs to its end; its success waits on the main queue, not yet delivered.
    netkit::setImageWithURLRequest(view, requestFor("/a.png"), waiting, countA, countA);
    auto loadA = netkit::imageRequestOperation(*view);
    auto completedA = std::make_shared<Latch>();
    // Wraps the completion block so the latch opens only after the original block has run.
    auto original = loadA->completionBlock();
    loadA->setCompletionBlock([original, completedA] {
        original();
        completedA->open();
    });
    releaseA->open();
    ASSERT_TRUE(completedA->wait());
    // An empty block run synchronously on the processing queue. The test relies on this to let A's
    // image processing go through before B is asked for.
    dispatch::sync(NKImageRequestOperation::processingQueue(), [] {});

    // B is asked for before A's success is delivered.
    netkit::setImageWithURLRequest(view, requestFor("/b.png"), waiting, nullptr, nullptr);
    // A's image is still cached even though the view has moved on to B.
    runMainLoopUntil([&] { return cached("/a.png") != nullptr; });
    EXPECT_EQ(view->image(), waiting);
    EXPECT_EQ(callsForA, 0);
    ASSERT_TRUE(netkit::imageRequestOperation(*view));
    // The view's operation is now B's.
    EXPECT_EQ(netkit::imageRequestOperation(*view)->request().URL(), urlFor("/b.png"));

    releaseB->open();
    runMainLoopUntil([&] { return view->image() != waiting; });
    EXPECT_EQ(view->image()->bitmap()->width(), 4);
}

TEST(NKImageCache, keeps_images_by_url_unless_the_request_ignores_local_caches)
{
    auto cache = NKImageCache::make();
    auto image = cg::Image::withBitmap(cg::Context::bitmapContext(2, 2, true)->makeBitmap());
    ns::MutableURLRequest request(ns::URL::URLWithString("http://h/a.png"));
    cache->cacheImage(image, request);
    // Caching no image stores nothing, so the none.png case finds no image.
    cache->cacheImage(nullptr, ns::URLRequest(ns::URL::URLWithString("http://h/none.png")));

    struct Case {
        std::string url;
        ns::URLRequestCachePolicy policy;
        bool found;
    };
    using Policy = ns::URLRequestCachePolicy;
    // Both reload policies miss even for a cached URL, and a URL never cached misses under any
    // policy.
    const Case cases[] = {
        {"http://h/a.png", Policy::UseProtocolCachePolicy, true},
        {"http://h/a.png", Policy::ReturnCacheDataElseLoad, true},
        {"http://h/a.png", Policy::ReloadIgnoringLocalCacheData, false},
        {"http://h/a.png", Policy::ReloadIgnoringLocalAndRemoteCacheData, false},
        {"http://h/b.png", Policy::UseProtocolCachePolicy, false},
        {"http://h/none.png", Policy::UseProtocolCachePolicy, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + std::to_string(static_cast<int>(c.policy)));
        ns::MutableURLRequest asked(ns::URL::URLWithString(c.url));
        asked.setCachePolicy(c.policy);
        EXPECT_EQ(cache->cachedImageForRequest(asked), c.found ? image : nullptr);
    }

    // The platform clearing memory empties it.
    ui::ApplicationLifecycle::receiveMemoryWarning();
    // The cache no longer has the image after the memory warning.
    EXPECT_FALSE(cache->cachedImageForRequest(request));
}
