// The photo viewer pushed over the chat: where the photo stands, where it comes from (the file
// on the device, else the feedback server), double-tap zooming and leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "chat/MyDialogObj.h"
#include "chat/UIImageDetailViewController.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "framework/Skin.h"
#include "framework/ZolViewController.h"
#include "support/ChatTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// A photo of the size: sky, a green hill and a sun, so that a rendered viewer shows something.
ns::Data photo(double width, double height)
{
    return ns::Data::fromString(chattest::photoPNG(width, height));
}

class PhotoViewer : public ::testing::Test {
protected:
    // Installs a fixed zh-Hans language provider and keeps the previous one, so the destructor can
    // restore it for later tests.
    PhotoViewer()
        : previousLanguage(zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); }))
    {
        uitest::resetToolkit();
        // The short screen's width of 320 is what the expected frames below rest on, such as x =
        // 160 for the middle of the top edge.
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        // Instant animations let waitForIdle return with pushes and pops already finished.
        automation::setInstantAnimations(true);
        // The chat hands the viewer its title colour: the skin's navigation text colour.
        Skin::useClassic();
        // The chat stands at the root, so the viewer is pushed over it and leaving it returns
        // there.
        navigation = std::make_shared<ui::NavigationController>(chat);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        automation::waitForIdle();
    }

    // A photo message whose picture is the file `name` in Documents.
    std::shared_ptr<MyDialogObj> localPhoto(const std::string& name, double width, double height)
    {
        const std::string path = ns::Sandbox::documentsDirectory() + "/" + name;
        // Atomic writing means the viewer never sees a half-written file.
        EXPECT_TRUE(
            ns::writeDataToFile(photo(width, height), path, ns::DataWritingOptions::Atomic));
        auto message = MyDialogObj::make();
        message->setMyType(MyDialogObj::kImageType);
        message->setMyImagePath(path);
        return message;
    }
    // Pushes the viewer for the message as the chat does.
    void open(const std::shared_ptr<MyDialogObj>& message)
    {
        // Each open builds a new viewer and sets its message before the push, as the chat does.
        viewer = std::make_shared<UIImageDetailViewController>();
        viewer->setMyImgObj(message);
        viewer->setTitleColor(Skin::selected()->naviTextColor());
        navigation->pushViewController(viewer, true);
        automation::waitForIdle();
    }

    ~PhotoViewer() override { zol::setCurrentLanguageProvider(previousLanguage); }

    zol::LanguageProvider previousLanguage;
    std::shared_ptr<ZolViewController> chat = std::make_shared<ZolViewController>();
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<UIImageDetailViewController> viewer;
};

} // namespace

TEST_F(PhotoViewer, fits_the_photo_to_the_width_at_the_top)
{
    struct Case {
        double width, height;
        ui::Rect frame;
    };
    // Photos up to 320 wide keep their size and are centred: 200 wide gives x = (320 − 200) / 2 =
    // 60. Wider photos are scaled to 320 wide, so 640 × 960 becomes 320 × 480.
    for (const Case& c :
         {Case{200, 100, ui::Rect(60, 0, 200, 100)}, Case{640, 960, ui::Rect(0, 0, 320, 480)},
          Case{320, 200, ui::Rect(0, 0, 320, 200)}}) {
        open(localPhoto("vazera1400000000.png", c.width, c.height));
        ASSERT_TRUE(viewer->imgView()->image()) << c.width;
        EXPECT_EQ(viewer->imgView()->frame(), c.frame) << c.width;
        // The scroll view fills the screen below the 64-point top bar, which leaves 480 − 64.
        EXPECT_EQ(viewer->scrollView()->frame(), ui::Rect(0, 0, 320, 480 - 64));
        navigation->popViewControllerAnimated(false);
        automation::waitForIdle();
    }

    // A file that is gone: nothing to show, an empty frame at the middle of the top edge.
    auto gone = MyDialogObj::make();
    gone->setMyImagePath(ns::Sandbox::documentsDirectory() + "/missing.png");
    gone->setMyImageUrl("http://127.0.0.1:1/never-asked");
    open(gone);
    EXPECT_FALSE(viewer->imgView()->image());
    // With no image, the frame is empty and placed at x = 160, half the screen width.
    EXPECT_EQ(viewer->imgView()->frame(), ui::Rect(160, 0, 0, 0));
}

