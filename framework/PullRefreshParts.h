#pragma once

// What the pull-to-refresh header and footer share: their states, thresholds and timings, the
// two-step translation of their texts, and the parts of their look (labels, the arrow layer,
// colours). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/Types.h"

namespace ui {
class Label;
class Layer;
class ScrollView;
} // namespace ui

/// The state of a pull view. Any value may be set; only these three change what is shown.
enum class PullState : int32_t { Pulling = 0, Normal = 1, Loading = 2 };

namespace pullrefresh {

/// A pull of more than this arms a trigger (the arrow turns, the text changes).
inline constexpr double kArmDistance = 65;
/// A release at this distance or more fires the trigger.
inline constexpr double kTriggerDistance = 65;
/// The inset kept open while loading.
inline constexpr double kLoadingInset = 60;
/// How far the list scrolls to show a view whose loading started with the list at rest.
inline constexpr double kRevealOffset = 65;
inline constexpr double kArrowTurnDuration = 0.18;
inline constexpr double kOpenInsetDuration = 0.2;
inline constexpr double kCloseInsetDuration = 0.3;

/// The string table every shown text is looked up in after localize.
inline constexpr const char* kStringTable = "PullRefreshTableViewLan";

/// The text as shown: localize, then the string table, which leaves a key it lacks unchanged.
std::string pullText(std::string_view text);

/// A clear, centred label of the frame with a (0, 1) shadow, following the view's width.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font);
/// A plain layer of the frame that fits its image keeping the aspect, at the screen's scale.
std::shared_ptr<ui::Layer> makeArrowLayer(const ui::Rect& frame);
/// The default background, text colour and arrow where none is given.
ui::Color backgroundColorOrDefault(const std::optional<ui::Color>& color);
ui::Color textColorOrDefault(const std::optional<ui::Color>& color);
ui::ImageRef arrowImageOrDefault(const ui::ImageRef& image);
/// The text colour, and a shadow in it at alpha 0.1.
void applyTextColor(ui::Label& label, const ui::Color& color);
/// Brings a list that rests outside its range (its insets just shrank) back into it, as the
/// platform's scroll views do by themselves only at the end of a drag; a list under the finger
/// stays.
void settleOffset(ui::ScrollView& scrollView);
/// Sets the arrow's turn (half a turn, or upright), animated over kArrowTurnDuration or at once.
void turnArrow(ui::Layer& arrow, bool halfTurn, bool animated);

} // namespace pullrefresh
