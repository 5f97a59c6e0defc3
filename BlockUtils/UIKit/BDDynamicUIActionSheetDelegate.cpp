/*
 * Wires an action sheet's callbacks to a dynamic delegate. Each registered method first forwards
 * to the real delegate, then runs either blocks or button handlers. A click looks up the handler
 * for its index and posts it to the main queue, guarded by m_didHandleButtonClick so that one
 * presentation runs at most one click handler. Did-dismiss clears the guard, and cancel runs the
 * cancel-index handler at once without touching it.
 */
#include "BlockUtils/UIKit/BDDynamicUIActionSheetDelegate.h"

#include "BlockUtils/UIKit/ButtonHandlers.h"
#include "dispatch/Queue.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/ActionSheet.h"

namespace {

// Each constant is used both for registration below and for looking up the real delegate's method
// and the block, so the three stay in step.
const rt::Selector kClicked("actionSheet:clickedButtonAtIndex:");
const rt::Selector kWillPresent("willPresentActionSheet:");
const rt::Selector kDidPresent("didPresentActionSheet:");
const rt::Selector kWillDismiss("actionSheet:willDismissWithButtonIndex:");
const rt::Selector kDidDismiss("actionSheet:didDismissWithButtonIndex:");
const rt::Selector kCancel("actionSheetCancel:");

const bool kDescribed = rt::describe<BDDynamicUIActionSheetDelegate>(
    "BDDynamicUIActionSheetDelegate", [](rt::ClassBuilder<BDDynamicUIActionSheetDelegate>& cls) {
        using D = BDDynamicUIActionSheetDelegate;
        cls.method<&D::clickedButtonAtIndex>(kClicked.name());
        cls.method<&D::willPresentActionSheet>(kWillPresent.name());
        cls.method<&D::didPresentActionSheet>(kDidPresent.name());
        cls.method<&D::willDismissWithButtonIndex>(kWillDismiss.name());
        cls.method<&D::didDismissWithButtonIndex>(kDidDismiss.name());
        cls.method<&D::actionSheetCancel>(kCancel.name());
        // The flag's getter and setter are registered too, so it can be read and reset through
        // runtime messaging.
        cls.method<&D::didHandleButtonClick>("didHandleButtonClick");
        cls.method<&D::setDidHandleButtonClick>("setDidHandleButtonClick:");
        cls.conformsTo("UIActionSheetDelegate");
    });

} // namespace

void BDDynamicUIActionSheetDelegate::clickedButtonAtIndex(const rt::Id& actionSheet,
                                                          long buttonIndex)
{
    rt::sendIfResponds(realDelegate(), kClicked, actionSheet, buttonIndex);
    auto handler = blockutils::buttonHandler(*this, buttonIndex);
    // A missing handler leaves the flag clear, so a later click that has a handler still runs. A
    // second click before did-dismiss is dropped. No block under kClicked is consulted.
    if (!handler || m_didHandleButtonClick)
        return;
    // Set before posting, so a click that arrives before the posted handler runs is already
    // refused.
    m_didHandleButtonClick = true;
    dispatch::async(dispatch::mainQueue(), [handler] { rt::callBlock(handler); });
}

void BDDynamicUIActionSheetDelegate::willPresentActionSheet(const rt::Id& actionSheet)
{
    rt::sendIfResponds(realDelegate(), kWillPresent, actionSheet);
    if (auto block = blockImplementationForMethod(kWillPresent))
        rt::callBlock(block, actionSheet);
}

void BDDynamicUIActionSheetDelegate::didPresentActionSheet(const rt::Id& actionSheet)
{
    rt::sendIfResponds(realDelegate(), kDidPresent, actionSheet);
    if (auto block = blockImplementationForMethod(kDidPresent))
        rt::callBlock(block, actionSheet);
}

void BDDynamicUIActionSheetDelegate::willDismissWithButtonIndex(const rt::Id& actionSheet,
                                                                long buttonIndex)
{
    rt::sendIfResponds(realDelegate(), kWillDismiss, actionSheet, buttonIndex);
    if (auto block = blockImplementationForMethod(kWillDismiss))
        rt::callBlock(block, actionSheet, buttonIndex);
}

void BDDynamicUIActionSheetDelegate::didDismissWithButtonIndex(const rt::Id& actionSheet,
                                                               long buttonIndex)
{
    rt::sendIfResponds(realDelegate(), kDidDismiss, actionSheet, buttonIndex);
    if (auto block = blockImplementationForMethod(kDidDismiss))
        rt::callBlock(block, actionSheet, buttonIndex);
    // Cleared after the block, so a did-dismiss block still reads YES for a handled click.
    m_didHandleButtonClick = false;
}

void BDDynamicUIActionSheetDelegate::actionSheetCancel(const rt::Id& actionSheet)
{
    rt::sendIfResponds(realDelegate(), kCancel, actionSheet);
    // A sheet that is not a ui::AlertPanel runs no handler, and no block under kCancel runs.
    if (auto* sheet = dynamic_cast<ui::AlertPanel*>(actionSheet.get()))
        blockutils::runButtonHandler(*this, sheet->cancelButtonIndex());
}
