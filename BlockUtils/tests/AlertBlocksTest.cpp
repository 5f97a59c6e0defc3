// Alert views and action sheets with block handlers: the app's own delegates keep hearing every
// callback first through the dynamic delegates installed at start-up, then the library's blocks
// and button handlers run.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "BlockUtils/UIKit/BDDynamicUIActionSheetDelegate.h"
#include "BlockUtils/UIKit/UIActionSheet+BlockUtils.h"
#include "BlockUtils/UIKit/UIAlertView+BlockUtils.h"
#include "foundation/Bundle.h"
#include "foundation/Format.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"
#include "runtime/Block.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"
#include "runtime/ClassSnapshot.h"
#include "runtime/Invocation.h"
#include "runtime/Messaging.h"
#include "uikit/ActionSheet.h"
#include "uikit/AlertView.h"
#include "uikit/Automation.h"
#include "uikit/Device.h"
#include "uikit/Window.h"

using namespace blockutils;

namespace {

using Log = std::vector<std::string>;

// These selectors are sent through the runtime rather than called in C++, so each message takes
// the same dispatch path as an app's code, through whatever object the delegate getter returns.
const rt::Selector kDelegate("delegate");
const rt::Selector kSetDelegate("setDelegate:");
const rt::Selector kShouldEnable("alertViewShouldEnableFirstOtherButton:");
const rt::Selector kSheetClicked("actionSheet:clickedButtonAtIndex:");
const rt::Selector kSheetDidDismiss("actionSheet:didDismissWithButtonIndex:");

// An app-style delegate of alerts and sheets, written against the runtime as the app's screens
// are: it logs every message it gets.
class Listener : public ns::Object, public std::enable_shared_from_this<Listener> {
public:
    explicit Listener(Log& log) : m_log(log) {}

    void clicked(const rt::Id&, long index) { add("clicked", index); }
    void cancel(const rt::Id&) { m_log.push_back("cancel"); }
    void willPresent(const rt::Id&) { m_log.push_back("willPresent"); }
    void didPresent(const rt::Id&) { m_log.push_back("didPresent"); }
    void willDismiss(const rt::Id&, long index) { add("willDismiss", index); }
    void didDismiss(const rt::Id&, long index) { add("didDismiss", index); }
    bool shouldEnable(const rt::Id&)
    {
        m_log.push_back("shouldEnable");
        return enable;
    }

    std::string className() const override { return "QVAlertListener"; }

