// The toolkit's delegates through the class runtime: what the block utilities do to an alert
// view (its "setDelegate:" exchanged for one that installs a dynamic delegate proxy), done here
// to the real alert view, and the other routed classes with a delegate that is a runtime object.

#include <gtest/gtest.h>

#include <map>

#include "foundation/Format.h"
#include "foundation/Testing.h"
#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "runtime/Proxy.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ActionSheet.h"
#include "uikit/AlertView.h"
#include "uikit/Automation.h"
#include "uikit/Control.h"
#include "uikit/ImagePickerController.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/ViewController.h"
#include "uikit/WebView.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// These selectors are used both to register the proxy's methods and as keys of its block map, so
// the two always agree.
const rt::Selector kClicked("alertView:clickedButtonAtIndex:");
const rt::Selector kWillDismiss("alertView:willDismissWithButtonIndex:");
const rt::Selector kDidDismiss("alertView:didDismissWithButtonIndex:");

// An alert's dynamic delegate, as the block utilities make one: for each message it implements,
// the real delegate (held weakly) first, then the block registered for the selector.
class AlertDelegateProxy : public rt::Proxy {
public:
    // Held weakly, so the proxy does not keep the delegate alive.
    rt::WeakReference realDelegate;
    // At most one block per selector; assigning to the same selector replaces the block.
    std::map<rt::Selector, rt::BlockRef> blocks;

    void clicked(const rt::Id& alert, long index) { notify(kClicked, alert, index); }
    void willDismiss(const rt::Id& alert, long index) { notify(kWillDismiss, alert, index); }
    void didDismiss(const rt::Id& alert, long index) { notify(kDidDismiss, alert, index); }

    std::string className() const override { return "QVAlertViewDelegateProxy"; }

private:
    // The real delegate gets the message first, and only if it responds to it; the block runs
    // after, whether or not a delegate is set.
    void notify(rt::Selector selector, const rt::Id& alert, long index)
    {
        rt::sendIfResponds(realDelegate.load(), selector, alert, index);
        if (auto block = blocks.find(selector); block != blocks.end())
            rt::callBlock(block->second, alert, index);
    }
};

// Runs during static initialisation and registers the three callbacks under their selector names,
// so runtime messages to a "QVAlertViewDelegateProxy" reach these member functions.
const bool kProxyDescribed = rt::describe<AlertDelegateProxy>(
    "QVAlertViewDelegateProxy", [](rt::ClassBuilder<AlertDelegateProxy>& proxy) {
        proxy.method<&AlertDelegateProxy::clicked>(kClicked.name());
        proxy.method<&AlertDelegateProxy::willDismiss>(kWillDismiss.name());
        proxy.method<&AlertDelegateProxy::didDismiss>(kDidDismiss.name());
    });

// Only this variable's address is used, as the association key for the proxy.
const char kProxyKey = 0;

// The alert's proxy (made once, kept by the alert), made its delegate unless a proxy is.
std::shared_ptr<AlertDelegateProxy> installedProxy(const rt::Id& alert)
{
    // Looks for a proxy already associated with this alert; a new one is made only if none is
    // found, so each alert keeps one proxy.
    auto proxy = rt::getAssociatedObject(*alert, &kProxyKey).asObjectOf<AlertDelegateProxy>();
    if (!proxy) {
        proxy = std::make_shared<AlertDelegateProxy>();
        // The retaining association makes the alert own its proxy, since the alert holds its
        // delegate without keeping it.
        rt::setAssociatedObject(*alert, &kProxyKey, ns::Value(proxy),
                                rt::AssociationPolicy::RetainNonatomic);
    }
    rt::Id current = rt::msgSend<rt::Id>(alert, rt::Selector("delegate"));
    // Installs the proxy only if the current delegate is not already one. While exchanged,
    // "bd_SetDelegate:" runs the alert's original setter, so this stores the proxy directly
    // instead of re-entering the routing setter.
    if (!current || !rt::isKindOfClass(*current, rt::getClass("QVAlertViewDelegateProxy")))
        rt::msgSend(alert, rt::Selector("bd_SetDelegate:"), proxy);
    return proxy;
}

