// Long press on the clock, recognizers that wait for others to fail, and zooming a scroll view
// by pinch and by rectangle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Event.h"
#include "uikit/ImageView.h"
#include "uikit/LongPressGestureRecognizer.h"
#include "uikit/PinchGestureRecognizer.h"
#include "uikit/ScrollView.h"
#include "uikit/SystemAutomation.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using namespace ui;
using State = GestureRecognizer::State;

namespace {

// A view that records the touch messages it receives.
class TouchLog : public View {
public:
    using View::View;
    void touchesEnded(const TouchSet&, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { log.push_back("cancelled"); }
    std::vector<std::string> log;
};

// Records each action of a recognizer as "name state".
template <class Recognizer>
std::shared_ptr<Recognizer> watched(const std::string& name, std::vector<std::string>& log)
{
    auto recognizer = std::make_shared<Recognizer>();
    recognizer->addAction([name, &log](GestureRecognizer& sender) {
        static const char* kStates[] = {"possible", "began",     "changed",
                                        "ended",    "cancelled", "failed"};
        log.push_back(name + " " + kStates[static_cast<int>(sender.state())]);
    });
    return recognizer;
}

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        pad = std::make_shared<TouchLog>(Rect(20, 20, 200, 200));
        window->addSubview(pad);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TouchLog> pad;
    std::vector<std::string> actions;
    ns::testing::ManualClock clock;
};

} // namespace

TEST_F(GestureTest, a_long_press_begins_at_its_duration_and_takes_the_touch_from_a_tap)
{
    auto press = watched<LongPressGestureRecognizer>("press", actions);
    auto tap = watched<TapGestureRecognizer>("tap", actions);
    pad->addGestureRecognizer(press);
    pad->addGestureRecognizer(tap);
    EXPECT_EQ(press->minimumPressDuration(), 1.0);

    TouchDriver driver(window);
    driver.touchDown(Point{100, 100});
    clock.advance(0.9);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(actions.empty());
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(actions, std::vector<std::string>{"press began"});
    driver.touchUp(); // the tap under the same finger never fires
    EXPECT_EQ(actions, (std::vector<std::string>{"press began", "press ended"}));
    EXPECT_EQ(pad->log, std::vector<std::string>{"cancelled"});

    // Moving once it began changes it.
    actions.clear();
    driver.touchDown(Point{100, 100});
    clock.advance(1);
    ns::testing::drainMainLoop();
    driver.touchMove(Point{130, 100});
    driver.touchUp();
    EXPECT_EQ(actions, (std::vector<std::string>{"press began", "press changed", "press ended"}));

    // The automation API's press of the default length is long enough.
    actions.clear();
    ASSERT_TRUE(ui::testing::longPress(pad));
    EXPECT_EQ(actions, (std::vector<std::string>{"press began", "press ended"}));

    // Lifted early, or moved too far, the press fails and the tap (if any) wins.
    actions.clear();
    driver.touchDown(Point{100, 100});
    clock.advance(0.5);
    ns::testing::drainMainLoop();
    driver.touchUp();
    driver.touchDown(Point{100, 100});
    driver.touchMove(Point{100, 115});
    clock.advance(2);
    ns::testing::drainMainLoop();
    driver.touchUp();
    EXPECT_EQ(actions, std::vector<std::string>{"tap ended"});
}