    // This is the answer shouldEnable returns. The should-enable table sets it before it assigns
    // the listener as a real delegate.
    bool enable = true;

private:
    // Formats the entry as the tests compare it: add("clicked", 1) logs "clicked 1".
    void add(const char* what, long index) { m_log.push_back(ns::format("%s %ld", what, index)); }
    // This is a reference to the fixture's log. The fixture declares `listener` after `log`, so
    // the listener is destroyed first and never writes to a dead log.
    Log& m_log;
};

// Maps runtime selectors onto the member functions. Alert and sheet messages share the same
// members, so a log line never tells which kind of object sent it. The bool exists so that
// registration runs during static initialisation.
const bool kDescribed =
    rt::describe<Listener>("QVAlertListener", [](rt::ClassBuilder<Listener>& cls) {
        cls.method<&Listener::clicked>("alertView:clickedButtonAtIndex:");
        cls.method<&Listener::cancel>("alertViewCancel:");
        cls.method<&Listener::willPresent>("willPresentAlertView:");
        cls.method<&Listener::didPresent>("didPresentAlertView:");
        cls.method<&Listener::willDismiss>("alertView:willDismissWithButtonIndex:");
        cls.method<&Listener::didDismiss>("alertView:didDismissWithButtonIndex:");
        cls.method<&Listener::shouldEnable>("alertViewShouldEnableFirstOtherButton:");
        cls.method<&Listener::clicked>("actionSheet:clickedButtonAtIndex:");
        cls.method<&Listener::cancel>("actionSheetCancel:");
        cls.method<&Listener::willPresent>("willPresentActionSheet:");
        cls.method<&Listener::didPresent>("didPresentActionSheet:");
        cls.method<&Listener::willDismiss>("actionSheet:willDismissWithButtonIndex:");
        cls.method<&Listener::didDismiss>("actionSheet:didDismissWithButtonIndex:");
        cls.conformsTo("UIAlertViewDelegate");
        cls.conformsTo("UIActionSheetDelegate");
    });

// Subclasses of the platform's alert view and action sheet, for the class forms.
class TestAlertView : public ui::AlertView {
public:
    std::string className() const override { return "QVTestAlertView"; }
};
class TestActionSheet : public ui::ActionSheet {
public:
    std::string className() const override { return "QVTestActionSheet"; }
};
// Registers both subclasses under the names their className() returns, so rt::getClass finds them
// in the class-form tests.
const bool kSubclassesRegistered = rt::registerClass<TestAlertView>("QVTestAlertView") &&
                                   rt::registerClass<TestActionSheet>("QVTestActionSheet");

// Reads the delegate back through the runtime getter. The cast yields null when the getter returns
// anything other than a dynamic delegate, and the tests assert against that null.
std::shared_ptr<BDDynamicDelegate> proxyOf(const rt::Id& object)
{
    return std::dynamic_pointer_cast<BDDynamicDelegate>(rt::msgSend<rt::Id>(object, kDelegate));
}

class AlertBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A key, visible window gives alerts somewhere to appear and serves as the view that
        // action sheets are shown in.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The device is shared, and the idiom test switches it to Pad, so it is reset here.
        // Waiting for idle lets alerts and dismissals still in flight finish before the next test
        // starts.
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        ui::testing::waitForIdle();
    }

    // A block without arguments that logs `text`.
    rt::BlockRef logging(std::string text)
    {
        // The block captures `this`, so it must not run after the fixture is gone; every test
        // waits for idle before it ends.
        return rt::makeBlock([this, text] { log.push_back(text); });
    }
    // A block taking the object and a button index that logs `text` and the index.
    rt::BlockRef loggingIndex(std::string text)
    {
        return rt::makeBlock([this, text](const rt::Id&, long index) {
            log.push_back(ns::format("%s %ld", text.c_str(), index));
        });
    }
    // Returns the entries logged so far and empties the log, so each expectation sees only what
    // happened since the previous take().
    Log take() { return std::exchange(log, Log{}); }

    ns::testing::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    Log log;
    // Declared after `log`, so `log` is constructed before the listener takes its reference.
    std::shared_ptr<Listener> listener = std::make_shared<Listener>(log);
};

} // namespace

TEST_F(AlertBlocksTest, an_app_delegate_hears_every_callback_once_before_the_blocks)
{
    // The alert is built without a delegate so that the delegate can be set afterwards through the
    // runtime setter, which is where the dynamic delegate is inserted.
    auto alert =
        std::make_shared<ui::AlertView>("Title", "Message", std::weak_ptr<ui::AlertViewDelegate>(),
                                        std::string("No"), std::vector<std::string>{"Yes"});
    rt::msgSend(alert, kSetDelegate, rt::Id(listener));
    // Reading the delegate back gives the dynamic delegate rather than the listener; the listener
    // becomes its real delegate.
    auto proxy = proxyOf(alert);
    ASSERT_NE(proxy, nullptr) << "the delegate reads back the dynamic delegate";
    EXPECT_EQ(proxy->className(), "BDDynamicUIAlertViewDelegate");
    EXPECT_EQ(proxy->realDelegate(), rt::Id(listener));

    // Index 1 is "Yes": the cancel button "No" takes index 0.
    bu_setHandler(*alert, logging("handler"), 1);
    rt::msgSend(alert, rt::Selector("bu_setWillShowBlock:"),
                rt::makeBlock([this](const rt::Id&) { log.push_back("willShow block"); }));
    rt::msgSend(alert, rt::Selector("bu_setDidDismissBlock:"), loggingIndex("didDismiss block"));
    alert->show();
    ui::testing::waitForIdle();
    ASSERT_TRUE(ui::testing::chooseAlertButton("Yes"));
    // In each pair the listener's message comes before the library's block or handler: willPresent
    // before the willShow block, clicked 1 before the handler. The did-dismiss messages only
    // arrive after the next idle wait.
    EXPECT_EQ(take(), (Log{"shouldEnable", "willPresent", "willShow block", "didPresent",
                           "clicked 1", "handler", "willDismiss 1"}));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"didDismiss 1", "didDismiss block 1"}));
}

