#pragma once

// The look of the home screen's update buttons in the skin in force, shared by the home screen
// and its hint overlay: the skin's button picture, size, top and title colour, centred on the
// 320-point screen, the title inset by the skin's offset. Main thread only.

namespace ui {
class Button;
} // namespace ui

enum class UpdateButtonKind { Start, End };

/// Gives the button the skin's look for a start-date or an end-date (or adjust) update; without a
/// skin in force the button is left as it is.
void applyUpdateButtonLook(ui::Button& button, UpdateButtonKind kind);
