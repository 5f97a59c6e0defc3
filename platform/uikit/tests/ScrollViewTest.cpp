/*
 * Tests a scroll view's paging, animated and programmatic offsets, and its bounce and enable
 * switches, by dragging it with a touch driver and reading its content offset. The fixture gives a
 * 320-point-wide view a 960-point content width: three pages with a maximum x offset of 640. A
 * delegate logs end-of-drag, end-of-deceleration and end-of-animation calls. A manual clock plus a
 * drained main loop lets the test choose when deceleration and animations finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ScrollView.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using namespace ui;
using ns::testing::drainMainLoop;

namespace {

// Each entry names the call; the deceleration entry also records the whole-point x offset at which
// scrolling stopped.
class Log : public ScrollViewDelegate {
public:
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        calls.push_back(decelerate ? "endDrag decelerating" : "endDrag");
    }
    void scrollViewDidEndDecelerating(ScrollView& view) override
    {
        calls.push_back("endDecelerating at " + std::to_string(int(view.contentOffset().x)));
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        calls.push_back("endAnimation");
    }
    std::vector<std::string> calls;
};

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 200));
        scroll->setContentSize(Size{960, 200});
        scroll->setDelegate(log);
        window->addSubview(scroll);
    }
    ns::testing::ManualClock clock;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
};

} // namespace

TEST_F(ScrollViewTest, paging_settles_on_the_nearest_page)
{
    scroll->setPagingEnabled(true);
    TouchDriver driver(window);
    driver.drag(Point{300, 100}, Point{100, 100}, 10); // 200 points: past half a page
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320);
    // The offset already reads the target page while deceleration is still running; only advancing
    // the clock by the deceleration time ends it and logs the second entry.
    EXPECT_TRUE(scroll->isDecelerating());
    clock.advance(ScrollView::kDecelerationDuration);
    drainMainLoop();
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(log->calls,
              (std::vector<std::string>{"endDrag decelerating", "endDecelerating at 320"}));

    log->calls.clear();
    driver.drag(Point{100, 100}, Point{200, 100}, 10); // 100 points back: stays on page 1
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320);
}

TEST_F(ScrollViewTest, offsets_from_code_and_without_bounce)
{
    // An animated set reports the target offset at once but tells the delegate only after the
    // animation's time has passed.
    scroll->setContentOffset(Point{100, 0}, true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 100);
    EXPECT_TRUE(log->calls.empty());
    clock.advance(ScrollView::kScrollAnimationDuration);
    drainMainLoop();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"endAnimation"}));

    // Scrolls the least distance needed. The rect's right edge, 940, meets the view's right edge
    // at offset 940 - 320 = 620; a rect to the left then brings its left edge, 10, to the view's
    // left edge.
    scroll->scrollRectToVisible(Rect(900, 0, 40, 40), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 940 - 320);
    scroll->scrollRectToVisible(Rect(10, 0, 40, 40), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 10);

    scroll->setBounces(false);
    // From offset 10, a 200-point drag to the right would reach -190; without bounce it stops at
    // 0.
    TouchDriver(window).drag(Point{100, 100}, Point{300, 100}, 10);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0) << "no pulling past the edge";
    EXPECT_EQ(scroll->maximumContentOffset(), (Point{640, 0}));

    scroll->setScrollEnabled(false);
    // With scrolling off, a drag leaves the offset where it was.
    TouchDriver(window).drag(Point{300, 100}, Point{100, 100}, 10);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);
}
