// Blocks as a control's event handlers: they run on the control's events, accumulate, are found
// and removed by their exact mask only, and leave other targets alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/UIKit/UIControl+BlockUtils.h"
#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "testmain/LogCapture.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Window.h"

using namespace blockutils;

namespace {

// Handler masks are bit sets; the second test ORs these two together into a combined mask that is
// registered and queried as a whole.
constexpr uint64_t kTouchUpInside = ui::kControlEventTouchUpInside;
constexpr uint64_t kTouchDown = ui::kControlEventTouchDown;

// Another target of the control, as code outside the library would add one.
class Listener : public ns::Object {
public:
    // Action of a target added with addTarget, not by the library; its counter shows that the
    // library's removals leave that target in place.
    void heard(const rt::Id&) { ++calls; }
    std::string className() const override { return "QVControlListener"; }
    int calls = 0;
};

// Registers the class and its "heard:" method with the runtime during static initialization, so
// the control's action reaches Listener::heard; the bool exists only to run the registration.
const bool kListenerDescribed =
    rt::describe<Listener>("QVControlListener", [](rt::ClassBuilder<Listener>& listener) {
        listener.method<&Listener::heard>("heard:");
    });

class ControlEventHandlersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh window made key and visible, with the button added as a subview,
        // so ui::testing::tap has an on-screen control to hit.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        button = std::make_shared<ui::Button>(ui::Rect(20, 20, 120, 44));
        button->setTitle("OK", ui::kControlStateNormal);
        window->addSubview(button);
    }
    // Hides the window after each test; the window and the button are released when the fixture is
    // destroyed.
    void TearDown() override { window->setHidden(true); }

    // A handler that records its name and the control it was called with.
    ControlEventHandler recorder(std::string name)
    {
        // Captures the name by value; every call appends to the fixture's shared vectors, so their
        // order shows the dispatch order across handlers.
        return [this, name](const rt::Id& sender) {
            calls.push_back(name);
            senders.push_back(sender);
        };
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Button> button;
    std::vector<std::string> calls;
    std::vector<rt::Id> senders;
};

TEST_F(ControlEventHandlersTest, a_tap_calls_every_handler_of_touch_up_inside_with_the_control)
{
    EXPECT_FALSE(bu_hasEventHandlersForControlEvents(*button, kTouchUpInside));
    bu_addEventHandler(*button, recorder("first"), kTouchUpInside);
    bu_addEventHandler(*button, recorder("second"), kTouchUpInside);
    EXPECT_TRUE(bu_hasEventHandlersForControlEvents(*button, kTouchUpInside));

    // A failed tap stops the test before the call lists are read.
    ASSERT_TRUE(ui::testing::tap(button));
    // Handlers with the same mask run in the order they were added.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0].get(), button.get());
}

TEST_F(ControlEventHandlersTest, masks_are_matched_whole_and_removal_leaves_the_rest)
{
    auto listener = std::make_shared<Listener>();
    button->addTarget(listener, rt::Selector("heard:"), ui::kControlEventTouchUpInside);
    bu_addEventHandler(*button, recorder("up inside"), kTouchUpInside);
    // This handler is registered under the combined mask as one entry, so only a query or removal
    // naming both bits together finds it.
    bu_addEventHandler(*button, recorder("down or up inside"), kTouchUpInside | kTouchDown);
    bu_addEventHandler(*button, recorder("down"), kTouchDown);

    struct Query {
        uint64_t mask;
        bool expected;
    };
    // Every query except ValueChanged names a mask that was registered exactly, so each of those
    // answers true.
    const Query before[] = {{kTouchUpInside, true},
                            {kTouchDown, true},
                            {kTouchUpInside | kTouchDown, true},
                            {ui::kControlEventValueChanged, false}};
    for (const Query& query : before)
        EXPECT_EQ(bu_hasEventHandlersForControlEvents(*button, query.mask), query.expected)
            << query.mask;

    // Removes only the "up inside" handler, whose mask is exactly TouchUpInside; the listener's
    // addTarget entry is left alone.
    bu_removeEventHandlersForControlEvents(*button, kTouchUpInside);
    bu_removeEventHandlersForControlEvents(*button, ui::kControlEventValueChanged); // none: no-op
    EXPECT_FALSE(bu_hasEventHandlersForControlEvents(*button, kTouchUpInside));
    EXPECT_TRUE(bu_hasEventHandlersForControlEvents(*button, kTouchUpInside | kTouchDown))
        << "removing one bit of a combined mask leaves it";

    ASSERT_TRUE(ui::testing::tap(button));
    // A tap sends TouchDown and then TouchUpInside: the combined handler runs on both events and
    // "down" on the first, which gives three calls in this order.
    EXPECT_EQ(calls, (std::vector<std::string>{"down or up inside", "down", "down or up inside"}));
    EXPECT_EQ(listener->calls, 1) << "a target the library did not add stays";

    // Removes both remaining masks, so no library handler is left; the listener's count still
    // rises to 2 on the next tap.
    bu_removeEventHandlersForControlEvents(*button, kTouchUpInside | kTouchDown);
    bu_removeEventHandlersForControlEvents(*button, kTouchDown);
    calls.clear();
    ASSERT_TRUE(ui::testing::tap(button));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(listener->calls, 2);
}

