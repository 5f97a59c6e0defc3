// The limits under which the SDK agrees to send: a refused request leaves the pasteboards as they
// were and opens nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "chatnest/AddCardToCXCardPackageReq.h"
#include "chatnest/CXApi.h"
#include "chatnest/CXCardItem.h"
#include "chatnest/CXMediaMessage.h"
#include "chatnest/CXMusicObject.h"
#include "chatnest/CXWebpageObject.h"
#include "TestAppId.h"
#include "chatnest/JumpToBizWebviewReq.h"
#include "chatnest/SendMessageToCXReq.h"
#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"
#include "support/ChatnestTestSupport.h"
#include "uikit/Image.h"
#include "uikit/Pasteboard.h"
#include "uikit/URLSchemeRegistry.h"

namespace {

using ReqRef = std::shared_ptr<BaseReq>;

// Concatenates piece `times` times. With a non-BMP character it builds a title of an exact UTF-16
// length, two units per copy.
std::string repeated(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The share with its message changed by `change`.
ReqRef share(const std::function<void(CXMediaMessage&)>& change)
{
    // Starts from a share that is sent successfully, so each case differs from an accepted request
    // only in what `change` sets.
    auto req = cxtest::webPageShare("https://news.example/a/1");
    change(*req->message());
    return req;
}

// Each card gets a distinct id and nothing else. cards(0) and cards(41) are refused, and cards(40)
// is sent.
ReqRef cards(size_t count)
{
    auto req = std::make_shared<AddCardToCXCardPackageReq>();
    std::vector<std::shared_ptr<CXCardItem>> items;
    for (size_t i = 0; i < count; ++i) {
        auto card = std::make_shared<CXCardItem>();
        card->setCardId("card" + std::to_string(i));
        items.push_back(card);
    }
    req->setCardAry(items);
    return req;
}

class SendLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // sendReq needs a registered app, and the fixture fails at once if registration does not
        // succeed.
        ASSERT_TRUE(CXApi::registerApp(std::string(kChatnestAppId)));
        // Puts the user's own text on the general pasteboard, so a refusal can be shown to leave
        // it untouched.
        cxtest::copyTextAsTheUser("the user's copy");
    }

    // Sends and answers whether Chatnest was opened; a refusal must leave every trace away.
    bool send(const ReqRef& req)
    {
        // Snapshot taken before sending, and compared only when sendReq refuses.
        ns::Dictionary before = cxtest::generalPasteboardValues();
        bool sent = CXApi::sendReq(req);
        if (!sent) {
            EXPECT_EQ(cxtest::generalPasteboardValues(), before) << "the pasteboard changed";
            EXPECT_FALSE(ui::Pasteboard::pasteboardWithName("chatnest_data", false));
            // gtest evaluates the streamed message only on failure, so front() is read only when
            // the list is not empty.
            EXPECT_TRUE(chatnest.urls().empty()) << chatnest.urls().front();
        }
        return sent;
    }

    // Records every chatnest-scheme URL opened while the fixture lives.
    cxtest::InstalledChatnest chatnest;
};

} // namespace