TEST_F(GestureTest, a_single_tap_waiting_for_a_double_tap_fires_only_once_the_double_tap_gives_up)
{
    auto single = watched<TapGestureRecognizer>("single", actions);
    auto twice = watched<TapGestureRecognizer>("double", actions);
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    pad->addGestureRecognizer(single);
    pad->addGestureRecognizer(twice);
    TouchDriver driver(window);

    driver.tap(Point{100, 100});
    EXPECT_TRUE(actions.empty());
    clock.advance(TapGestureRecognizer::kMaximumTapInterval - 0.01);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(actions.empty());
    clock.advance(0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(actions, std::vector<std::string>{"single ended"});
    EXPECT_EQ(single->state(), State::Possible); // ready for the next tap
    EXPECT_EQ(twice->state(), State::Possible);

    // A double tap: the double tap recognizes and the single tap never fires.
    actions.clear();
    driver.tap(Point{100, 100}, 1);
    clock.advance(0.2);
    ns::testing::drainMainLoop();
    driver.tap(Point{102, 100}, 2);
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(actions, std::vector<std::string>{"double ended"});

    // A double tap that goes away while the single tap waits counts as failed.
    actions.clear();
    driver.tap(Point{100, 100});
    pad->removeGestureRecognizer(twice);
    twice.reset();
    EXPECT_EQ(actions, std::vector<std::string>{"single ended"});

    // Without the requirement the single tap fires at once, even beside a double tap.
    auto plain = watched<TapGestureRecognizer>("plain", actions);
    auto other = std::make_shared<TouchLog>(Rect(240, 20, 60, 60));
    window->addSubview(other);
    other->addGestureRecognizer(plain);
    actions.clear();
    driver.tap(Point{260, 40});
    EXPECT_EQ(actions, std::vector<std::string>{"plain ended"});
}

namespace {

// Zooms the image view it holds, and records the zoom callbacks.
class ZoomDelegate : public ScrollViewDelegate {
public:
    ViewRef viewForZoomingInScrollView(ScrollView& scrollView) override
    {
        // As the photo viewer does: the content size follows the image view's frame.
        scrollView.setContentSize(zoomed->frame().size);
        return zoomed;
    }
    void scrollViewWillBeginZooming(ScrollView&, View* view) override
    {
        log.push_back(std::string("will begin") + (view == zoomed.get() ? "" : " (wrong view)"));
    }
    void scrollViewDidZoom(ScrollView&) override { log.push_back("did zoom"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override
    {
        log.push_back("did end at " + std::to_string(int(scale * 100)) + "%");
    }
    ViewRef zoomed;
    std::vector<std::string> log;
};

} // namespace

TEST_F(GestureTest, a_scroll_view_zooms_its_view_by_pinch_and_to_a_rectangle)
{
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
    auto photo = std::make_shared<ImageView>(Rect(0, 0, 320, 400));
    scroll->addSubview(photo);
    window->addSubview(scroll);
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->zoomed = photo;
    scroll->setDelegate(delegate);
    EXPECT_FALSE(scroll->pinchGestureRecognizer()); // no zoom range yet
    scroll->setMaximumZoomScale(2);
    ASSERT_TRUE(scroll->pinchGestureRecognizer());

    // Half the view fills it at scale 2, the rectangle's middle in the middle.
    scroll->zoomToRect(Rect(80, 100, 160, 200), false);
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(photo->frame(), Rect(0, 0, 640, 800));
    EXPECT_EQ(scroll->contentSize(), (Size{640, 800}));
    EXPECT_EQ(scroll->contentOffset(), (Point{160, 200}));
    // A smaller rectangle stays at the maximum; the whole view is scale 1 again.
    scroll->zoomToRect(Rect(0, 0, 40, 50), false);
    EXPECT_EQ(scroll->zoomScale(), 2);
    scroll->zoomToRect(Rect(0, 0, 320, 400), true);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentSize(), (Size{320, 400}));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"did zoom", "did zoom"}));
    clock.advance(ScrollView::kScrollAnimationDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->log.back(), "did end at 100%");

    // A pinch to 1.5, then one past the maximum.
    delegate->log.clear();
    ASSERT_TRUE(ui::testing::pinch(photo, 1.5));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.5);
    EXPECT_EQ(scroll->contentSize(), (Size{480, 600}));
    EXPECT_EQ(delegate->log.front(), "will begin");
    EXPECT_EQ(delegate->log.back(), "did end at 150%");
    ASSERT_TRUE(ui::testing::pinch(photo, 3));
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_FALSE(ui::testing::pinch(pad, 2)); // nothing pinches there
}

TEST_F(GestureTest, of_two_taps_on_nested_views_only_the_inner_one_acts)
{
    std::vector<std::string> log;
    auto inner = std::make_shared<View>(Rect(50, 50, 40, 40));
    pad->addSubview(inner);
    pad->addGestureRecognizer(watched<TapGestureRecognizer>("outer", log));
    inner->addGestureRecognizer(watched<TapGestureRecognizer>("inner", log));

    TouchDriver(window).tap(Point{90, 90});
    EXPECT_EQ(log, std::vector<std::string>{"inner ended"});
    TouchDriver(window).tap(Point{30, 30});
    EXPECT_EQ(log, (std::vector<std::string>{"inner ended", "outer ended"}));
}