TEST_F(AlertBlocksTest, should_enable_is_the_real_answer_and_the_blocks)
{
    // Each case gives the real delegate's answer and the block's answer; none means that side is
    // absent.
    struct Case {
        std::optional<bool> real;  // none: no real delegate
        std::optional<bool> block; // none: no block
        bool expected;
    };
    // The table shows that the result is the AND of the answers present, with an absent side
    // counting as true. With a real answer of false and a block answer of true, the result is
    // false, yet the block is still called.
    const Case cases[] = {
        {{}, {}, true},       {{}, true, true},   {{}, false, false},
        {true, {}, true},     {false, {}, false}, {false, true, false},
        {true, false, false}, {true, true, true}, {false, false, false},
    };
    for (const auto& c : cases) {
        auto alert = bu_alertViewWithTitle("T");
        if (c.real) {
            listener->enable = *c.real;
            rt::msgSend(alert, kSetDelegate, rt::Id(listener));
        }
        bool blockCalled = false;
        if (c.block) {
            bool answer = *c.block;
            // The selector string is used exactly as the class registers it.
            rt::msgSend(alert, rt::Selector("bu_SetShouldEnableFirstOtherButtonBlock:"),
                        rt::makeBlock([&blockCalled, answer](const rt::Id&) {
                            blockCalled = true;
                            return answer;
                        }));
        }
        // The message goes straight to the object that delegateObject() returns, so the combined
        // answer is tested without presenting the alert.
        bool answer = rt::msgSend<bool>(alert->delegateObject(), kShouldEnable, rt::Id(alert));
        SCOPED_TRACE(ns::format("real %d block %d", c.real ? int(*c.real) : -1,
                                c.block ? int(*c.block) : -1));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(blockCalled, c.block.has_value());
        // Clears the "shouldEnable" entries the listener logged, keeping the log empty for the
        // next case.
        take();
    }
}

TEST_F(AlertBlocksTest, the_convenience_alert_has_a_dismiss_button_and_hands_back_indexes)
{
    // With no cancel title and no other titles, a single "Dismiss" button is added. It is index 0,
    // so the handler logs "done 0".
    auto lone = bu_showAlertViewWithTitle("T", "M", std::nullopt, {}, loggingIndex("done"));
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(ui::testing::shownAlerts().back().buttonTitles,
              (std::vector<std::string>{"Dismiss"}));
    ui::testing::waitForIdle();
    ASSERT_TRUE(ui::testing::chooseAlertButton("Dismiss"));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"done 0"}));

    // An empty cancel title adds no Dismiss button: the titles are just A and B, and choosing B
    // hands index 1 to the handler.
    auto two = bu_showAlertViewWithTitle("T", "M", std::string(), {"A", "B"}, loggingIndex("done"));
    EXPECT_EQ(ui::testing::shownAlerts().back().buttonTitles, (std::vector<std::string>{"A", "B"}));
    ui::testing::waitForIdle();
    ASSERT_TRUE(ui::testing::chooseAlertButton("B"));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"done 1"}));
}

