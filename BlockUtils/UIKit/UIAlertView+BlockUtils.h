#pragma once

// Block handlers for alert views. From start-up on (a load entry of UIAlertView) the alert's
// "delegate" goes through its dynamic delegate (BDDynamicUIAlertViewDelegate): an assigned
// delegate becomes its real delegate and still hears every message first. On top of that: a
// handler block per button index, a cancel handler (the handler at the cancel index), block
// properties for the presentation callbacks ("bu_willShowBlock", "bu_didShowBlock",
// "bu_willDismissBlock", "bu_didDismissBlock", "bu_shouldEnableFirstOtherButtonBlock" with the
// setter "bu_SetShouldEnableFirstOtherButtonBlock:"), and convenience constructors. Main thread
// only.
//
// The functions are also methods of UIAlertView for the class runtime ("bu_initWithTitle:message:",
// "bu_addButtonWithTitle:handler:", "bu_setCancelButtonWithTitle:handler:",
// "bu_setHandler:forButtonAtIndex:", "bu_handlerForButtonAtIndex:", "bu_cancelBlock",
// "bu_setCancelBlock:"; class methods "bu_alertViewWithTitle:", "bu_alertViewWithTitle:message:",
// "bu_showAlertViewWithTitle:message:cancelButtonTitle:otherButtonTitles:handler:").

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Block.h"

namespace ui {
class AlertView;
} // namespace ui

namespace blockutils {

/// Shows and returns a new alert. Without a cancel title and other titles its one button is the
/// localised "Dismiss". `handler` (alert, button index) runs as the alert's did-dismiss block.
std::shared_ptr<ui::AlertView>
bu_showAlertViewWithTitle(const std::string& title, const std::string& message,
                          const std::optional<std::string>& cancelButtonTitle,
                          const std::vector<std::string>& otherButtonTitles,
                          const rt::BlockRef& handler);
/// A new alert without buttons whose delegate is its own dynamic delegate from the start.
std::shared_ptr<ui::AlertView> bu_alertViewWithTitle(const std::string& title,
                                                     const std::string& message = {});
/// Adds a button with `handler` (may be null); answers its index. An empty title is a caller's
/// error, reported to the assertion handler before anything is added (-1 when it returns).
long bu_addButtonWithTitle(ui::AlertView& alert, const std::string& title,
                           const rt::BlockRef& handler);
/// Adds the cancel button (an empty title: the localised "Cancel") with `handler`.
long bu_setCancelButtonWithTitle(ui::AlertView& alert, const std::string& title,
                                 const rt::BlockRef& handler);
/// Stores `handler` under `index`; null removes it.
void bu_setHandler(ui::AlertView& alert, const rt::BlockRef& handler, long index);
rt::BlockRef bu_handlerForButtonAtIndex(ui::AlertView& alert, long index);
/// The handler at the current cancel index.
rt::BlockRef bu_cancelBlock(ui::AlertView& alert);
/// Without a cancel button a non-null block adds a "Cancel" button carrying it; otherwise it is
/// stored (null: removed) at the cancel index.
void bu_setCancelBlock(ui::AlertView& alert, const rt::BlockRef& block);

} // namespace blockutils
