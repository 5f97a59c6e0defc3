#pragma once

// Block properties for a popover controller's delegate callbacks. From start-up on (a load entry of
// UIPopoverController) its "delegate" goes through the dynamic delegate
// (BDDynamicUIPopoverControllerDelegate): an assigned delegate becomes its real delegate and keeps
// hearing every message first. The block properties stand for single protocol methods (their
// accessors are methods of the class):
//   "bu_didDismissBlock" (bu_setDidDismissBlock:) -> popoverControllerDidDismissPopover:
//   "bu_shouldDismissBlock" (bu_setShouldDismissBlock:) -> popoverControllerShouldDismissPopover:
