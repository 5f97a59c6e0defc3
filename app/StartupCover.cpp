/*
 * Builds the start-up cover and plays its opening. make picks the launch image by view height and
 * lays the name and motto on it in orange; for a zh-Hans or zh-Hant preference it enlarges and
 * raises the name, adds the web address under it, and makes the motto grey and smaller below the
 * address. open stacks a black stage, a dimmed inset snapshot of the view behind and the launch
 * image's two halves on the cover. The halves slide apart while the snapshot grows, and the second
 * animation's completion removes the four views and calls done.
 */
#include "app/StartupCover.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIView+RZ.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

const ui::Color kOrange = ui::Color::rgb(243 / 255.0, 99 / 255.0, 0);
const ui::Color kGrey = ui::Color::white(115 / 255.0);

constexpr double kNameFontSize = 24;
constexpr double kMottoFontSize = 20;
constexpr double kChineseNameFontSize = 32;
constexpr double kAddressFontSize = 15;
constexpr double kChineseMottoFontSize = 14;

// Sizes the label to its text again in the font and centres it on the cover's centre line.
void fit(ui::Label& label, double fontSize)
{
    label.setFont(ui::Font::systemFont(fontSize));
    // Centring follows the resize, so the label's new width is what gets centred on kCentreX.
    Utility::makeLabelAdaptiveSize(&label);
    rz::setCenterX(label, StartupCover::kCentreX);
}

// The x given to simpleLabel is only a start: fit moves the label onto the centre line.
std::shared_ptr<ui::Label> label(std::string_view text, int32_t top, double fontSize,
                                 const ui::Color& color)
{
    auto made = Utility::simpleLabel(zol::localize(text), StartupCover::kLabelX, top,
                                     ui::Font::systemFont(fontSize));
    made->setTextColor(color);
    fit(*made, fontSize);
    return made;
}

} // namespace

std::shared_ptr<ui::ImageView> StartupCover::make()
{
    // A view height of 480 or less takes kLaunchImage; 481 and more take the big one.
    const char* imageName = Utility::viewHeight() < kBigViewHeight ? kLaunchImage : kBigLaunchImage;
    auto cover = std::make_shared<ui::ImageView>(ui::Image::named(imageName));
    cover->setUserInteractionEnabled(true);
    rz::setTop(*cover, 0);

    const bool big = Utility::bigScreen();
    auto name = label(kProductName, big ? kNameTopBig : kNameTop, kNameFontSize, kOrange);
    // The motto's top is the name's bottom cut to an integer plus kMottoGap: a name ending at
    // 288.5 puts the motto at 288 + 16 = 304.
    auto motto =
        label(kMotto, static_cast<int32_t>(rz::bottom(*name)) + kMottoGap, kMottoFontSize, kOrange);
    cover->addSubview(name);
    cover->addSubview(motto);

    const std::string language = Utility::getPreferredLanguage();
    // Only these exact tags take the Chinese layout; a regional tag such as zh-Hans-CN keeps the
    // default one.
    if (language == "zh-Hans" || language == "zh-Hant") {
        rz::setTop(*name, big ? kChineseNameTopBig : kChineseNameTop);
        fit(*name, kChineseNameFontSize);
        auto address = label(kWebAddress, static_cast<int32_t>(rz::bottom(*name)) + kAddressGap,
                             kAddressFontSize, kOrange);
        cover->addSubview(address);
        motto->setTextColor(kGrey);
        // The address sits under the refitted name and the motto under the address, so these steps
        // keep this order.
        rz::setTop(*motto, rz::bottom(*address) + kChineseMottoGap);
        fit(*motto, kChineseMottoFontSize);
    }
    return cover;
}

void StartupCover::open(ui::ImageView& cover, const std::shared_ptr<ui::View>& behind,
                        std::function<void()> done)
{
    const ui::Rect bounds = cover.bounds();
    auto stage = std::make_shared<ui::View>(bounds);
    stage->setBackgroundColor(ui::Color::blackColor());
    cover.addSubview(stage);

    const ui::Size screen = ui::Screen::mainScreen()->bounds().size;
    auto snapshot =
        std::make_shared<ui::ImageView>(behind ? rz::screenShotImage(*behind) : nullptr);
    // On a 320 by 480 screen the inset frame is (32, 48, 256, 384).
    snapshot->setFrame(ui::Rect(screen.width * kSnapshotInset, screen.height * kSnapshotInset,
                                screen.width * (1 - 2 * kSnapshotInset),
                                screen.height * (1 - 2 * kSnapshotInset)));
    snapshot->setAlpha(kSnapshotAlpha);
    stage->addSubview(snapshot);

    ui::ImageRef launch = zol::zolImageNamed(kLaunchImage);
    const ui::Size imageSize = launch ? launch->size() : bounds.size;
    const double half = imageSize.height / 2;
    auto upper = std::make_shared<ui::ImageView>(launch);
    // With clipping, Top mode shows the image's upper half in this frame and Bottom mode its lower
    // half in the next.
    upper->setFrame(ui::Rect(0, 0, imageSize.width, half));
    upper->setContentMode(ui::ContentMode::Top);
    upper->setClipsToBounds(true);
    auto lower = std::make_shared<ui::ImageView>(launch);
    lower->setFrame(ui::Rect(0, half, imageSize.width, half));
    lower->setContentMode(ui::ContentMode::Bottom);
    lower->setClipsToBounds(true);
    // Added after the snapshot, the halves cover it until they part.
    stage->addSubview(upper);
    stage->addSubview(lower);

    ui::View::animateWithDuration(
        kPartDuration, 0, ui::kViewAnimationOptionCurveEaseIn,
        [upper, lower, half, imageSize] {
            rz::setTop(*upper, -half);
            rz::setTop(*lower, imageSize.height);
        },
        nullptr);
    // The views live until the opening has ended: the completion holds them.
    ui::View::animateWithDuration(
        kGrowDuration, kGrowDelay, ui::kViewAnimationOptionCurveEaseIn,
        [snapshot, screen] {
            snapshot->setFrame(ui::Rect(0, 0, screen.width, screen.height));
            snapshot->setAlpha(1);
        },
        [stage, snapshot, upper, lower, done = std::move(done)](bool) {
            upper->removeFromSuperview();
            lower->removeFromSuperview();
            snapshot->removeFromSuperview();
            stage->removeFromSuperview();
            if (done)
                done();
        });
}
