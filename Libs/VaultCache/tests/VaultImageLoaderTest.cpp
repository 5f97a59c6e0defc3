/*
 * Checks that image views and buttons fetch pictures from a local test server through the shared
 * image loader and the global vault cache. SetUp registers three server replies. Each view and
 * button is built with the fixture's placeholder and watcher, so every load and failure adds to
 * the same counters. Each test queues loads, then runs the main loop until those counters, the
 * server's request log or the loader's state reach the expected values. The tests tell images
 * apart by pixel width.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Libs/VaultCache/VaultCache.h"
#include "Libs/VaultCache/VaultImageButton.h"
#include "Libs/VaultCache/VaultImageLoader.h"
#include "Libs/VaultCache/VaultImageView.h"
#include "commoncrypto/Digest.h"
#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"
#include "devserver/Server.h"
#include "foundation/Error.h"
#include "testmain/Testing.h"

using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// Builds a bitmap `width` pixels wide and 2 high, filled with the given red level. The width is
// what the tests compare: the placeholder is 1 wide, and the served images are 8, 3 and 5 wide.
cg::ImageRef solidImage(int width, double red)
{
    auto context = cg::Context::bitmapContext(width, 2, true);
    context->setFillColor(cg::Color::rgb(red, 0, 0));
    context->fillRect({0, 0, static_cast<double>(width), 2});
    return cg::Image::withBitmap(context->makeBitmap());
}

Reply pngReply(const cg::ImageRef& image)
{
    // Serves the image PNG-encoded, with the matching content type, so the loader receives real
    // image bytes.
    Reply reply;
    reply.contentType = "image/png";
    reply.body = cg::pngRepresentation(image).toString();
    return reply;
}

// Records what a view or a button tells its delegate.
class Watcher : public VaultImageViewDelegate, public VaultImageButtonDelegate {
public:
    void imageViewLoadedImage(VaultImageView&) override { ++loaded; }
    void imageViewFailedToLoadImage(VaultImageView&, const ns::Error& error) override
    {
        errors.push_back(error);
    }
    void imageButtonLoadedImage(VaultImageButton&) override { ++loaded; }
    void imageButtonFailedToLoadImage(VaultImageButton&, const ns::Error& error) override
    {
        errors.push_back(error);
    }
    // Counts successes from views and buttons alike, so a test with two receivers waits for 2.
    int loaded = 0;
    std::vector<ns::Error> errors;
};

// A fresh server, placeholder and watcher are built for each test, while m_loader is whatever
// sharedImageLoader() returns.
class VaultImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The wide image (8 px) and the narrow one (3 px) differ in width and in colour; /text
        // answers with bytes that are not an image.
        m_server.reply("/wide.png", pngReply(solidImage(8, 1)));
        m_server.reply("/narrow.png", pngReply(solidImage(3, 0.5)));
        m_server.reply("/text", Reply::text("not a picture"));
    }
    std::shared_ptr<VaultImageView> view()
    {
        return std::make_shared<VaultImageView>(m_placeholder, m_watcher);
    }
    ns::URL url(const std::string& path) const
    {
        // The server URL for `path` is assumed to parse, because the optional is dereferenced
        // without a check.
        return *ns::URL::URLWithString(m_server.url(path));
    }
    // True once the loader has no download in flight for that path.
    bool idle(const std::string& path) const { return !m_loader->isLoadingImageURL(url(path)); }

    devserver::Server m_server;
    cg::ImageRef m_placeholder = solidImage(1, 0);
    std::shared_ptr<Watcher> m_watcher = std::make_shared<Watcher>();
    std::shared_ptr<VaultImageLoader> m_loader = VaultImageLoader::sharedImageLoader();
};

} // namespace

TEST_F(VaultImageLoaderTest, views_of_one_url_share_a_download_and_the_image_stays_cached)
{
    auto first = view();
    auto second = view();
    first->setImageURL(url("/wide.png"));
    second->setImageURL(url("/wide.png"));
    // The placeholder is still showing right after setImageURL, so the download has not finished
    // within that call.
    EXPECT_EQ(first->image(), m_placeholder);
    EXPECT_TRUE(m_loader->isLoadingImageURL(url("/wide.png")));
    // Both views get their delegate call from a single download, so the count reaches 2.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_watcher->loaded == 2; }));
    // Exactly one request reached the server for both views, and it asked for gzip.
    EXPECT_EQ(m_server.requests("/wide.png").size(), 1u);
    EXPECT_EQ(m_server.requests("/wide.png")[0].header("Accept-Encoding"), "gzip");
    ASSERT_TRUE(first->image());
    EXPECT_EQ(first->image()->size().width, 8);
    EXPECT_EQ(second->image()->size().width, 8);
    EXPECT_FALSE(m_loader->isLoadingImageURL(url("/wide.png")));

    // Kept for seven days under the URL's key: a new view needs no download.
    auto key = VaultImageLoader::keyForURL(url("/wide.png"));
    // The cache key is the prefix joined to the MD5 hex of the full URL string.
    EXPECT_EQ(key, "VaultImageLoader-" + cc::md5Hex(m_server.url("/wide.png")));
    // The test waits for the cache entry, which can land after the delegate calls.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_loader->hasLoadedImageURL(url("/wide.png")); }));
    // The expiry is 604800 s, which is 7 × 24 × 3600, ahead of now, within 5 s.
    EXPECT_NEAR(VaultCache::globalCache()->dateForKey(key)->timeIntervalSinceNow(), 604800, 5);
    auto third = view();
    third->setImageURL(url("/wide.png"));
    // The cached image is set during the setImageURL call itself; the delegate is still told
    // (loaded goes to 3), and the server sees no new request.
    EXPECT_EQ(third->image()->size().width, 8);
    EXPECT_EQ(m_watcher->loaded, 3);
    EXPECT_EQ(m_server.requests("/wide.png").size(), 1u);

    // A button shows the cached image without telling its delegate.
    auto button = std::make_shared<VaultImageButton>(m_placeholder, m_watcher);
    // A button starts on the placeholder, then takes the cached image at once; loaded stays at 3.
    EXPECT_EQ(button->imageForState(ui::kControlStateNormal), m_placeholder);
    button->setImageURL(url("/wide.png"));
    EXPECT_EQ(button->imageForState(ui::kControlStateNormal)->size().width, 8);
    EXPECT_EQ(m_watcher->loaded, 3);

    third->setImageURL(std::nullopt);
    // Clearing the URL brings the placeholder back.
    EXPECT_EQ(third->image(), m_placeholder);
    m_loader->clearCacheForURL(url("/wide.png"));
    EXPECT_FALSE(m_loader->hasLoadedImageURL(url("/wide.png")));
}

TEST_F(VaultImageLoaderTest, bytes_that_are_no_image_fail_with_406_and_are_not_kept)
{
    auto imageView = view();
    auto button = std::make_shared<VaultImageButton>(m_placeholder, m_watcher);
    imageView->setImageURL(url("/text"));
    button->setImageURL(url("/text"));
    // One error arrives from the view and one from the button; each carries code 406 and the
    // server's host as its domain.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_watcher->errors.size() == 2; }));
    for (const auto& error : m_watcher->errors) {
        EXPECT_EQ(error.code(), 406);
        EXPECT_EQ(error.domain(), "127.0.0.1");
    }
    EXPECT_EQ(imageView->image(), m_placeholder);
    EXPECT_EQ(button->imageForState(ui::kControlStateNormal), m_placeholder);
    EXPECT_FALSE(m_loader->hasLoadedImageURL(url("/text")));
    // Bytes that failed to decode leave no entry in the global cache.
    EXPECT_TRUE(VaultCache::globalCache()->allKeys().empty());
    EXPECT_EQ(m_watcher->loaded, 0);
}

TEST_F(VaultImageLoaderTest, a_view_moved_to_another_url_ignores_the_old_one)
{
    Reply slow = pngReply(solidImage(5, 1));
    // The 200 ms delay keeps the first download in flight while the view switches URL.
    slow.delay = std::chrono::milliseconds(200);
    m_server.reply("/slow.png", slow);
    auto imageView = view();
    imageView->setImageURL(url("/slow.png"));
    // The test waits until the slow request has reached the server, so the switch happens
    // mid-download.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_server.requests("/slow.png").size() == 1; }));
    imageView->setImageURL(url("/narrow.png"));
    ASSERT_TRUE(runMainLoopUntil([&] { return idle("/slow.png") && idle("/narrow.png"); }));
    // Runs any callbacks already queued, so a late delivery of the slow image would show up in the
    // checks below.
    ns::testing::drainMainLoop();
    EXPECT_EQ(imageView->image()->size().width, 3);
    // Only the narrow image counted; the slow result was not delivered to this view.
    EXPECT_EQ(m_watcher->loaded, 1);
    // The old URL's load went on for whoever else wants it.
    EXPECT_TRUE(runMainLoopUntil([&] { return m_loader->hasLoadedImageURL(url("/slow.png")); }));
}

TEST_F(VaultImageLoaderTest, cancelling_leaves_every_waiting_view_with_its_placeholder)
{
    auto first = view();
    auto second = view();
    first->setImageURL(url("/wide.png"));
    second->setImageURL(url("/wide.png"));
    // Cancelling one view ends the shared load for both views at once.
    first->cancelImageLoad();
    EXPECT_FALSE(m_loader->isLoadingImageURL(url("/wide.png")));
    // Long enough for the withdrawn start to have come due.
    auto probe = view();
    // A finished load of another URL stands in for waiting, as the existing comment explains.
    probe->setImageURL(url("/narrow.png"));
    ASSERT_TRUE(runMainLoopUntil([&] { return m_watcher->loaded == 1; }));
    EXPECT_EQ(first->image(), m_placeholder);
    EXPECT_EQ(second->image(), m_placeholder);
    EXPECT_TRUE(m_watcher->errors.empty());
    // No request for /wide.png ever reached the server.
    EXPECT_EQ(m_server.requests("/wide.png").size(), 0u);
}

TEST_F(VaultImageLoaderTest, a_redirected_url_loads_the_image_it_leads_to)
{
    Reply redirect = Reply::redirect("/narrow.png");
    // The redirect carries a text body; only the target's image may end up in the view.
    redirect.body = "Moved: see /narrow.png";
    m_server.reply("/moved.png", redirect);
    auto imageView = view();
    imageView->setImageURL(url("/moved.png"));
    // The wait ends on either outcome, so a failure shows up in the checks below instead of as a
    // timeout.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_watcher->loaded + m_watcher->errors.size() > 0; }));
    EXPECT_EQ(m_watcher->loaded, 1);
    ASSERT_TRUE(imageView->image());
    EXPECT_EQ(imageView->image()->size().width, 3);
}
