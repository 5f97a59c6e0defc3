/*
 * Adds block-based buttons and convenience constructors to alert views. Runtime methods registered
 * on UIAlertView unwrap the receiver and forward to the free functions. Button handlers live on
 * the alert's dynamic delegate, keyed by button index. Alerts are built by sending alloc and
 * bu_initWithTitle:message: to a class object. showAlertOfClass builds, fills and shows an alert
 * in one call, with a default "Dismiss" button and the handler as its did-dismiss block.
 * loadUIAlertView adds five presentation block properties and links them to delegate selectors.
 */
#include "BlockUtils/UIKit/UIAlertView+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "BlockUtils/UIKit/ButtonHandlers.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/AlertView.h"

namespace blockutils {

namespace {

constexpr const char* kSourceFile = "BlockUtils/UIKit/UIAlertView+BlockUtils";
const rt::Selector kInit("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:");
const rt::Selector kSetDelegate("setDelegate:");
// Sent as a message so the handler goes through the did-dismiss property's setter.
const rt::Selector kSetDidDismissBlock("bu_setDidDismissBlock:");

// A receiver that is not an AlertView makes the reference dynamic_cast throw std::bad_cast.
ui::AlertView& alertOf(const rt::Id& self)
{
    return dynamic_cast<ui::AlertView&>(*self);
}

BDDynamicDelegate& dynamicDelegateOf(ui::AlertView& alert)
{
    return *bddynamicdelegate::bu_dynamicDelegate(rt::idOf(alert));
}

const rt::Selector kAlloc("alloc");
const rt::Selector kInitWithTitleMessage("bu_initWithTitle:message:");

// The class object used by the free functions, which always build plain UIAlertViews.
rt::Id alertViewClass()
{
    return rt::getClass("UIAlertView")->object();
}

// The platform initialiser with no delegate, then the alert's own dynamic delegate as its
// delegate; nil when the initialiser yields nil.
rt::Id initWithTitle(const rt::Id& self, const std::string& title, const std::string& message)
{
    // Unlike the action sheet's initialiser, this passes no delegate to init and assigns the made
    // alert's dynamic delegate afterwards.
    rt::Id made =
        rt::msgSend<rt::Id>(self, kInit, title, message, rt::Id(), ns::Value(), ns::Array{});
    if (made)
        rt::msgSend(made, kSetDelegate, rt::Id(bddynamicdelegate::bu_dynamicDelegate(made)));
    return made;
}

// A new alert of `alertClass` (the class object that received the message).
std::shared_ptr<ui::AlertView> alertOfClass(const rt::Id& alertClass, const std::string& title,
                                            const std::string& message)
{
    // Both steps go through messaging, so a subclass receiving the class method gets an instance
    // of itself.
    rt::Id made = rt::msgSend<rt::Id>(alertClass, kAlloc);
    made = rt::msgSend<rt::Id>(made, kInitWithTitleMessage, title, message);
    // Null when the initialiser answered something that is not an AlertView.
    return std::dynamic_pointer_cast<ui::AlertView>(made);
}

// Builds, shows and answers an alert of `alertClass`, whose delegate is that class object's own
// dynamic delegate.
std::shared_ptr<ui::AlertView> showAlertOfClass(const rt::Id& alertClass, const std::string& title,
                                                const std::string& message,
                                                const std::optional<std::string>& cancelButtonTitle,
                                                const std::vector<std::string>& otherButtonTitles,
                                                const rt::BlockRef& handler)
{
    // Cancel-title choice: a non-empty title is used as given. With no title and no other titles,
    // for example nullopt and {}, the one button is "Dismiss". With an empty title and {"OK"}, the
    // Value stays empty and there is no cancel button.
    ns::Value cancelTitle;
    if (cancelButtonTitle && !cancelButtonTitle->empty())
        cancelTitle = *cancelButtonTitle;
    else if (otherButtonTitles.empty())
        cancelTitle = localizedButtonTitle("Dismiss");
    rt::Id delegate(bddynamicdelegate::bu_dynamicDelegate(alertClass));
    rt::Id made = rt::msgSend<rt::Id>(alertClass, kAlloc);
    made = rt::msgSend<rt::Id>(made, kInit, title, message, delegate, cancelTitle, ns::Array{});
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(made);
    // A nil or foreign init result returns null without adding buttons or showing anything.
    if (!alert)
        return nullptr;
    // Added after init, so these buttons follow any cancel button in index order.
    for (const auto& other : otherButtonTitles)
        alert->addButtonWithTitle(other);
    // A null handler leaves the did-dismiss block as it was.
    if (handler)
        rt::msgSend(alert, kSetDidDismissBlock, handler);
    // The alert is already on screen when the caller receives it.
    alert->show();
    return alert;
}

const bool kDescribed =
    rt::describe<ui::AlertView>("UIAlertView", [](rt::ClassBuilder<ui::AlertView>& cls) {
        cls.method("bu_initWithTitle:message:", initWithTitle);
        cls.method("bu_addButtonWithTitle:handler:",
                   [](const rt::Id& self, const std::string& title, const rt::BlockRef& handler) {
                       return bu_addButtonWithTitle(alertOf(self), title, handler);
                   });
        cls.method("bu_setCancelButtonWithTitle:handler:",
                   [](const rt::Id& self, const std::string& title, const rt::BlockRef& handler) {
                       return bu_setCancelButtonWithTitle(alertOf(self), title, handler);
                   });
        cls.method("bu_setHandler:forButtonAtIndex:",
                   [](const rt::Id& self, const rt::BlockRef& handler, long index) {
                       bu_setHandler(alertOf(self), handler, index);
                   });
        cls.method("bu_handlerForButtonAtIndex:", [](const rt::Id& self, long index) {
            return bu_handlerForButtonAtIndex(alertOf(self), index);
        });
        cls.method("bu_cancelBlock",
                   [](const rt::Id& self) { return bu_cancelBlock(alertOf(self)); });
        cls.method("bu_setCancelBlock:", [](const rt::Id& self, const rt::BlockRef& block) {
            bu_setCancelBlock(alertOf(self), block);
        });
        cls.classMethod("bu_alertViewWithTitle:", [](const rt::Id& self, const std::string& title) {
            // The title-only class method passes an empty message.
            return rt::Id(alertOfClass(self, title, {}));
        });
        cls.classMethod(
            "bu_alertViewWithTitle:message:",
            [](const rt::Id& self, const std::string& title, const std::string& message) {
                return rt::Id(alertOfClass(self, title, message));
            });
        cls.classMethod(
            "bu_showAlertViewWithTitle:message:cancelButtonTitle:otherButtonTitles:handler:",
            [](const rt::Id& self, const std::string& title, const std::string& message,
               const ns::Value& cancelTitle, const ns::Value& otherTitles,
               const rt::BlockRef& handler) {
                // A cancel title that is not a string counts as absent, and a value that is not an
                // array gives no other buttons; each array element goes through stringValue.
                std::optional<std::string> cancel;
                if (cancelTitle.isString())
                    cancel = cancelTitle.asString();
                std::vector<std::string> others;
                if (otherTitles.isArray())
                    for (const auto& other : otherTitles.asArray())
                        others.push_back(other.stringValue());
                return rt::Id(showAlertOfClass(self, title, message, cancel, others, handler));
            });
    });

} // namespace

std::shared_ptr<ui::AlertView>
bu_showAlertViewWithTitle(const std::string& title, const std::string& message,
                          const std::optional<std::string>& cancelButtonTitle,
                          const std::vector<std::string>& otherButtonTitles,
                          const rt::BlockRef& handler)
{
    return showAlertOfClass(alertViewClass(), title, message, cancelButtonTitle, otherButtonTitles,
                            handler);
}

std::shared_ptr<ui::AlertView> bu_alertViewWithTitle(const std::string& title,
                                                     const std::string& message)
{
    return alertOfClass(alertViewClass(), title, message);
}

long bu_addButtonWithTitle(ui::AlertView& alert, const std::string& title,
                           const rt::BlockRef& handler)
{
    if (title.empty()) {
        // The assertion handler may return; in that case nothing is added and no handler is
        // stored.
        rt::assertionFailure(rt::Selector("bu_addButtonWithTitle:handler:"), rt::idOf(alert),
                             kSourceFile, 178,
                             "A button without a title cannot be added to the alert view.");
        return -1;
    }
    long index = alert.addButtonWithTitle(title);
    bu_setHandler(alert, handler, index);
    return index;
}

long bu_setCancelButtonWithTitle(ui::AlertView& alert, const std::string& title,
                                 const rt::BlockRef& handler)
{
    // Unlike the action sheet, a button is always added, and an empty title becomes the localised
    // "Cancel" on any idiom.
    long index = alert.addButtonWithTitle(title.empty() ? localizedButtonTitle("Cancel") : title);
    // The cancel index is set to whatever index addButtonWithTitle answered, before the handler is
    // stored there.
    alert.setCancelButtonIndex(static_cast<int>(index));
    bu_setHandler(alert, handler, index);
    return index;
}

void bu_setHandler(ui::AlertView& alert, const rt::BlockRef& handler, long index)
{
    setButtonHandler(dynamicDelegateOf(alert), handler, index);
}

rt::BlockRef bu_handlerForButtonAtIndex(ui::AlertView& alert, long index)
{
    return buttonHandler(dynamicDelegateOf(alert), index);
}

rt::BlockRef bu_cancelBlock(ui::AlertView& alert)
{
    return bu_handlerForButtonAtIndex(alert, alert.cancelButtonIndex());
}

void bu_setCancelBlock(ui::AlertView& alert, const rt::BlockRef& block)
{
    // Example: with a cancel index of -1, a non-null block adds a "Cancel" button that carries it.
    // With the same index, a null block goes to bu_setHandler at -1.
    if (block && alert.cancelButtonIndex() == -1)
        bu_setCancelButtonWithTitle(alert, {}, block);
    else
        bu_setHandler(alert, block, alert.cancelButtonIndex());
}

} // namespace blockutils