TEST_F(AlertBlocksTest, the_default_button_titles_come_from_the_string_tables)
{
    struct Case {
        const char* language;
        bool bundleHasTables;
        const char* dismiss;
        const char* cancel;
    };
    const Case cases[] = {
        {"zh-Hans", true, "关闭", "取消"},
        {"en", true, "Dismiss", "Cancel"},
        {"zh-Hans", false, "Dismiss", "Cancel"}, // no table: the key itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ns::format("%s %s", c.language, c.bundleHasTables ? "tables" : "none"));
        // Sets the preferred language, which selects the string table the default titles come
        // from.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{c.language},
                                                            "AppleLanguages");
        if (!c.bundleHasTables)
            ns::Bundle::setMainBundlePath(ns::Sandbox::temporaryDirectory());
        bu_showAlertViewWithTitle("T", "M", std::nullopt, {}, nullptr);
        EXPECT_EQ(ui::testing::shownAlerts().back().buttonTitles,
                  (std::vector<std::string>{c.dismiss}));
        ui::testing::waitForIdle();
        // Dismisses the convenience alert so that the next case's alert is the one
        // chooseAlertButton finds.
        ASSERT_TRUE(ui::testing::chooseAlertButton(c.dismiss));
        ui::testing::waitForIdle();

        auto alert = bu_alertViewWithTitle("T");
        // Setting a cancel block on an alert adds a cancel button whose title comes from the
        // tables.
        bu_setCancelBlock(*alert, logging("cancelled"));
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), c.cancel);
        auto sheet = bu_actionSheetWithTitle("S");
        // An empty title on a phone-idiom sheet gives the default cancel title. The call returns
        // the new button's index, and that index is used to read the title back.
        EXPECT_EQ(sheet->buttonTitleAtIndex(bu_setCancelButtonWithTitle(*sheet, "", nullptr)),
                  c.cancel);
    }
}

TEST_F(AlertBlocksTest, a_block_alert_without_a_delegate_runs_handlers_and_its_cancel_block)
{
    // Made through the class runtime, as the category's initialiser.
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(rt::msgSend<rt::Id>(
        rt::msgSend<rt::Id>(rt::getClass("UIAlertView")->object(), rt::Selector("alloc")),
        rt::Selector("bu_initWithTitle:message:"), "T", "M"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "T");
    auto proxy = proxyOf(alert);
    ASSERT_NE(proxy, nullptr) << "its own dynamic delegate from the start";
    // No real delegate yet, but the proxy is already in place, so handlers work without one.
    EXPECT_EQ(proxy->realDelegate(), nullptr);

    EXPECT_EQ(bu_addButtonWithTitle(*alert, "One", logging("one")), 0);
    EXPECT_EQ(bu_addButtonWithTitle(*alert, "Two", logging("two")), 1);
    // Passing a null handler removes the handler stored at index 1, which is "Two".
    bu_setHandler(*alert, nullptr, 1);
    EXPECT_EQ(bu_handlerForButtonAtIndex(*alert, 1), nullptr);
    EXPECT_EQ(bu_cancelBlock(*alert), nullptr);
    bu_setCancelBlock(*alert, logging("cancelled"));
    // The cancel block adds a button after the two existing ones, so the cancel index is 2.
    EXPECT_EQ(alert->cancelButtonIndex(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Cancel");
    EXPECT_NE(bu_cancelBlock(*alert), nullptr);

    // An empty title throws, and the button count below shows nothing was added before the throw.
    EXPECT_ANY_THROW(bu_addButtonWithTitle(*alert, "", logging("never")));
    EXPECT_EQ(alert->numberOfButtons(), 3) << "no button without a title";

    alert->show();
    ui::testing::waitForIdle();
    ASSERT_TRUE(ui::testing::chooseAlertButton("Two"));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), Log{}) << "the removed handler stays removed";
    // The alert can be shown again after a dismissal; the handler for "One" still runs.
    alert->show();
    ui::testing::waitForIdle();
    ASSERT_TRUE(ui::testing::chooseAlertButton("One"));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"one"}));

    // The system's cancel runs the cancel handler, without a click.
    alert->show();
    ui::testing::waitForIdle();
    // The delegate is assigned while the alert is showing, and it still receives the cancel
    // sequence below.
    rt::msgSend(alert, kSetDelegate, rt::Id(listener));
    alert->cancel();
    ui::testing::waitForIdle();
    // A system cancel logs no "clicked". The listener's cancel comes first, then the cancel block,
    // then the dismissal at the cancel index 2.
    EXPECT_EQ(take(), (Log{"cancel", "cancelled", "willDismiss 2", "didDismiss 2"}));
}

