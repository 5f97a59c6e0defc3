#pragma once

// An enlarged (or reduced) touch area for any button: insets stored with the button move each
// edge of its hit-test rectangle inward (negative insets move it outward, so -10 all round adds
// 10 points on every side). A button without insets, or a disabled or hidden one, is tested as
// every button is. Main thread only.

#include "uikit/Types.h"

namespace ui {
class Button;
} // namespace ui

namespace extensions {

/// Stores the insets with the button (for as long as the button lives).
void setHitTestEdgeInsets(ui::Button& button, const ui::EdgeInsets& insets);
/// The stored insets; zero insets when none are stored.
ui::EdgeInsets hitTestEdgeInsets(const ui::Button& button);

} // namespace extensions
