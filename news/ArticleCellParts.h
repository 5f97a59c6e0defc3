#pragma once

// What the two article row views (NewsListCell, KeyWordsNewsCell) share: their single-line
// labels, their thumbnail view and the text of an article's release date. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "uikit/Types.h"

namespace ui {
class ImageView;
class Label;
} // namespace ui

namespace articlecell {

/// The font of every text of the rows.
inline constexpr const char* kFontName = "Helvetica";
/// The pattern of the release date, passed through the string tables.
inline constexpr const char* kReleaseDateFormat = "yyyy年MM月dd日";

/// A single-line label with a clear background in "Helvetica" of the size.
std::shared_ptr<ui::Label> label(const ui::Rect& frame, double fontSize);
/// The thumbnail view: aspect fit, clipped to its bounds, corners of radius 4.
std::shared_ptr<ui::ImageView> thumbnailView(const ui::Rect& frame);
/// The date in the localized pattern, in the device's time zone; "" without a date.
std::string releaseDateText(const std::optional<ns::Date>& date);

} // namespace articlecell
