#pragma once

// The snapshot animations the two pop-up panels share (ZolPopUpSubViewController and
// RZPopUpSubViewController): a picture of the panel stands in for it while it grows in and
// while it shrinks away. Each step goes on only while `current` answers true, so that a later
// opening or closing of the same pop-up stops an earlier one. Main thread only.

#include <functional>
#include <memory>

#include "uikit/View.h"

namespace ui {
class ImageView;
} // namespace ui

namespace popup {

/// The size of the box the snapshot grows out of and shrinks into.
inline constexpr ui::Size kBoxSize{20, 30};
/// How much larger than the panel the snapshot is at the height of its swell.
inline constexpr ui::Size kSwellGrowth{20, 30};

/// A new image view showing a picture of the view (none for an empty view), framed at `frame`.
std::shared_ptr<ui::ImageView> makeSnapshot(ui::View& view, const ui::Rect& frame);

/// The opening's end: in `duration`, ease-in-out, the snapshot takes the content's frame; then
/// it leaves the host and the content takes its place.
void settleAndReveal(const ui::ViewRef& host, const ui::ViewRef& content,
                     const std::shared_ptr<ui::ImageView>& snapshot, double duration,
                     std::function<bool()> current);

/// The closing: the snapshot takes the content's frame and place in the host; in
/// `swellDuration`, ease-out, it swells to the content's size grown by kSwellGrowth around
/// `middle`; in `shrinkDuration`, ease-in-out, it shrinks into the box around `middle`; then
/// `finished` runs.
void close(const ui::ViewRef& host, const ui::ViewRef& content,
           const std::shared_ptr<ui::ImageView>& snapshot, ui::Point middle, double swellDuration,
           double shrinkDuration, std::function<bool()> current, std::function<void()> finished);

} // namespace popup
