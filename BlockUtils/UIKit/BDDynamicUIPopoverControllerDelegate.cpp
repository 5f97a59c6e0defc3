/*
 * Wires a popover controller's should-dismiss and did-dismiss callbacks to a dynamic delegate. The
 * question returns blockutils::forwardShould's answer, and the notification goes through
 * blockutils::forwardNotification.
 */
#include "BlockUtils/UIKit/BDDynamicUIPopoverControllerDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

const rt::Selector kPopoverControllerShouldDismissPopover("popoverControllerShouldDismissPopover:");
const rt::Selector kPopoverControllerDidDismissPopover("popoverControllerDidDismissPopover:");

// Registration runs during static initialization; the bool only holds rt::describe's result.
const bool kDescribed = rt::describe<BDDynamicUIPopoverControllerDelegate>(
    "BDDynamicUIPopoverControllerDelegate",
    [](rt::ClassBuilder<BDDynamicUIPopoverControllerDelegate>& cls) {
        cls.method<&BDDynamicUIPopoverControllerDelegate::popoverControllerShouldDismissPopover>(
            kPopoverControllerShouldDismissPopover.name());
        cls.method<&BDDynamicUIPopoverControllerDelegate::popoverControllerDidDismissPopover>(
            kPopoverControllerDidDismissPopover.name());
        cls.conformsTo("UIPopoverControllerDelegate");
    });

} // namespace

bool BDDynamicUIPopoverControllerDelegate::popoverControllerShouldDismissPopover(
    const rt::Id& popover)
{
    // The answer is returned exactly as forwardShould gives it, with no default of its own.
    return blockutils::forwardShould(*this, kPopoverControllerShouldDismissPopover, popover);
}

void BDDynamicUIPopoverControllerDelegate::popoverControllerDidDismissPopover(const rt::Id& popover)
{
    blockutils::forwardNotification(*this, kPopoverControllerDidDismissPopover, popover);
}
