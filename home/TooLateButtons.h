#pragma once

// The big answer buttons of the late-period prompt and cover: a 280 × 44 plate of one colour
// (a darker one while pressed), corners of radius 6, a white 25-point title with a coloured
// shadow. Main thread only.

#include <memory>
#include <string_view>

#include "uikit/Types.h"

namespace ui {
class Button;
} // namespace ui

namespace toolate {

/// The two looks: orange for "it came", green for "not yet".
enum class ButtonLook { Came, NotYet };

/// A button of the look with the title (localized here) at the frame.
std::shared_ptr<ui::Button> answerButton(const ui::Rect& frame, ButtonLook look,
                                         std::string_view title);

} // namespace toolate
