/*
 * Adds the popover controller's two block properties at load time and links each to the delegate
 * selector it stands for.
 */
#include "BlockUtils/UIKit/UIPopoverController+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadUIPopoverController(rt::Class& cls)
{
    ns::Dictionary links;
    // The S attribute names the setter bu_setDidDismissBlock: in place of the default
    // setBu_didDismissBlock:.
    cls.addProperty("bu_didDismissBlock", "T@?,C,N,D,Sbu_setDidDismissBlock:");
    links.set("bu_didDismissBlock", "popoverControllerDidDismissPopover:");
    cls.addProperty("bu_shouldDismissBlock", "T@?,C,N,D,Sbu_setShouldDismissBlock:");
    links.set("bu_shouldDismissBlock", "popoverControllerShouldDismissPopover:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