TEST_F(AlertBlocksTest, a_sheet_runs_one_handler_a_presentation_on_a_later_turn)
{
    auto sheet = bu_actionSheetWithTitle("Sheet");
    ASSERT_NE(sheet, nullptr);
    rt::msgSend(sheet, kSetDelegate, rt::Id(listener));
    auto proxy = std::dynamic_pointer_cast<BDDynamicUIActionSheetDelegate>(proxyOf(sheet));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->realDelegate(), rt::Id(listener));
    EXPECT_EQ(bu_addButtonWithTitle(*sheet, "A", logging("a")), 0);
    // The destructive button is appended after "A", so it takes index 1.
    EXPECT_EQ(bu_setDestructiveButtonWithTitle(*sheet, "B", logging("b")), 1);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 1);
    rt::msgSend(sheet, rt::Selector("bu_setDidDismissBlock:"), loggingIndex("didDismiss block"));

    // Two clicks before the dismissal: only the first handler is scheduled, and not at once.
    rt::msgSend(proxy, kSheetClicked, rt::Id(sheet), 0L);
    rt::msgSend(proxy, kSheetClicked, rt::Id(sheet), 1L);
    EXPECT_EQ(take(), (Log{"clicked 0", "clicked 1"}));
    // The proxy records that a click was handled; it sets this as soon as the first click has
    // scheduled its handler.
    EXPECT_TRUE(proxy->didHandleButtonClick());
    // The handler runs only once the main loop turns. Only "a", for index 0, runs; the second
    // click scheduled nothing.
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(), (Log{"a"}));
    rt::msgSend(proxy, kSheetDidDismiss, rt::Id(sheet), 0L);
    EXPECT_EQ(take(), (Log{"didDismiss 0", "didDismiss block 0"}));
    // The dismissal clears the flag, which is what lets the later presentation run a handler
    // again.
    EXPECT_FALSE(proxy->didHandleButtonClick());

    // A real presentation after the dismissal runs a handler again.
    sheet->showInView(*window);
    ui::testing::waitForIdle();
    take();
    ASSERT_TRUE(ui::testing::chooseAlertButton("B"));
    // The listener hears the click and willDismiss at once. The handler "b" runs on the next turn,
    // before didDismiss.
    EXPECT_EQ(take(), (Log{"clicked 1", "willDismiss 1"}));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"b", "didDismiss 1", "didDismiss block 1"}));
}

TEST_F(AlertBlocksTest, cancel_buttons_and_blocks_of_sheets_by_idiom)
{
    auto phone = bu_actionSheetWithTitle("Phone");
    // On a phone, an empty title adds a "Cancel" button at index 0 and returns that index.
    EXPECT_EQ(bu_setCancelButtonWithTitle(*phone, "", logging("phone cancel")), 0);
    EXPECT_EQ(phone->buttonTitleAtIndex(0), "Cancel");

    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    auto pad = bu_actionSheetWithTitle("Pad");
    // On a pad, the call returns -1 and adds no button, as numberOfButtons shows.
    EXPECT_EQ(bu_setCancelButtonWithTitle(*pad, "", logging("pad cancel")), -1);
    EXPECT_EQ(pad->numberOfButtons(), 0);

    // A sheet's cancel block goes under the current cancel index, even -1, adding nothing.
    auto sheet = bu_actionSheetWithTitle("Sheet");
    bu_setCancelBlock(*sheet, logging("sheet cancel"));
    EXPECT_EQ(sheet->numberOfButtons(), 0);
    // With no cancel button, the block is stored under index -1 and can be read back from there.
    EXPECT_NE(bu_handlerForButtonAtIndex(*sheet, -1), nullptr);

    // The system's cancel runs the handler at the cancel index at once, after the delegate.
    rt::msgSend(phone, kSetDelegate, rt::Id(listener));
    // No main-loop turn is needed: the cancel handler runs within this message, right after the
    // listener's cancel.
    rt::msgSend(phone->delegateObject(), rt::Selector("actionSheetCancel:"), rt::Id(phone));
    EXPECT_EQ(take(), (Log{"cancel", "phone cancel"}));
}