// Exchanges UIAlertView's own delegate setter with one that routes through the proxy, and puts
// it back at the end.
class ExchangedAlertSetter {
public:
    ExchangedAlertSetter()
    {
        // Becomes the body of "setDelegate:" after the exchange: each assignment gets or installs
        // the proxy, then records the given delegate as its real one.
        auto setter = rt::makeBlock([](const rt::Id& alert, const rt::Id& delegate) {
            auto proxy = installedProxy(alert);
            // Assigning the proxy itself clears the real delegate instead, so the proxy can never
            // forward to itself.
            proxy->realDelegate.store(delegate == proxy ? nullptr : delegate);
        });
        // "v@:@" is the runtime type encoding for a method that returns nothing and takes the
        // receiver, the selector and one object.
        m_class->addMethod(rt::Selector("bd_SetDelegate:"), rt::implementationWithBlock(setter),
                           "v@:@");
        // After the exchange "setDelegate:" runs the block above, and "bd_SetDelegate:" runs the
        // original setter.
        exchange();
    }
    // Exchanging a second time puts the two implementations back, so later tests get the original
    // setter.
    ~ExchangedAlertSetter() { exchange(); }

private:
    void exchange()
    {
        // ownMethod looks only at methods defined on the alert class itself, so the swap cannot
        // touch a method inherited from a superclass.
        rt::exchangeImplementations(*m_class->ownMethod(rt::Selector("setDelegate:")),
                                    *m_class->ownMethod(rt::Selector("bd_SetDelegate:")));
    }
    // Resolved when the object is made, before the constructor body adds the method to this class.
    rt::Class* m_class = rt::getClass("UIAlertView");
};

class Recorder : public AlertViewDelegate {
public:
    void clickedButtonAtIndex(AlertView&, int index) override { add("delegate clicked", index); }
    void willDismissWithButtonIndex(AlertView&, int index) override
    {
        add("delegate will dismiss", index);
    }
    void didDismissWithButtonIndex(AlertView&, int index) override
    {
        add("delegate did dismiss", index);
    }
    // Entries read as the event name followed by the button index, for example "delegate clicked
    // 1".
    void add(const char* what, long index) { log.push_back(ns::format("%s %ld", what, index)); }
    Log log;
};

class DelegateRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    // A manual clock for the length of each test.
    ns::testing::ManualClock clock;
    std::shared_ptr<Window> window;
};

TEST_F(DelegateRoutingTest, an_exchanged_alert_setter_routes_the_delegate_through_its_proxy)
{
    ExchangedAlertSetter exchanged;
    auto recorder = std::make_shared<Recorder>();
    // The initialiser's delegate goes through the (exchanged) setter too.
    auto alert = std::make_shared<AlertView>("Title", "Message", recorder, std::string("Cancel"),
                                             std::vector<std::string>{"OK"});
    rt::Id stored = rt::msgSend<rt::Id>(alert, rt::Selector("delegate"));
    auto proxy = std::dynamic_pointer_cast<AlertDelegateProxy>(stored);
    ASSERT_NE(proxy, nullptr) << "the getter answers the proxy the setter stored";
    rt::Id real = proxy->realDelegate.load();
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(rt::conformsToProtocol(real, rt::getProtocol("UIAlertViewDelegate")));
    // The typed accessor still answers the recorder, not the proxy that the runtime getter
    // returns.
    EXPECT_EQ(alert->delegate(), recorder);

    // Assigning again keeps the same proxy; the newly assigned delegate becomes its real one.
    alert->setDelegate(recorder);
    // Because installedProxy finds the alert's associated proxy, assigning again reuses it instead
    // of making a second one.
    EXPECT_EQ(rt::msgSend<rt::Id>(alert, rt::Selector("delegate")), proxy);

    for (rt::Selector selector : {kClicked, kWillDismiss, kDidDismiss}) {
        std::string name = selector == kClicked       ? "block clicked"
                           : selector == kWillDismiss ? "block will dismiss"
                                                      : "block did dismiss";
        // The block captures the name by value, since the string is remade on each pass of the
        // loop.
        proxy->blocks[selector] = rt::makeBlock(
            [&recorder, name](const rt::Id&, long index) { recorder->add(name.c_str(), index); });
    }
    alert->show();
    ui::testing::waitForIdle();
    // With "Cancel" as button 0, "OK" is button 1, the index logged below.
    ASSERT_TRUE(ui::testing::chooseAlertButton("OK"));
    ui::testing::waitForIdle();
    // For each of the three messages the real delegate comes before the block, in click,
    // will-dismiss, did-dismiss order.
    EXPECT_EQ(recorder->log,
              (Log{"delegate clicked 1", "block clicked 1", "delegate will dismiss 1",
                   "block will dismiss 1", "delegate did dismiss 1", "block did dismiss 1"}));
}