TEST_F(PhotoViewer, reads_a_photo_not_on_the_device_from_the_server)
{
    devserver::Server server;
    devserver::FeedbackServer feedback(server, ":memory:");
    std::string bytes = photo(300, 150).toString();
    devserver::FeedbackMessage sent;
    sent.type = "image";
    auto stored = feedback.addMessage("alice", sent, bytes);

    auto message = MyDialogObj::make();
    message->setMyImageUrl(feedback.fileURL(stored.content));
    open(message);
    ASSERT_TRUE(viewer->imgView()->image());
    // 300 × 150 fits the width, so it is centred at x = (320 − 300) / 2 = 10.
    EXPECT_EQ(viewer->imgView()->frame(), ui::Rect(10, 0, 300, 150));
    // Exactly one request to the file path: the photo was downloaded once.
    EXPECT_EQ(server.requests(feedback.path(devserver::kFeedbackFilePath)).size(), 1u);

    auto unknown = MyDialogObj::make();
    unknown->setMyImageUrl(feedback.fileURL("nothing.png"));
    open(unknown);
    // An unknown name gets an error page back, which must not be shown as a photo.
    EXPECT_FALSE(viewer->imgView()->image()) << "a 404 page is no picture";
    EXPECT_EQ(viewer->imgView()->frame(), ui::Rect(160, 0, 0, 0));
}

TEST_F(PhotoViewer, double_taps_zoom_in_and_out_by_turns_and_back_leaves)
{
    open(localPhoto("vazera1400000000.png", 640, 480));
    EXPECT_TRUE(viewer->navigationItem()->hidesBackButton());
    auto title = std::dynamic_pointer_cast<ui::Label>(viewer->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "图片详情");
    // The title label is 60 wide, centred in 320 at x = 130, and 44 high.
    EXPECT_EQ(title->frame(), ui::Rect(130, 0, 60, 44));
    EXPECT_EQ(title->textColor(), Skin::selected()->naviTextColor());
    EXPECT_FALSE(viewer->scrollView()->bounces());
    EXPECT_EQ(viewer->scrollView()->maximumZoomScale(), 2.0);
    EXPECT_EQ(viewer->scrollView()->minimumZoomScale(), 1.0);
    EXPECT_FALSE(automation::renderScreen(chattest::screenPath("photo-viewer.png")));

    // A point on the photo's sun; double-tapping there zooms to the maximum scale of 2.
    const ui::Point sun{250, 60};
    ASSERT_TRUE(automation::tapAt(viewer->imgView(), sun, 2));
    automation::waitForIdle();
    EXPECT_EQ(viewer->scrollView()->zoomScale(), 2.0);
    // isScaled tracks the zoom, so the next double tap zooms out.
    EXPECT_TRUE(viewer->isScaled());
    EXPECT_FALSE(automation::renderScreen(chattest::screenPath("photo-viewer-zoomed.png")));

    ASSERT_TRUE(automation::tapAt(viewer->imgView(), sun, 2));
    automation::waitForIdle();
    EXPECT_EQ(viewer->scrollView()->zoomScale(), 1.0);
    EXPECT_FALSE(viewer->isScaled());

    // After a pinch to 2×, the next double tap zooms "in" (no change), the one after out.
    viewer->scrollView()->setZoomScale(2.0);
    const ui::Point inView{80, 60};
    ASSERT_TRUE(automation::tapAt(viewer->imgView(), inView, 2));
    automation::waitForIdle();
    EXPECT_EQ(viewer->scrollView()->zoomScale(), 2.0);
    ASSERT_TRUE(automation::tapAt(viewer->imgView(), inView, 2));
    automation::waitForIdle();
    EXPECT_EQ(viewer->scrollView()->zoomScale(), 1.0);

    // The back action is called directly, because the back button is hidden.
    viewer->backItemFunction();
    automation::waitForIdle();
    EXPECT_EQ(automation::visibleViewController(), chat);
}