TEST_F(ControlEventHandlersTest, the_control_keeps_its_handlers_and_lets_them_go_with_it)
{
    // Besides this local pointer, the int's only owner is the copy captured by the handler; watch
    // shows when that copy dies.
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    bu_addEventHandler(
        *button, [captured](const rt::Id&) { ++*captured; }, kTouchUpInside);
    captured.reset();
    ASSERT_FALSE(watch.expired()) << "the handler table owns the wrapper and its block";
    ASSERT_TRUE(ui::testing::tap(button));
    EXPECT_EQ(*watch.lock(), 1);

    // The button is detached and its last shared_ptr dropped; the test expects its handler table
    // to go with it and release the captured int.
    button->removeFromSuperview();
    button.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ControlEventHandlersTest, the_runtime_method_takes_a_block_as_the_app_sends_it)
{
    // The same operations are reached by selector through the runtime, here with a runtime block
    // rather than a ControlEventHandler.
    const rt::Selector add("bu_addEventHandler:forControlEvents:");
    rt::Id control = rt::idOf(*button);
    ASSERT_TRUE(rt::respondsToSelector(control, add));
    auto block = rt::makeBlock([this](const rt::Id& sender) { senders.push_back(sender); });
    // The mask travels as the second message argument, after the block.
    rt::msgSend(control, add, block, kTouchUpInside);
    EXPECT_TRUE(rt::msgSend<bool>(control, rt::Selector("bu_hasEventHandlersForControlEvents:"),
                                  kTouchUpInside));

    ASSERT_TRUE(ui::testing::tap(button));
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0].get(), button.get());

    // After the removal by selector, a further tap adds nothing, so senders stays at one entry.
    rt::msgSend(control, rt::Selector("bu_removeEventHandlersForControlEvents:"), kTouchUpInside);
    ASSERT_TRUE(ui::testing::tap(button));
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(ControlEventHandlersTest, a_nil_handler_is_reported_with_the_file_before_anything_changes)
{
    // Collects the lines the default assertion handler logs, so the failing method and file can be
    // checked.
    ns::testing::LogCapture log;
    try {
        // A null handler fails the parameter check; the default handler logs it and throws
        // NSInternalInconsistencyException.
        bu_addEventHandler(*button, nullptr, kTouchUpInside);
        FAIL() << "no exception";
    } catch (const ns::Exception& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: handler");
    }
    ASSERT_FALSE(log.lines().empty());
    const std::string line = log.lines().back();
    // The logged method names the runtime class UIButton and the full selector, not the C++
    // function.
    EXPECT_NE(line.find("-[UIButton bu_addEventHandler:forControlEvents:]"), std::string::npos)
        << line;
    EXPECT_NE(line.find("BlockUtils/UIKit/UIControl+BlockUtils:"), std::string::npos) << line;
    EXPECT_FALSE(bu_hasEventHandlersForControlEvents(*button, kTouchUpInside));

    // A handler that returns instead of raising: still nothing is registered.
    class Recording : public rt::AssertionHandler {
    public:
        // Records the failure instead of throwing, so bu_addEventHandler returns past the failed
        // check; it must still register nothing.
        void handleFailureInMethod(rt::Selector, const rt::Id&, const std::string& file, long,
                                   const std::string& description) override
        {
            seen.push_back(file + " " + description);
        }
        std::vector<std::string> seen;
    };
    auto recording = std::make_shared<Recording>();
    rt::AssertionHandler::setCurrentHandler(recording);
    bu_addEventHandler(*button, nullptr, kTouchUpInside);
    // Removes the recording handler so that it does not outlive this test.
    rt::AssertionHandler::setCurrentHandler(nullptr);
    EXPECT_EQ(recording->seen,
              std::vector<std::string>{"BlockUtils/UIKit/UIControl+BlockUtils Invalid parameter "
                                       "not satisfying: handler"});
    EXPECT_FALSE(bu_hasEventHandlersForControlEvents(*button, kTouchUpInside));
}

} // namespace
