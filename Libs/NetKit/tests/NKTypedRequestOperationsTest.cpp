/*
 * Tests the XML, property-list and image request operations against a local dev server. An XML
 * reply is handed over as a parser that has not yet run, and a failed reply still comes with its
 * parser. Property lists are decoded with their format recorded, and a failure still carries what
 * was decoded. Images are decoded at the main screen's scale and can be rebuilt at another scale.
 * An optional processing block runs off the main thread before delivery, and undecodable bytes
 * give no image rather than an error. The last test checks which requests each class claims by
 * path extension or Accept header. The fixture gives each test its own server and operation queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Libs/NetKit/NKImageRequestOperation.h"
#include "Libs/NetKit/NKPropertyListRequestOperation.h"
#include "Libs/NetKit/NKXMLRequestOperation.h"
#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "devserver/Server.h"
#include "foundation/MainThread.h"
#include "foundation/OperationQueue.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/URLResponse.h"
#include "foundation/XMLParser.h"
#include "support/ImageTesting.h"
#include "testmain/Testing.h"

using devserver::Reply;
using netkit_testing::pngOfSize;
using ns::testing::runMainLoopUntil;

namespace {

// A text reply with its content type replaced; the status defaults to 200.
Reply replyOfType(std::string body, std::string contentType, int status = 200)
{
    Reply reply = Reply::text(std::move(body), status);
    reply.contentType = std::move(contentType);
    return reply;
}

// Collects the element names a parser reports.
class ElementNames : public ns::XMLParserDelegate {
public:
    void parserDidStartElement(ns::XMLParser&, const std::string& name,
                               const std::optional<std::string>&, const std::optional<std::string>&,
                               const ns::Dictionary& attributes) override
    {
        // Only the first attribute's name is recorded, so <item id="1"/> gives "item@id".
        names.push_back(name + (attributes.empty() ? "" : "@" + attributes.begin()->first));
    }
    std::vector<std::string> names;
};

class NKTypedRequestOperationsTest : public ::testing::Test {
protected:
    ns::URLRequest requestFor(std::string_view path) const
    {
        return ns::URLRequest(ns::URL::URLWithString(server.url(path)));
    }

    devserver::Server server;
    std::shared_ptr<ns::OperationQueue> queue = ns::OperationQueue::make();
};

} // namespace

// MARK: XML

TEST_F(NKTypedRequestOperationsTest, an_xml_reply_gives_a_parser_not_yet_run)
{
    server.reply("/feed",
                 replyOfType("<items><item id=\"1\"/><item id=\"2\"/></items>", "application/xml"));
    std::shared_ptr<ns::XMLParser> parser;
    bool onMain = false;
    auto operation = NKXMLRequestOperation::XMLParserRequestOperationWithRequest(
        requestFor("/feed"),
        [&](const ns::URLRequest&, const auto&, const std::shared_ptr<ns::XMLParser>& made) {
            parser = made;
            // Records whether the success callback ran on the main thread.
            onMain = ns::isMainThread();
        },
        nullptr);
    queue->addOperation(operation);
    runMainLoopUntil([&] { return parser != nullptr; });
    EXPECT_TRUE(onMain);
    // The callback's parser is the one the operation keeps as responseXMLParser.
    EXPECT_EQ(parser, operation->responseXMLParser());
    EXPECT_FALSE(operation->XMLError());

    auto names = std::make_shared<ElementNames>();
    parser->setDelegate(names);
    // The delegate is set only after the operation finished, so the elements are reported here,
    // not during the request.
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(names->names, (std::vector<std::string>{"items", "item@id", "item@id"}));

    // Cancelling, even once finished, leaves the parser without its delegate.
    operation->cancel();
    // delegate() is a weak reference, and after cancelling it locks to nothing.
    EXPECT_FALSE(parser->delegate().lock());
}

TEST_F(NKTypedRequestOperationsTest, a_failed_xml_reply_still_hands_on_its_parser)
{
    server.reply("/missing", replyOfType("<error>gone</error>", "text/xml", 404));
    std::optional<ns::Error> error;
    std::shared_ptr<ns::XMLParser> parser;
    auto operation = NKXMLRequestOperation::XMLParserRequestOperationWithRequest(
        requestFor("/missing"), nullptr,
        [&](const ns::URLRequest&, const auto&, const ns::Error& failure,
            const std::shared_ptr<ns::XMLParser>& made) {
            error = failure;
            // The failure callback also gets the parser.
            parser = made;
        });
    queue->addOperation(operation);
    runMainLoopUntil([&] { return error.has_value(); });
    EXPECT_EQ(error->code(), -1011);
    ASSERT_TRUE(parser);
    // The parser holds the 404 reply's body, so the error document can still be parsed.
    EXPECT_EQ(parser->data(), ns::Data::fromString("<error>gone</error>"));
}

// MARK: Property lists

TEST_F(NKTypedRequestOperationsTest, property_list_replies_are_read_with_their_format)
{
    // The same list is encoded as XML and as binary, so each case can compare the received value
    // to it.
    ns::Value list(ns::Dictionary{{"cycle", int64_t(28)}, {"names", ns::Array{"a", "b"}}});
    auto xml =
        ns::PropertyListSerialization::dataWithPropertyList(list, ns::PropertyListFormat::XML);
    auto binary =
        ns::PropertyListSerialization::dataWithPropertyList(list, ns::PropertyListFormat::Binary);
    struct Case {
        std::string name;
        std::string body;
        int status;
        bool succeeds;
        // A failure still hands on whatever was decoded: the 500 case gets the full list and XML
        // format, while the broken body gets an empty value and no format.
        ns::Value value; // what either callback receives
        std::optional<ns::PropertyListFormat> format;
        // -1 marks cases whose error must be the operation's own propertyListError; other non-zero
        // values are the expected code; 0 means no error check.
        int64_t errorCode; // of the failure
    };
    const Case cases[] = {
        {"xml", xml->toString(), 200, true, list, ns::PropertyListFormat::XML, 0},
        {"binary", binary->toString(), 200, true, list, ns::PropertyListFormat::Binary, 0},
        {"broken", "<plist><dict><key>", 200, false, ns::Value(), std::nullopt, -1},
        {"server-error", xml->toString(), 500, false, list, ns::PropertyListFormat::XML, -1011},
        {"empty", "", 200, true, ns::Value(), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/" + c.name + ".plist";
        server.reply(path, replyOfType(c.body, "application/x-plist", c.status));
        int calls = 0;
        bool succeeded = false;
        ns::Value received;
        std::optional<ns::Error> error;
        auto operation = NKPropertyListRequestOperation::propertyListRequestOperationWithRequest(
            requestFor(path),
            [&](const ns::URLRequest&, const auto&, const ns::Value& value) {
                ++calls;
                succeeded = true;
                received = value;
            },
            [&](const ns::URLRequest&, const auto&, const ns::Error& failure,
                const ns::Value& value) {
                ++calls;
                error = failure;
                received = value;
            });
        queue->addOperation(operation);
        // Waits for either callback; calls stays at 1 if exactly one callback ran.
        runMainLoopUntil([&] { return calls > 0; });
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_EQ(received, c.value);
        EXPECT_EQ(operation->propertyListFormat(), c.format);
        if (c.errorCode == -1) {
            ASSERT_TRUE(operation->propertyListError());
            // The failure passed to the callback is the decoding error the operation keeps.
            EXPECT_TRUE(error->isEqual(*operation->propertyListError()));
        } else if (c.errorCode != 0) {
            EXPECT_EQ(error->code(), c.errorCode);
        }
    }
}

// MARK: Images

TEST_F(NKTypedRequestOperationsTest, an_image_reply_is_decoded_at_the_image_scale)
{
    // A 4×2-pixel red PNG; at scale 2 it is 2×1 in size.
    server.reply("/photo",
                 replyOfType(pngOfSize(4, 2, cg::Color::rgb(1, 0, 0)).toString(), "image/png"));
    cg::ImageRef image;
    auto operation = NKImageRequestOperation::imageRequestOperationWithRequest(
        requestFor("/photo"), [&](const cg::ImageRef& made) { image = made; });
    EXPECT_EQ(operation->imageScale(), 2); // the main screen's
    queue->addOperation(operation);
    runMainLoopUntil([&] { return image != nullptr; });
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (cg::Size{2, 1}));
    // Pixel (3, 1) is the bitmap's last pixel, addressed in pixels rather than points.
    EXPECT_EQ(image->bitmap()->pixel(3, 1), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(operation->responseImage(), image);

    // The same scale keeps the image; a new one makes it again from the same pixels.
    operation->setImageScale(2);
    // Setting the scale it already has returns the same image object.
    EXPECT_EQ(operation->responseImage(), image);
    operation->setImageScale(1);
    auto rescaled = operation->responseImage();
    ASSERT_TRUE(rescaled);
    EXPECT_NE(rescaled, image);
    EXPECT_EQ(rescaled->scale(), 1);
    // At scale 1 the same 4×2 pixels give a new image of size 4×2.
    EXPECT_EQ(rescaled->size(), (cg::Size{4, 2}));
}

TEST_F(NKTypedRequestOperationsTest, the_processing_block_runs_off_the_main_thread_first)
{
    server.reply("/photo.png",
                 replyOfType(pngOfSize(2, 2, cg::Color::whiteColor()).toString(), "image/png"));
    // A 1×1 image that the processing block returns in place of the decoded one.
    auto small = cg::Image::withBitmap(cg::Context::bitmapContext(1, 1, true)->makeBitmap());
    std::atomic<bool> processedOffMain{false};
    cg::ImageRef delivered;
    bool deliveredOnMain = false;
    auto operation = NKImageRequestOperation::imageRequestOperationWithRequest(
        requestFor("/photo.png"),
        [&](const cg::ImageRef& image) {
            // The 2×2 PNG at scale 2 reaches the block as a 1×1-sized image, on a thread other
            // than the main one.
            processedOffMain = !ns::isMainThread() && image && image->size() == cg::Size{1, 1};
            return small;
        },
        [&](const ns::URLRequest& request, const auto& response, const cg::ImageRef& image) {
            deliveredOnMain =
                ns::isMainThread() && request.URL() && response && response->statusCode() == 200;
            delivered = image;
        },
        nullptr);
    queue->addOperation(operation);
    runMainLoopUntil([&] { return delivered != nullptr; });
    EXPECT_TRUE(processedOffMain);
    EXPECT_TRUE(deliveredOnMain);
    // What the block returns is what the success callback gets.
    EXPECT_EQ(delivered, small);
}

TEST_F(NKTypedRequestOperationsTest, image_replies_that_do_not_decode_or_fail)
{
    // A 200 reply whose bytes are not an image, and a 404 with an empty body.
    server.reply("/garbage", replyOfType("not a picture", "image/png"));
    server.reply("/missing", replyOfType("", "image/png", 404));
    struct Case {
        std::string path;
        bool succeeds;
    };
    for (const Case& c : {Case{"/garbage", true}, Case{"/missing", false}}) {
        SCOPED_TRACE(c.path);
        int successes = 0;
        int failures = 0;
        cg::ImageRef image;
        auto operation = NKImageRequestOperation::imageRequestOperationWithRequest(
            requestFor(c.path), nullptr,
            [&](const ns::URLRequest&, const auto&, const cg::ImageRef& made) {
                ++successes;
                image = made;
            },
            [&](const ns::URLRequest&, const auto&, const ns::Error& error) {
                ++failures;
                // The 404 fails with code -1011, as the test expects.
                EXPECT_EQ(error.code(), -1011);
            });
        queue->addOperation(operation);
        runMainLoopUntil([&] { return successes + failures > 0; });
        // Bytes that do not decode are no error: the image is simply none.
        EXPECT_EQ(successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(failures, c.succeeds ? 0 : 1);
        EXPECT_FALSE(image);
    }
}

// MARK: Which requests each class takes

TEST(NKTypedRequestOperations, each_class_claims_its_own_extensions_exactly)
{
    struct Case {
        std::string path;
        std::optional<std::string> accept;
        bool xml;
        bool propertyList;
        bool image;
    };
    const Case cases[] = {
        {"/feed.xml", std::nullopt, true, false, false},
        {"/feed.XML", std::nullopt, false, false, false},
        {"/feed", "text/xml", true, false, false},
        {"/settings.plist", std::nullopt, false, true, false},
        {"/settings", "application/x-plist;q=1", false, true, false},
        {"/a.png", std::nullopt, false, false, true},
        {"/a.jpeg", std::nullopt, false, false, true},
        {"/a.cur", std::nullopt, false, false, true},
        {"/a.PNG", std::nullopt, false, false, false},
        {"/a", "image/*", false, false, false},
        {"/a", "image/gif", false, false, true},
        {"/a", std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.accept.value_or("no Accept"));
        ns::MutableURLRequest request(ns::URL::URLWithString("http://h" + c.path));
        // Rows without an Accept value rely on the path extension alone.
        request.setValue(c.accept, "Accept");
        EXPECT_EQ(NKXMLRequestOperation::canProcessRequest(request), c.xml);
        EXPECT_EQ(NKPropertyListRequestOperation::canProcessRequest(request), c.propertyList);
        EXPECT_EQ(NKImageRequestOperation::canProcessRequest(request), c.image);
    }
}