TEST_F(DelegateRoutingTest, the_runtime_initialiser_assigns_its_delegate_through_the_setter)
{
    ExchangedAlertSetter exchanged;
    rt::Class* cls = rt::getClass("UIAlertView");
    auto delegate = std::make_shared<ns::Object>();
    // The runtime initialiser takes the other titles as an ns::Array and the cancel title as an
    // ns::Value.
    rt::Id alert = rt::msgSend<rt::Id>(
        rt::msgSend<rt::Id>(cls->object(), rt::Selector("alloc")),
        rt::Selector("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:"),
        std::string("Title"), std::string("Message"), delegate, ns::Value("Cancel"),
        ns::Array{"OK"});
    auto proxy = std::dynamic_pointer_cast<AlertDelegateProxy>(
        rt::msgSend<rt::Id>(alert, rt::Selector("delegate")));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->realDelegate.load(), delegate);
    // Two buttons: the cancel button plus the single other title.
    EXPECT_EQ(std::dynamic_pointer_cast<AlertView>(alert)->numberOfButtons(), 2);
}

// A delegate that is a runtime object: it answers every should-question no and logs.
class Refuser : public ns::Object {
public:
    std::string className() const override { return "QVRefuser"; }
    Log log;
};

// Registers four single-argument questions that each log their own selector name and answer false,
// plus the web view question, which logs the request's class name and the navigation type.
const bool kRefuserDescribed =
    rt::describe<Refuser>("QVRefuser", [](rt::ClassBuilder<Refuser>& refuser) {
        for (const char* question : {"textFieldShouldClear:", "textViewShouldBeginEditing:",
                                     "actionSheetCancel:", "imagePickerControllerDidCancel:"}) {
            std::string name = question;
            refuser.method(question, [name](Refuser& self, const rt::Id&) {
                self.log.push_back(name);
                return false;
            });
        }
        refuser.method("webView:shouldStartLoadWithRequest:navigationType:",
                       [](Refuser& self, const rt::Id&, const rt::Id& request, long type) {
                           self.log.push_back(
                               ns::format("start %@ %ld", request->className(), type));
                           return false;
                       });
    });

