#pragma once

// The dynamic delegate of a popover controller (protocol "UIPopoverControllerDelegate"). Its
// methods are methods of its runtime class, so the platform always calls them; each passes the
// message to the real delegate first (when it responds) and then runs the block registered for its
// selector. Should-dismiss answers YES, else the real delegate's answer, AND the block's result.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Value.h"

class BDDynamicUIPopoverControllerDelegate : public BDDynamicDelegate {
public:
    bool popoverControllerShouldDismissPopover(const rt::Id& popover);
    void popoverControllerDidDismissPopover(const rt::Id& popover);

    std::string className() const override { return "BDDynamicUIPopoverControllerDelegate"; }
};
