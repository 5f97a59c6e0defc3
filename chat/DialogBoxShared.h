#pragma once

// What the feedback chat's screen files and cells share: the numbers of the 320-point layout,
// the tool bar's pictures and texts, and the local time in which messages are stamped.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "uikit/Types.h"

namespace dialogbox {

/// The layout's width.
inline constexpr double kWidth = 320;
/// The status bar and the navigation bar above the content.
inline constexpr double kStatusBarHeight = 20;
inline constexpr double kBarsHeight = 64;
inline constexpr double kToolBarHeight = 44;
/// The tool bar's resting top is this far above the screen's bottom.
inline constexpr double kToolBarRestOffset = kBarsHeight + kToolBarHeight;
/// The text view at rest, in the tool bar.
inline constexpr double kTextViewX = 60;
inline constexpr double kTextViewWidth = 200;
inline constexpr double kTextViewRestHeight = 34;
inline const ui::Rect kTextViewRestFrame(kTextViewX, 5, kTextViewWidth, kTextViewRestHeight);
/// The voice toggle at the tool bar's left edge.
inline constexpr double kVoiceToggleX = 5;
inline constexpr double kVoiceToggleSide = 30;
inline constexpr const char* kVoiceToggleImage = "voice_btn_normal.png";
inline constexpr const char* kVoiceTogglePressedImage = "voice_btn_pressed.png";
/// The talk button's title at rest (not translated).
inline constexpr const char* kTalkTitle = "按住说话";

/// The main screen's height.
double screenHeight();
/// The moment as messages show it: "yyyy-MM-dd HH:mm:ss" in the device's time zone.
std::string localTime(ns::Date date);
/// A message's time read back; none for another text.
std::optional<ns::Date> dateFromLocalTime(std::string_view text);

} // namespace dialogbox
