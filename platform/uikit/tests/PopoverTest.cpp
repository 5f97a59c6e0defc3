/*
 * Tests where a popover controller is placed and when it may be dismissed. The test presents it
 * from a small anchor view in the root view and taps outside it through the automation helpers. A
 * delegate logs the should-dismiss question and the did-dismiss notice, refusing until its allow
 * flag is set. A manual clock, advanced by hand and followed by a drained main loop, lets the test
 * decide when the dismissal's animation ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Label.h"
#include "uikit/PopoverController.h"
#include "uikit/SystemAutomation.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

class Content : public ViewController {
public:
    void viewDidLoad() override
    {
        auto label = std::make_shared<Label>(Rect(10, 10, 100, 30));
        label->setText("in the popover");
        view()->addSubview(label);
    }
};

// allow starts false, so the first tap outside is refused. The did-dismiss entry gets " (visible)"
// appended if the popover still reports itself shown when the delegate is told.
class PopoverLog : public PopoverControllerDelegate {
public:
    bool popoverControllerShouldDismissPopover(PopoverController&) override
    {
        log.push_back("should dismiss");
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController& popover) override
    {
        log.push_back(std::string("did dismiss") +
                      (popover.isPopoverVisible() ? " (visible)" : ""));
    }
    bool allow = false;
    std::vector<std::string> log;
};

class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
        // An anchor at y 40 with height 20 leaves room for a 150-point popover below it but not
        // above it, which the arrow-direction checks rely on.
        anchor = std::make_shared<View>(Rect(100, 40, 40, 20));
        window->rootViewController()->view()->addSubview(anchor);
    }
    std::shared_ptr<Window> window;
    ViewRef anchor;
    ns::testing::ManualClock clock;
};

} // namespace

TEST_F(PopoverTest, a_tap_outside_asks_the_delegate_and_dismisses_only_when_it_agrees)
{
    auto popover = std::make_shared<PopoverController>(std::make_shared<Content>());
    auto delegate = std::make_shared<PopoverLog>();
    popover->setDelegate(delegate);
    popover->setPopoverContentSize(Size{200, 150});
    popover->presentPopoverFromRect(anchor->bounds(), anchor, kPopoverArrowDirectionAny, true);
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), kPopoverArrowDirectionUp);
    Rect pointedAt = anchor->convertRect(anchor->bounds(), window.get());
    // Centred under the anchor: x is the anchor's midX less half the 200-point width, and the top
    // is one arrow length below the anchor's bottom edge.
    EXPECT_EQ(
        popover->popoverView()->frame(),
        Rect(pointedAt.midX() - 100, pointedAt.maxY() + PopoverController::kArrowLength, 200, 150));
    EXPECT_TRUE(ui::testing::findByText("in the popover"));

    // The delegate says no, so the popover stays and only the question is logged.
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->log, std::vector<std::string>{"should dismiss"});

    delegate->allow = true;
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(ui::testing::findByText("in the popover"));
    EXPECT_EQ(delegate->log.size(), 2u); // the end comes with the animation's time
    clock.advance(ViewController::kTransitionDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"should dismiss", "should dismiss", "did dismiss"}));
    // With nothing shown there is nothing to tap outside of, so the helper reports false.
    EXPECT_FALSE(ui::testing::tapOutsidePopover());

    // Dismissed in code, the delegate hears nothing; a tap outside without a delegate dismisses.
    popover->presentPopoverFromRect(anchor->bounds(), anchor, kPopoverArrowDirectionDown, false);
    EXPECT_EQ(popover->popoverArrowDirection(), kPopoverArrowDirectionUnknown); // no room above
    popover->dismissPopoverAnimated(true);
    // Dismissing from code skips the delegate: after the animation time passes, the log still
    // holds only the earlier three entries.
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->log.size(), 3u);
    popover->setDelegate({});
    popover->presentPopoverFromRect(anchor->bounds(), anchor, kPopoverArrowDirectionAny, false);
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    EXPECT_FALSE(popover->isPopoverVisible());
}