TEST_F(AlertBlocksTest, the_class_forms_make_objects_of_the_receiving_class)
{
    rt::Class& alertClass = *rt::getClass("QVTestAlertView");
    rt::Class& sheetClass = *rt::getClass("QVTestActionSheet");
    // The full selector of the convenience form that both builds and shows an alert.
    const rt::Selector show(
        "bu_showAlertViewWithTitle:message:cancelButtonTitle:otherButtonTitles:handler:");
    struct Case {
        const char* form;
        std::function<rt::Id()> make;
        // A reference to the class that the made object must belong to; the cases outlive no class
        // object.
        rt::Class& made;
    };
    const Case cases[] = {
        {"bu_alertViewWithTitle:",
         [&] {
             return rt::msgSend<rt::Id>(alertClass.object(), rt::Selector("bu_alertViewWithTitle:"),
                                        std::string("T"));
         },
         alertClass},
        {"bu_alertViewWithTitle:message:",
         [&] {
             return rt::msgSend<rt::Id>(alertClass.object(),
                                        rt::Selector("bu_alertViewWithTitle:message:"),
                                        std::string("T"), std::string("M"));
         },
         alertClass},
        {"bu_showAlertViewWithTitle:...",
         [&] {
             // The cancel title and the other titles are passed as boxed values, and the handler
             // as an empty block reference, matching the runtime signature.
             return rt::msgSend<rt::Id>(alertClass.object(), show, std::string("T"),
                                        std::string("M"), ns::Value("OK"), ns::Value(ns::Array{}),
                                        rt::BlockRef());
         },
         alertClass},
        {"bu_actionSheetWithTitle:",
         [&] {
             return rt::msgSend<rt::Id>(sheetClass.object(),
                                        rt::Selector("bu_actionSheetWithTitle:"), std::string("T"));
         },
         sheetClass},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.form);
        rt::Id made = each.make();
        ASSERT_NE(made, nullptr);
        // The factory must create an instance of the receiving subclass, not of the base platform
        // class.
        EXPECT_EQ(rt::classOf(*made), &each.made);
        ASSERT_NE(proxyOf(made), nullptr) << "its delegate is its own dynamic delegate";
    }
    // The shown alert's real delegate is the subclass's own proxy, not the base class's.
    auto shown = rt::msgSend<rt::Id>(alertClass.object(), show, std::string("T"), std::string("M"),
                                     ns::Value("OK"), ns::Value(ns::Array{}), rt::BlockRef());
    // Each class object has its own dynamic delegate. The alert shown through the subclass gets
    // the subclass's proxy as its real delegate, not the base class's.
    auto classProxy = bddynamicdelegate::bu_dynamicDelegate(alertClass.object());
    EXPECT_EQ(proxyOf(shown)->realDelegate(), classProxy);
    EXPECT_NE(classProxy,
              bddynamicdelegate::bu_dynamicDelegate(rt::getClass("UIAlertView")->object()));
    ui::testing::waitForIdle();
    // Keeps dismissing until no "OK" alert is left: the table's show case and the alert shown
    // above both put one up.
    while (ui::testing::chooseAlertButton("OK"))
        ui::testing::waitForIdle();
}

TEST_F(AlertBlocksTest, an_initialiser_that_yields_nil_gives_nil)
{
    // The subclass's platform initialiser refuses; the block forms pass the nil on.
    rt::Class& alertClass = *rt::getClass("QVTestAlertView");
    rt::ClassSnapshot snapshot(alertClass);
    const rt::Selector init("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:");
    // The replacement initialiser returns nil and keeps the original type encoding, so runtime
    // messages still match the method's signature.
    alertClass.replaceMethod(init, rt::makeImp([](const rt::Id&, rt::Invocation& invocation) {
                                 invocation.setReturnValue(rt::Id());
                             }),
                             alertClass.instanceMethod(init)->typeEncoding());
    // The class-level factory passes the nil straight through.
    EXPECT_EQ(rt::msgSend<rt::Id>(alertClass.object(), rt::Selector("bu_alertViewWithTitle:"),
                                  std::string("T")),
              nullptr);
    rt::Id allocated = rt::msgSend<rt::Id>(alertClass.object(), rt::Selector("alloc"));
    // The init form on an allocated object also answers nil rather than a half-built alert.
    EXPECT_EQ(rt::msgSend<rt::Id>(allocated, rt::Selector("bu_initWithTitle:message:"),
                                  std::string("T"), std::string("M")),
              nullptr);
}