// From start-up on, the alert's delegate goes through its dynamic delegate, and the block
// properties stand for the protocol's notification methods.
void blockutils::loadUIAlertView(rt::Class& cls)
{
    // Block properties with a custom setter and no stored ivar; they work only after the link
    // below.
    cls.addProperty("bu_willShowBlock", "T@?,C,N,D,Sbu_setWillShowBlock:");
    cls.addProperty("bu_didShowBlock", "T@?,C,N,D,Sbu_setDidShowBlock:");
    cls.addProperty("bu_willDismissBlock", "T@?,C,N,D,Sbu_setWillDismissBlock:");
    cls.addProperty("bu_didDismissBlock", "T@?,C,N,D,Sbu_setDidDismissBlock:");
    cls.addProperty("bu_shouldEnableFirstOtherButtonBlock",
                    "T@?,C,N,D,Sbu_SetShouldEnableFirstOtherButtonBlock:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    // Each key is a property name declared above and each value the protocol selector it answers.
    bdblockdelegate::bu_linkDelegateMethods(
        cls, ns::Dictionary{
                 {"bu_willShowBlock", "willPresentAlertView:"},
                 {"bu_didShowBlock", "didPresentAlertView:"},
                 {"bu_willDismissBlock", "alertView:willDismissWithButtonIndex:"},
                 {"bu_didDismissBlock", "alertView:didDismissWithButtonIndex:"},
                 {"bu_shouldEnableFirstOtherButtonBlock", "alertViewShouldEnableFirstOtherButton:"},
             });
}
