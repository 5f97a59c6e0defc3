#pragma once

// A label sized to its text in one call. Main thread only.

#include <memory>
#include <string_view>

#include "uikit/Types.h"

namespace ui {
class Label;
} // namespace ui

namespace zol {

/// A label at the origin, the size of the text on one line in the font, with black text on a
/// clear background.
std::shared_ptr<ui::Label> initWithText(std::string_view text, const ui::Font& font,
                                        ui::Point origin);

} // namespace zol
