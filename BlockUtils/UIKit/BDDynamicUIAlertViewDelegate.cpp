/*
 * Wires an alert view's callbacks to a dynamic delegate. Each registered method forwards to the
 * real delegate when it responds, then runs the block registered under its selector. Clicks and
 * cancels then run the button handler for an index through blockutils::runButtonHandler in the
 * same call, with no once-only guard, so every click reaches its handler. The enable question
 * combines the real delegate's answer with the block's.
 */
#include "BlockUtils/UIKit/BDDynamicUIAlertViewDelegate.h"

#include "BlockUtils/UIKit/ButtonHandlers.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/AlertView.h"

namespace {

const rt::Selector kShouldEnable("alertViewShouldEnableFirstOtherButton:");
const rt::Selector kCancel("alertViewCancel:");
const rt::Selector kWillPresent("willPresentAlertView:");
const rt::Selector kDidPresent("didPresentAlertView:");
const rt::Selector kWillDismiss("alertView:willDismissWithButtonIndex:");
const rt::Selector kDidDismiss("alertView:didDismissWithButtonIndex:");
const rt::Selector kClicked("alertView:clickedButtonAtIndex:");

// rt::describe runs during static initialization and the bool only holds its result. Each selector
// passed here must be the constant that its method forwards under.
const bool kDescribed = rt::describe<BDDynamicUIAlertViewDelegate>(
    "BDDynamicUIAlertViewDelegate", [](rt::ClassBuilder<BDDynamicUIAlertViewDelegate>& cls) {
        using D = BDDynamicUIAlertViewDelegate;
        cls.method<&D::alertViewShouldEnableFirstOtherButton>(kShouldEnable.name());
        cls.method<&D::alertViewCancel>(kCancel.name());
        cls.method<&D::willPresentAlertView>(kWillPresent.name());
        cls.method<&D::didPresentAlertView>(kDidPresent.name());
        cls.method<&D::willDismissWithButtonIndex>(kWillDismiss.name());
        cls.method<&D::didDismissWithButtonIndex>(kDidDismiss.name());
        cls.method<&D::clickedButtonAtIndex>(kClicked.name());
        cls.conformsTo("UIAlertViewDelegate");
    });

} // namespace

bool BDDynamicUIAlertViewDelegate::alertViewShouldEnableFirstOtherButton(const rt::Id& alertView)
{
    // askIfResponds yields no value when the real delegate lacks the method, and value_or turns
    // that into YES.
    bool answer = rt::askIfResponds<bool>(realDelegate(), kShouldEnable, alertView).value_or(true);
    if (auto block = blockImplementationForMethod(kShouldEnable))
        answer = rt::callBlock<bool>(block, alertView) && answer;
    return answer;
}

void BDDynamicUIAlertViewDelegate::alertViewCancel(const rt::Id& alertView)
{
    rt::sendIfResponds(realDelegate(), kCancel, alertView);
    // The cancel index is read from the alert at cancel time. An alert that is not a
    // ui::AlertPanel runs nothing, and no block under kCancel runs.
    if (auto* alert = dynamic_cast<ui::AlertPanel*>(alertView.get()))
        blockutils::runButtonHandler(*this, alert->cancelButtonIndex());
}

void BDDynamicUIAlertViewDelegate::willPresentAlertView(const rt::Id& alertView)
{
    rt::sendIfResponds(realDelegate(), kWillPresent, alertView);
    if (auto block = blockImplementationForMethod(kWillPresent))
        rt::callBlock(block, alertView);
}

void BDDynamicUIAlertViewDelegate::didPresentAlertView(const rt::Id& alertView)
{
    rt::sendIfResponds(realDelegate(), kDidPresent, alertView);
    if (auto block = blockImplementationForMethod(kDidPresent))
        rt::callBlock(block, alertView);
}

void BDDynamicUIAlertViewDelegate::willDismissWithButtonIndex(const rt::Id& alertView,
                                                              long buttonIndex)
{
    rt::sendIfResponds(realDelegate(), kWillDismiss, alertView, buttonIndex);
    if (auto block = blockImplementationForMethod(kWillDismiss))
        rt::callBlock(block, alertView, buttonIndex);
}

void BDDynamicUIAlertViewDelegate::didDismissWithButtonIndex(const rt::Id& alertView,
                                                             long buttonIndex)
{
    rt::sendIfResponds(realDelegate(), kDidDismiss, alertView, buttonIndex);
    if (auto block = blockImplementationForMethod(kDidDismiss))
        rt::callBlock(block, alertView, buttonIndex);
}

void BDDynamicUIAlertViewDelegate::clickedButtonAtIndex(const rt::Id& alertView, long buttonIndex)
{
    rt::sendIfResponds(realDelegate(), kClicked, alertView, buttonIndex);
    if (auto block = blockImplementationForMethod(kClicked))
        rt::callBlock(block, alertView, buttonIndex);
    // Runs on every click, after the selector's block and within the same call.
    blockutils::runButtonHandler(*this, buttonIndex);
}
