/*
 * Builds the two column badges from one factory: each is a custom button of the shared size, with
 * a named background image, a localized title in the 14-point system font, and touches turned off
 * so it only labels. addPeriodBadges puts both at the same top, one at each fixed left edge.
 */
#include "history/PeriodBadges.h"

#include <memory>

#include "core/NSString+Zol.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"

namespace periodbadges {

namespace {

const ui::Size kBadgeSize{101, 27};
constexpr double kStartLeft = 30;
constexpr double kEndLeft = 190;
constexpr double kFontSize = 14;

std::shared_ptr<ui::Button> badge(double left, double top, const char* image, const char* title)
{
    auto button = std::make_shared<ui::Button>(ui::Rect(ui::Point{left, top}, kBadgeSize),
                                               ui::ButtonType::Custom);
    button->setBackgroundImage(ui::Image::named(image), ui::kControlStateNormal);
    button->setTitle(zol::localize(title), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(kFontSize));
    // With interaction off, the badge takes no taps and has no targets to call.
    button->setUserInteractionEnabled(false);
    return button;
}

} // namespace

void addPeriodBadges(ui::View& view, double top)
{
    view.addSubview(badge(kStartLeft, top, "h_01", "月经开始"));
    view.addSubview(badge(kEndLeft, top, "h_02", "月经结束"));
}

} // namespace periodbadges