TEST_F(DelegateRoutingTest, the_other_classes_keep_their_delegate_in_the_method_table)
{
    auto refuser = std::make_shared<Refuser>();
    auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    auto text = std::make_shared<TextView>(Rect(0, 0, 100, 100));
    auto web = std::make_shared<WebView>(Rect(0, 0, 100, 100));
    auto picker = std::make_shared<ImagePickerController>();
    auto sheet = std::make_shared<ActionSheet>();
    for (const rt::Id& routed : std::vector<rt::Id>{field, text, web, picker, sheet}) {
        // Assigned by a runtime message, and read back the same way to show the getter answers the
        // same object.
        rt::msgSend(routed, rt::Selector("setDelegate:"), refuser);
        EXPECT_EQ(rt::msgSend<rt::Id>(routed, rt::Selector("delegate")), refuser)
            << routed->className();
    }
    field->setText("typed");
    // The refused question makes clear() fail and leaves the text as it was.
    EXPECT_FALSE(field->clear());
    EXPECT_EQ(field->text(), "typed");
    window->addSubview(text);
    // Refusing to begin editing keeps the text view from becoming first responder.
    EXPECT_FALSE(text->becomeFirstResponder());
    web->loadHTMLString("<p>page</p>", std::nullopt);
    // Drains the main loop so the load asks its delegate question before the log is checked.
    ns::testing::drainMainLoop();
    // addButtonWithTitle returns the new button's index, which becomes the cancel index.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->showInView(*window);
    sheet->cancel();
    picker->userCancelled();
    // The log follows the order of the calls above, one entry per class.
    EXPECT_EQ(
        refuser->log,
        (Log{"textFieldShouldClear:", "textViewShouldBeginEditing:", "start NSMutableURLRequest 5",
             "actionSheetCancel:", "imagePickerControllerDidCancel:"}));
    // The C++ delegate still works beside: it is assigned through the same setter.
    struct FieldDelegate : TextFieldDelegate {
        bool textFieldShouldClear(TextField&) override { return true; }
    };
    auto cpp = std::make_shared<FieldDelegate>();
    // Replacing the runtime delegate with a C++ one uses the same setter, and clear() now succeeds
    // because the new delegate answers yes.
    field->setDelegate(cpp);
    EXPECT_EQ(field->delegate(), cpp);
    EXPECT_TRUE(field->clear());
}

// Target-action by selector: a control sends its action with as many arguments as the
// target's method takes; removal by target and action leaves the others.
class Target : public ns::Object {
public:
    std::string className() const override { return "QVActionTarget"; }
    Log log;
};

// Three actions taking zero, one and two arguments; the control sends each with only as many
// arguments as its method takes.
const bool kTargetDescribed =
    rt::describe<Target>("QVActionTarget", [](rt::ClassBuilder<Target>& target) {
        target.method("tapped", [](Target& self) { self.log.push_back("tapped"); });
        target.method("tappedBy:", [](Target& self, const std::shared_ptr<Control>& sender) {
            self.log.push_back("tappedBy " + sender->className());
        });
        target.method("tappedBy:event:", [](Target& self, const rt::Id&, const rt::Id& event) {
            // The event argument is null when actions are sent from code instead of by a touch.
            self.log.push_back(event ? "with event" : "without event");
        });
    });

TEST_F(DelegateRoutingTest, controls_send_actions_by_selector)
{
    auto control = std::make_shared<Control>(Rect(0, 0, 44, 44));
    auto target = std::make_shared<Target>();
    control->addTarget(target, rt::Selector("tapped"), kControlEventTouchUpInside);
    control->addTarget(target, rt::Selector("tappedBy:"), kControlEventTouchUpInside);
    control->addTarget(target, rt::Selector("tappedBy:event:"), kControlEventTouchUpInside);
    control->sendActionsForControlEvents(kControlEventTouchUpInside);
    // Actions run in the order they were added; the one-argument action receives the control,
    // whose class name is "UIControl".
    EXPECT_EQ(target->log, (Log{"tapped", "tappedBy UIControl", "without event"}));
    // Removal by target and selector takes away only that one action.
    control->removeTarget(target.get(), rt::Selector("tappedBy:"), kControlEventTouchUpInside);
    target->log.clear();
    control->sendActionsForControlEvents(kControlEventTouchUpInside);
    EXPECT_EQ(target->log, (Log{"tapped", "without event"}));
    // An empty selector removes every action this target has for the event.
    control->removeTarget(target.get(), rt::Selector(), kControlEventTouchUpInside);
    target->log.clear();
    control->sendActionsForControlEvents(kControlEventTouchUpInside);
    EXPECT_TRUE(target->log.empty());
}

} // namespace
