/*
 * Registers a builder under the panel's interface-file name that makes a full-width panel holding
 * a wrapping text label and a start button, and wires the button to start(). awakeFromNib then
 * fills in the background, the localized text and the button's title and position. start() only
 * removes the panel from its superview.
 */
#include "home/UpdateTooLateStartScreen.h"

#include <string>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "home/TooLateButtons.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"

namespace {

constexpr const char* kOverview =
    "您的数据都没有丢失，并已存档。请尽可能正确的输入最近一次的月经情况，以继续享受优质服务";
const ui::Rect kOverviewFrame(30, 60, 260, 120);
const ui::Rect kStartFrame(20, 300, 280, 44);
constexpr double kOverviewFontSize = 18;

// The interface file: the panel, its text and its start button.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>&)
{
    auto panel =
        std::make_shared<UpdateTooLateStartScreen>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    auto overview = std::make_shared<ui::Label>(kOverviewFrame);
    overview->setFont(ui::Font::systemFont(kOverviewFontSize));
    overview->setTextColor(ui::Color::white(0.2));
    overview->setNumberOfLines(0);
    overview->setLineBreakMode(ui::LineBreakMode::WordWrap);
    overview->setBackgroundColor(ui::Color::clearColor());
    panel->addSubview(overview);
    panel->setOverviewLabel(overview);
    auto start = toolate::answerButton(kStartFrame, toolate::ButtonLook::Came, "");
    // The button's action holds the panel weakly, so the action keeps nothing alive, and a tap
    // after the panel is gone does nothing.
    std::weak_ptr<UpdateTooLateStartScreen> weak = panel;
    start->addTarget(
        std::weak_ptr<ns::Object>(weak),
        [weak](ui::Control&) {
            if (auto locked = weak.lock())
                locked->start();
        },
        ui::kControlEventTouchUpInside);
    panel->addSubview(start);
    panel->setStartButton(start);
    return ui::Nib::Objects{panel};
}

// The comma expression registers the builder during static initialization, before any lookup by
// name; the bool exists only to give that call a place to run.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(UpdateTooLateStartScreen::kNibName, buildInterface), true);

} // namespace

UpdateTooLateStartScreen::UpdateTooLateStartScreen(const ui::Rect& frame) : ui::View(frame) {}

void UpdateTooLateStartScreen::awakeFromNib()
{
    const ui::ImageRef pattern =
        ui::Image::named(Utility::bigScreen() ? "update_too_late_bg_5" : "update_too_late_bg");
    // Without the image the panel falls back to plain white.
    setBackgroundColor(pattern ? ui::Color::pattern(pattern) : ui::Color::whiteColor());
    if (auto overview = overviewLabel()) {
        overview->setText(zol::localize(kOverview));
        overview->sizeToFit();
    }
    if (auto button = startButton()) {
        // Measured from the view height: with a view height of 568 the button's top goes to 568 -
        // 130 = 438.
        rz::setTop(*button, Utility::viewHeight() - kStartButtonBottomMargin);
        button->setTitle(zol::localize("开始"), ui::kControlStateNormal);
    }
}

void UpdateTooLateStartScreen::start()
{
    removeFromSuperview();
}
