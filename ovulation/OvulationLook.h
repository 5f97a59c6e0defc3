#pragma once

// What the ovulation screens share of their look beyond MoreFunctionsTool's builders: the
// navigation title in the skin's colour, the screens' background colour, and the image bar
// buttons of the record, reminder and brand screens. Main thread only.

#include <memory>
#include <string_view>

#include "uikit/Types.h"

namespace ui {
class Button;
class Label;
class NavigationItem;
class ScrollView;
class ViewController;
} // namespace ui

namespace ovulation {

/// (249, 247, 248): the background of the hub, the record screens and the reminder screen.
ui::Color screenBackgroundColor();
/// The selected skin's navigation text colour (black when it has none).
ui::Color naviTextColor();
/// A label (0, 0, 120, 44) in the system font of size 18, centred, in the colour, with the
/// text translated: the screens' navigation title view.
std::shared_ptr<ui::Label> titleLabel(std::string_view text, const ui::Color& colour);
/// A 40 × 40 button showing the skin image (both states, no title), tagged.
std::shared_ptr<ui::Button> skinBarButton(std::string_view imageName, int tag);
/// The back button of the hub and the chart: the size of the skin's "bar_button_background",
/// showing the skin's "home_screen_back", with that background only while pressed.
std::shared_ptr<ui::Button> backBarButton();
/// Puts the two buttons in the bar (with the app's spacers) and hides the back button.
void setBarButtons(ui::NavigationItem& item, const std::shared_ptr<ui::Button>& left,
                   const std::shared_ptr<ui::Button>& right);

/// Keeps the scroll view of a screen whose view lies under the top bars clear of them, as the
/// platform does for a screen's scroll view: its top inset becomes the screen's top layout
/// guide, and a scroll view at rest shows its content from the top.
void insetBelowTopBars(const ui::ViewController& screen, ui::ScrollView& scroller);

} // namespace ovulation
