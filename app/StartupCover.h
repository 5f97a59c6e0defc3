#pragma once

// The start-up cover the application delegate can lay over its window while the first data
// loads: the launch image with the product's name and motto (and, in Chinese, its web address)
// in the launch image's orange, and its animated opening, in which the launch image's halves
// part and a snapshot of the app behind grows to full size. The delegate keeps the cover
// (ZolAppDelegate::fakeSplash) and takes it off when the opening ends. Main thread only.

#include <functional>
#include <memory>

#include "uikit/Types.h"

namespace ui {
class ImageView;
class View;
} // namespace ui

class StartupCover {
public:
    StartupCover() = delete;

    /// The launch images: "Default" on a screen whose view height is below 481 points, else the
    /// big-screen one.
    static constexpr const char* kLaunchImage = "Default";
    static constexpr const char* kBigLaunchImage = "Default_iphone";
    static constexpr int32_t kBigViewHeight = 481;

    /// The labels' places: x, the first label's top (small and big screens, and in Chinese),
    /// the gaps below it, and the centre line.
    static constexpr int32_t kLabelX = 20;
    static constexpr int32_t kNameTop = 259;
    static constexpr int32_t kNameTopBig = 280;
    static constexpr int32_t kChineseNameTop = 225;
    static constexpr int32_t kChineseNameTopBig = 272;
    static constexpr int32_t kMottoGap = 16;
    static constexpr int32_t kAddressGap = 10;
    static constexpr int32_t kChineseMottoGap = 20;
    static constexpr double kCentreX = 160;

    static constexpr const char* kProductName = "Pelloquin";
    static constexpr const char* kMotto = "准确、简单的月经期日历";
    static constexpr const char* kWebAddress = "www.pelloquin.com";

    /// The opening: the halves part in 0.7 s; the snapshot, inset by a tenth of the screen on
    /// each side at alpha 0.4, grows for 0.3 s after 0.5 s.
    static constexpr double kPartDuration = 0.7;
    static constexpr double kGrowDelay = 0.5;
    static constexpr double kGrowDuration = 0.3;
    static constexpr double kSnapshotInset = 0.1;
    static constexpr double kSnapshotAlpha = 0.4;

    /// A new cover at the window's top left, taking touches.
    static std::shared_ptr<ui::ImageView> make();
    /// Lays the opening over the cover: a black view holding a snapshot of `behind` (the
    /// window's root view; none leaves the snapshot empty) and the two halves of the launch
    /// image; when both animations have ended the four views go and `done` runs.
    static void open(ui::ImageView& cover, const std::shared_ptr<ui::View>& behind,
                     std::function<void()> done);
};
