/*
 * Builds the pieces the pull header and footer share: text lookup, label and arrow-layer
 * factories, colour and image defaults, offset settling and the arrow's turn. The helpers keep no
 * state of their own and work only on what they are given, so they may be called in any order on
 * the main thread.
 */
#include "framework/PullRefreshParts.h"

#include <algorithm>
#include <numbers>

#include "core/NSString+Zol.h"
#include "foundation/Bundle.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/Screen.h"
#include "uikit/ScrollView.h"
#include "uikit/Transaction.h"

namespace pullrefresh {

namespace {

ui::Color rgb255(int red, int green, int blue)
{
    // Scales 0–255 channels into the 0–1 range Color::rgb takes: 255 gives 1.0 and 0 gives 0.0.
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

const char* const kDefaultArrowImage = "blueArrow.png";
constexpr double kShadowAlpha = 0.1;

} // namespace

std::string pullText(std::string_view text)
{
    // The localized text, not the raw one, becomes the key looked up in kStringTable.
    std::string translated = zol::localize(text);
    return ns::Bundle::mainBundle()->localizedStringForKey(translated, "", kStringTable);
}

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font)
{
    auto label = std::make_shared<ui::Label>(frame);
    // Flexible width lets the label stretch when the pull view is resized along with the table.
    label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    label->setFont(font);
    label->setShadowOffset(ui::Size{0, 1});
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

std::shared_ptr<ui::Layer> makeArrowLayer(const ui::Rect& frame)
{
    auto layer = ui::Layer::layer();
    layer->setFrame(frame);
    layer->setContentsGravity(ui::ContentMode::ScaleAspectFit);
    // Matching the screen's scale keeps the arrow image sharp on high-density screens.
    layer->setContentsScale(ui::Screen::mainScreen()->scale());
    return layer;
}

ui::Color backgroundColorOrDefault(const std::optional<ui::Color>& color)
{
    return color ? *color : rgb255(226, 231, 237);
}

ui::Color textColorOrDefault(const std::optional<ui::Color>& color)
{
    return color ? *color : rgb255(87, 108, 137);
}

ui::ImageRef arrowImageOrDefault(const ui::ImageRef& image)
{
    // An empty reference falls back to the bundled image; a given one is used as it is.
    return image ? image : ui::Image::named(kDefaultArrowImage);
}

void applyTextColor(ui::Label& label, const ui::Color& color)
{
    label.setTextColor(color);
    label.setShadowColor(color.withAlpha(kShadowAlpha));
}

void settleOffset(ui::ScrollView& scrollView)
{
    // A list under the finger is left where it is, so clamping never fights the drag.
    if (scrollView.isDragging())
        return;
    ui::Point offset = scrollView.contentOffset();
    ui::Point minimum = scrollView.minimumContentOffset();
    ui::Point maximum = scrollView.maximumContentOffset();
    // Each axis is clamped on its own: an offset y of -60 against a range of 0 to 400 settles at
    // 0, while x stays unchanged.
    ui::Point settled{std::clamp(offset.x, minimum.x, maximum.x),
                      std::clamp(offset.y, minimum.y, maximum.y)};
    // Only a changed offset is set, so a list already in range gets no extra scroll.
    if (settled != offset)
        scrollView.setContentOffset(settled);
}

void turnArrow(ui::Layer& arrow, bool halfTurn, bool animated)
{
    // Pi radians is half a turn; the identity transform puts the arrow upright again.
    ui::AffineTransform turn =
        halfTurn ? ui::AffineTransform::makeRotation(std::numbers::pi) : ui::AffineTransform();
    // The transaction limits the duration, or the disabled actions, to this one transform; with
    // actions disabled, the layer jumps without its implicit animation.
    ui::Transaction::begin();
    if (animated)
        ui::Transaction::setAnimationDuration(kArrowTurnDuration);
    else
        ui::Transaction::setDisableActions(true);
    arrow.setAffineTransform(turn);
    ui::Transaction::commit();
}

} // namespace pullrefresh
