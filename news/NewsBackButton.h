#pragma once

// The back button of the news pages pushed by the module's root (the article page, a keyword's
// list): 44 × 44 points, showing the opener's back button's normal image with its pressed
// background, or the module's own "news_back_new" when the opener gave none. Main thread only.

#include <memory>

namespace ui {
class Button;
}

namespace newsbackbutton {

inline constexpr double kSize = 44;
inline constexpr const char* kOwnImage = "news_back_new";

/// A new button in the look of `opener` (none: the module's own look), without an action.
std::shared_ptr<ui::Button> make(const std::shared_ptr<ui::Button>& opener);

} // namespace newsbackbutton
