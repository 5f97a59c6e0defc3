/*
 * Builds the lead-update overlay in code and registers that builder under the view's nib name, so
 * loading the interface file gives a full-screen clear overlay holding a picture, a start button,
 * an end button and a close button. leadUpdateStartDate and leadUpdateEndDate show one of the two
 * update buttons and hide the other. They also resize the overlay to the localized picture and set
 * the close button's image. The button actions remove the overlay, and the two update actions then
 * pass the tap to the delegate. The overlay holds its parts only weakly, so every use checks the
 * locked pointer first.
 */
#include "home/LeadUpdateView.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIView+RZ.h"
#include "home/LeadUpdateViewDelegate.h"
#include "home/UpdateButtonLook.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"

namespace {

constexpr double kWidth = 320;
// Half of kWidth; the update buttons are centred on this x.
constexpr double kCentreX = 160;
// The start button's top on short screens and the buttons' bottom on tall ones, measured from
// the bottom of the screen area (its height less the status bar).
constexpr double kShortScreenLimit = 481;
constexpr double kTopFromBottom = 124;
constexpr double kBottomFromBottom = 168;

// The button's top (short screens) or bottom (tall ones) by the screen's height.
void placeButtonVertically(ui::View& button)
{
    const double height = Utility::viewHeight();
    // With a height of 460 (below 481), the top goes to 460 − 124 = 336. With a height of 548, the
    // bottom goes to 548 − 168 = 380.
    if (height < kShortScreenLimit)
        rz::setTop(button, height - kTopFromBottom);
    else
        rz::setBottom(button, height - kBottomFromBottom);
}

// The close button in the top right corner, over the navigation bar.
const ui::Rect kCloseFrame(282, 8, 30, 30);
// The buttons look like the home screen's update buttons in the skin in force.
constexpr double kClassicButtonWidth = 240;
constexpr double kClassicButtonHeight = 50;
constexpr double kButtonFontSize = 17;

std::shared_ptr<ui::Button> updateButton(UpdateButtonKind kind, const char* title)
{
    // x = 160 − 240 / 2 = 40, so the button spans 40 to 280. Its y of 0 holds only until
    // placeButtonVertically moves it.
    auto button = std::make_shared<ui::Button>(
        ui::Rect(kCentreX - kClassicButtonWidth / 2, 0, kClassicButtonWidth, kClassicButtonHeight),
        ui::ButtonType::Custom);
    applyUpdateButtonLook(*button, kind);
    placeButtonVertically(*button);
    button->setTitle(zol::localize(title), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::boldSystemFont(kButtonFontSize));
    return button;
}

// The argument is ignored. Every load builds a fresh overlay sized to the current screen height.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>&)
{
    const double height = Utility::viewHeight();
    auto overlay = std::make_shared<LeadUpdateView>(ui::Rect(0, 0, kWidth, height));
    overlay->setBackgroundColor(ui::Color::clearColor());

    // Added first, so the picture lies beneath the buttons added after it.
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kWidth, height));
    overlay->addSubview(picture);
    overlay->setLeadUpdateImageView(picture);

    auto start = updateButton(UpdateButtonKind::Start, "更新月经开始日期");
    start->addTarget(nullptr, &LeadUpdateView::updateStartDate, ui::kControlEventTouchUpInside);
    overlay->addSubview(start);
    overlay->setStartDateButton(start);

    auto end = updateButton(UpdateButtonKind::End, "更新月经结束日期");
    end->addTarget(nullptr, &LeadUpdateView::updateEndDate, ui::kControlEventTouchUpInside);
    overlay->addSubview(end);
    overlay->setEndDateButton(end);

    auto close = std::make_shared<ui::Button>(kCloseFrame, ui::ButtonType::Custom);
    close->addTarget(nullptr, &LeadUpdateView::close, ui::kControlEventTouchUpInside);
    overlay->addSubview(close);
    overlay->setLeadUpdateCloseButton(close);
    return ui::Nib::Objects{overlay};
}

// The comma expression calls registerBuilder while this file's statics are initialized. The stored
// flag is never read.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(LeadUpdateView::kNibName, buildInterface), true);

} // namespace

LeadUpdateView::LeadUpdateView() = default;

LeadUpdateView::LeadUpdateView(const ui::Rect& frame) : ui::View(frame) {}

void LeadUpdateView::showPicture(const char* key)
{
    // When no image exists for the key, the overlay keeps its size. The image view is still given
    // the null picture and resized to the overlay.
    const ui::ImageRef picture = zol::zolImageNamed(zol::localize(key));
    if (picture)
        rz::setSize(*this, picture->size());
    if (auto view = leadUpdateImageView()) {
        view->setImage(picture);
        view->setFrame(ui::Rect(ui::Point{}, rz::size(*this)));
    }
}

void LeadUpdateView::leadUpdateStartDate()
{
    if (auto start = startDateButton()) {
        placeButtonVertically(*start);
        start->setHidden(false);
    }
    if (auto end = endDateButton())
        end->setHidden(true);
    showPicture("update_start");
    if (auto close = leadUpdateCloseButton())
        close->setImage(ui::Image::named("close_green"), ui::kControlStateNormal);
}

void LeadUpdateView::leadUpdateEndDate()
{
    if (auto end = endDateButton()) {
        placeButtonVertically(*end);
        // Only the end button is recentred here. The start button keeps the x it was given in
        // updateButton.
        rz::setLeft(*end, kCentreX - rz::width(*end) / 2);
        end->setHidden(false);
    }
    if (auto start = startDateButton())
        start->setHidden(true);
    showPicture("update_end");
    if (auto close = leadUpdateCloseButton())
        close->setImage(ui::Image::named("close_red"), ui::kControlStateNormal);
}

void LeadUpdateView::updateStartDate(ui::Control&)
{
    // The strong reference keeps the overlay alive through removeFromSuperview and the delegate
    // call that follows. The delegate always gets a null sender.
    auto keep = shared_from_this();
    removeFromSuperview();
    if (auto listener = delegate())
        listener->updateStartDate(nullptr);
}

void LeadUpdateView::updateEndDate(ui::Control&)
{
    auto keep = shared_from_this();
    removeFromSuperview();
    if (auto listener = delegate())
        listener->updateEndDate(nullptr);
}

void LeadUpdateView::close(ui::Control&)
{
    // Closing only removes the overlay; the delegate hears nothing.
    removeFromSuperview();
}