TEST_F(SendLimits, refused_requests_touch_nothing)
{
    // The music object has only a low-band URL, and the test expects such a share to be refused.
    auto musicWithLowBandOnly = CXMusicObject::object();
    musicWithLowBandOnly->setMusicLowBandUrl("https://music.example/low.mp3");
    auto webType = [](int type) {
        auto req = std::make_shared<JumpToBizWebviewReq>();
        req->setWebType(type);
        req->setTousrname("biz_4f2a");
        return req;
    };
    // Each case pairs with one in the_limits_themselves_pass that sits one step inside the same
    // limit.
    struct Case {
        const char* what;
        ReqRef req;
    } cases[] = {
        // 256 characters beyond the basic plane are 512 UTF-16 units, one more is 513.
        {"title of 513 units",
         share([](CXMediaMessage& m) { m.setTitle(repeated("😀", 256) + "a"); })},
        {"thumbnail of 32769 bytes",
         share([](CXMediaMessage& m) { m.setThumbData(cxtest::jpegThumbnail(40, 40, 32769)); })},
        {"thumbnail that is no image",
         share([](CXMediaMessage& m) { m.setThumbData(ns::Data::fromString("JFIF?")); })},
        {"web page without URL",
         share([](CXMediaMessage& m) { m.setMediaObject(CXWebpageObject::object()); })},
        {"music with only a low-band URL",
         share([&](CXMediaMessage& m) { m.setMediaObject(musicWithLowBandOnly); })},
        {"no media object", share([](CXMediaMessage& m) { m.setMediaObject(nullptr); })},
        {"a media object of another class",
         share([](CXMediaMessage& m) { m.setMediaObject(std::make_shared<CXCardItem>()); })},
        {"web view of type 1", webType(1)},
        {"no cards", cards(0)},
        {"41 cards", cards(41)},
    };
    // SCOPED_TRACE tags each failure with its case name, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(send(c.req));
    }
}

TEST_F(SendLimits, the_limits_themselves_pass)
{
    auto jump = std::make_shared<JumpToBizWebviewReq>();
    jump->setWebType(0);
    jump->setTousrname("biz_4f2a");
    // The accepted side of each limit: 512 title units, 32768 thumbnail bytes, web type 0 and 40
    // cards.
    struct Case {
        const char* what;
        ReqRef req;
        const char* urlStart;
    } cases[] = {
        {"title of 512 units", share([](CXMediaMessage& m) { m.setTitle(repeated("😀", 256)); }),
         "chatnest://app/cx4f2a9c71e05b3d68/sendreq/?"},
        {"thumbnail of 32768 bytes",
         share([](CXMediaMessage& m) { m.setThumbData(cxtest::jpegThumbnail(40, 40, 32768)); }),
         "chatnest://app/cx4f2a9c71e05b3d68/sendreq/?"},
        {"web view of type 0", jump,
         "chatnest://app/cx4f2a9c71e05b3d68/jumptobizwebview/?webtype=0&tousername=biz_4f2a"},
        {"40 cards", cards(40), "chatnest://app/cx4f2a9c71e05b3d68/cardpackage/?%7B%0A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(send(c.req));
        // The registry lists every URL opened, and the last one belongs to the request just sent.
        auto opened = ui::URLSchemeRegistry::shared().openedURLs();
        // If nothing was opened, the test stops here rather than reading back() of an empty list.
        ASSERT_FALSE(opened.empty());
        EXPECT_TRUE(opened.back().starts_with(c.urlStart)) << opened.back();
    }
}

TEST(CXMediaMessage, a_thumbnail_image_becomes_its_jpeg_and_none_keeps_the_one_there_was)
{
    auto message = CXMediaMessage::message();
    // Setting no image when there was none leaves the thumbnail data empty.
    message->setThumbImage(nullptr);
    EXPECT_FALSE(message->thumbData());

    auto context = cg::Context::imageContext(cg::Size{30, 20}, true, 1);
    context->setFillColor(cg::Color::rgb(0.9, 0.3, 0.5));
    context->fillRect(cg::Rect(0, 0, 30, 20));
    auto image = cg::Image::withBitmap(context->makeBitmap());
    message->setThumbImage(image);
    ASSERT_TRUE(message->thumbData());
    // The image is stored as its JPEG at quality 0.6, byte for byte.
    EXPECT_EQ(*message->thumbData(), cg::jpegRepresentation(image, 0.6));
    auto thumbnail = ui::Image::withData(*message->thumbData());
    ASSERT_TRUE(thumbnail);
    // The 30x20 image decodes at its own size, so no scaling was applied.
    EXPECT_EQ(thumbnail->size(), (cg::Size{30, 20})) << "not scaled";

    ns::Data kept = *message->thumbData();
    // Passing no image keeps the earlier thumbnail rather than clearing it.
    message->setThumbImage(nullptr);
    EXPECT_EQ(message->thumbData(), kept);
}
