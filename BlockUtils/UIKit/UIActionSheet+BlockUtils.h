#pragma once

// Block handlers for action sheets. From start-up on (a load entry of UIActionSheet) the sheet's
// "delegate" goes through its dynamic delegate (BDDynamicUIActionSheetDelegate): an assigned
// delegate becomes its real delegate and still hears every message first. On top of that: a
// handler block per button index, run on a later turn of the main queue and once a
// presentation; a cancel handler (the handler at the cancel index); block properties for the
// presentation callbacks ("bu_willShowBlock", "bu_didShowBlock", "bu_willDismissBlock",
// "bu_didDismissBlock"). Main thread only.
//
// The functions are also methods of UIActionSheet for the class runtime ("bu_initWithTitle:",
// "bu_addButtonWithTitle:handler:", "bu_setDestructiveButtonWithTitle:handler:",
// "bu_setCancelButtonWithTitle:handler:", "bu_setHandler:forButtonAtIndex:",
// "bu_handlerForButtonAtIndex:", "bu_cancelBlock", "bu_setCancelBlock:"; the class method
// "bu_actionSheetWithTitle:").

#include <memory>
#include <string>

#include "runtime/Block.h"

namespace ui {
class ActionSheet;
} // namespace ui

namespace blockutils {

/// A new sheet without buttons whose delegate is its own dynamic delegate.
std::shared_ptr<ui::ActionSheet> bu_actionSheetWithTitle(const std::string& title);
/// Adds a button with `handler` (may be null); answers its index. An empty title is a caller's
/// error, reported to the assertion handler before anything is added (-1 when it returns).
long bu_addButtonWithTitle(ui::ActionSheet& sheet, const std::string& title,
                           const rt::BlockRef& handler);
/// Adds a button and makes it the destructive one.
long bu_setDestructiveButtonWithTitle(ui::ActionSheet& sheet, const std::string& title,
                                      const rt::BlockRef& handler);
/// Adds the cancel button. An empty title is the localised "Cancel" on a phone; on another idiom
/// it adds nothing and the handler goes to the current cancel index, which is answered.
long bu_setCancelButtonWithTitle(ui::ActionSheet& sheet, const std::string& title,
                                 const rt::BlockRef& handler);
/// Stores `handler` under `index` (null removes it), making the dynamic delegate the sheet's.
void bu_setHandler(ui::ActionSheet& sheet, const rt::BlockRef& handler, long index);
rt::BlockRef bu_handlerForButtonAtIndex(ui::ActionSheet& sheet, long index);
/// The handler at the current cancel index.
rt::BlockRef bu_cancelBlock(ui::ActionSheet& sheet);
/// Stores the block (null: removes it) at the current cancel index, whatever it is.
void bu_setCancelBlock(ui::ActionSheet& sheet, const rt::BlockRef& block);

} // namespace blockutils
