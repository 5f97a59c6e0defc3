/*
 * Lays out the pop-up view. The constructor sizes the view to the app window, then
 * addAllSubviewsWithTitle, run once by initWithTitle, adds the panel, close button, title and
 * buttons, each measure scaled by screen width ÷ 320. A background tap and the close button both
 * go through clickToClosePopView to the weakly held delegate. A button's tag carries its index to
 * clickPopWithIndex, which passes it to allBlock.
 */
#include "framework/KXPopBaseView.h"

#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "framework/UIColor+hex.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/Window.h"

namespace {

// Measures on a 320-point-wide screen; the view scales them with the screen's width.
constexpr double kNarrowScreenWidth = 320;
constexpr double kPanelSideMargins = 80;
constexpr double kPanelHeight = 196;
constexpr double kCornerRadius = 5;
constexpr double kCloseButtonGap = 8;
constexpr double kTitleTop = 20;
constexpr double kButtonSideMargins = 60;
constexpr double kButtonHeight = 36;
constexpr double kButtonGap = 16;
constexpr double kPanelBottomMargin = 20;
constexpr double kFontSize = 16;
// The panel's top: a quarter down the view, less the bars' 64 points.
constexpr double kPanelTopFraction = 0.25;
constexpr double kBarsHeight = 64;

constexpr int64_t kPanelColor = 0xFFFFFF;
constexpr int64_t kTextColor = 0x333333;
constexpr int64_t kFirstButtonColor = 0x14B414;
constexpr int64_t kOtherButtonColor = 0xDDDDDD;
constexpr int64_t kFirstButtonTitleColor = 0xFFFFFF;
constexpr const char* kCloseImage = "icon_delete";

// Uses the app delegate's window only when the delegate is a ZolAppDelegate that has one;
// otherwise uses the main screen's bounds.
ui::Rect windowBounds()
{
    if (auto delegate = std::dynamic_pointer_cast<ZolAppDelegate>(Utility::appDelegate());
        delegate && delegate->window())
        return delegate->window()->bounds();
    return ui::Screen::mainScreen()->bounds();
}

} // namespace

KXPopBaseView::KXPopBaseView() : ui::View(windowBounds())
{
    setUserInteractionEnabled(true);
}

void KXPopBaseView::addAllSubviewsWithTitle(std::string_view title,
                                            const std::vector<std::string>& Btns)
{
    // On a 375-point screen the scale is 375 ÷ 320 = 1.171875, so the panel starts 375 − 93.75 =
    // 281.25 wide and 229.6875 high, before its height is recomputed at the end.
    const double scale = ui::Screen::mainScreen()->bounds().size.width / kNarrowScreenWidth;
    const double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
    // The targets below take a shared pointer to this view; initWithTitle has already made it with
    // make_shared before calling here.
    auto self = std::static_pointer_cast<KXPopBaseView>(sharedView());

    auto panel = std::make_shared<ui::View>(
        ui::Rect(0, 0, screenWidth - kPanelSideMargins * scale, kPanelHeight * scale));
    panel->setBackgroundColor(hex::colorWithHex(kPanelColor));
    panel->setClipsToBounds(true);
    panel->layer()->setCornerRadius(kCornerRadius * scale);
    addSubview(panel);
    rz::setCenterX(*panel, rz::width(*this) / 2);
    // On a 568-point-high view, the panel's top is 568 × 0.25 − 64 = 78.
    rz::setTop(*panel, rz::height(*this) * kPanelTopFraction - kBarsHeight);

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(self, &KXPopBaseView::handleSingleTap);
    addGestureRecognizer(tap);

    auto close = std::make_shared<ui::Button>();
    const ui::ImageRef closeImage = ui::Image::named(kCloseImage);
    close->setImage(closeImage, ui::kControlStateNormal);
    // A missing image leaves the close button with a zero size.
    close->setFrame(ui::Rect(ui::Point{}, closeImage ? closeImage->size() : ui::Size{}));
    close->addTarget(self, &KXPopBaseView::clickToClosePopView, ui::kControlEventTouchUpInside);
    // Goes on this view rather than the panel: it sits above the panel's top edge, outside the
    // panel's clipped bounds.
    addSubview(close);
    rz::setRight(*close, rz::right(*panel));
    rz::setBottom(*close, rz::top(*panel) - kCloseButtonGap * scale);

    auto titleLabel = std::make_shared<ui::Label>(panel->bounds());
    titleLabel->setText(std::string(title));
    titleLabel->setTextColor(hex::colorWithHex(kTextColor));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setFont(ui::Font::systemFont(kFontSize));
    titleLabel->setNumberOfLines(0);
    titleLabel->sizeToFit();
    panel->addSubview(titleLabel);
    rz::setCenterX(*titleLabel, rz::width(*panel) / 2);
    rz::setTop(*titleLabel, kTitleTop * scale);

    std::shared_ptr<ui::Button> last;
    for (size_t i = 0; i < Btns.size(); ++i) {
        const bool first = i == 0;
        auto button = std::make_shared<ui::Button>(
            ui::Rect(0, 0, rz::width(*panel) - kButtonSideMargins * scale, kButtonHeight * scale));
        button->setBackgroundImage(
            zol::imageWithColor(hex::colorWithHex(first ? kFirstButtonColor : kOtherButtonColor)),
            ui::kControlStateNormal);
        button->setClipsToBounds(true);
        button->layer()->setCornerRadius(kCornerRadius * scale);
        button->setTitle(Btns[i], ui::kControlStateNormal);
        button->setTitleColor(hex::colorWithHex(first ? kFirstButtonTitleColor : kTextColor),
                              ui::kControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFont(kFontSize));
        // Tags start at 1, and clickPopWithIndex subtracts 1, so the second button (tag 2) reports
        // index 1.
        button->setTag(static_cast<int>(i) + 1);
        button->addTarget(self, &KXPopBaseView::clickPopWithIndex, ui::kControlEventTouchUpInside);
        panel->addSubview(button);
        rz::setCenterX(*button, rz::width(*panel) / 2);
        // Stacks the buttons under the title: at scale 1, with the title's bottom at B, button 0's
        // top is B + 16 and button 1's is B + 16 + 52 = B + 68.
        rz::setTop(*button,
                   rz::bottom(*titleLabel) + kButtonGap * scale +
                       static_cast<double>(i) * (kButtonHeight * scale + kButtonGap * scale));
        last = button;
    }
    // Fits the panel to the last button plus a margin (B + 68 + 36 + 20 = B + 124 for two buttons
    // at scale 1); with no button titles the height becomes 0.
    rz::setHeight(*panel,
                  last ? static_cast<float>(rz::bottom(*last) + kPanelBottomMargin * scale) : 0.0);
}

void KXPopBaseView::handleSingleTap(ui::GestureRecognizer&)
{
    clickToClosePopView();
}

void KXPopBaseView::clickToClosePopView()
{
    // The delegate is held weakly; once it is gone, a tap or the close button does nothing.
    if (auto delegate = this->delegate())
        delegate->onCloseClicked();
}

void KXPopBaseView::clickPopWithIndex(ui::Control& sender)
{
    if (!m_allBlock)
        return;
    // The block may replace itself (the manager closes the pop-up first): run a copy.
    const AllBlock block = m_allBlock;
    ns::Dictionary info;
    info.set(kClickIndexKey, static_cast<int64_t>(sender.tag() - 1));
    block(info);
}
