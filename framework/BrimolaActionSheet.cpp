/*
 * Builds the confirmation sheet's view tree in code and registers that builder with ui::Nib under
 * BrimolaActionSheet::kNibName during static initialisation. The builder makes a bare sheet, adds
 * a hairline, a word-wrapping overview label and two image-backed buttons as subviews, then hands
 * each part to the sheet's setters. The subviews are owned by the view tree, while the sheet keeps
 * only weak references to them. The constructor itself adds nothing.
 */
#include "framework/BrimolaActionSheet.h"

#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"

namespace {

const ui::Rect kSheetFrame(0, 0, 320, 260);
const ui::Rect kOverviewFrame(20, 20, 280, 60);
// The buttons: 262 × 50 images centred on the sheet, the cancel button 16 points above the
// bottom edge and the confirm button 12 points above it.
const ui::Rect kOkFrame(29, 132, 262, 50);
// Both buttons span 29 + 262 + 29 = 320 points; this one ends at 194 + 50 = 244, leaving 16 of the
// sheet's 260 points below, and kOkFrame ends at 182, 12 points above this button's top.
const ui::Rect kWrongFrame(29, 194, 262, 50);
constexpr double kOverviewFontSize = 16;
const ui::Color kOverviewColor = ui::Color::white(0.2);
// A light panel with a hairline on top, so that it stands out from a white form behind it.
const ui::Color kSheetColor = ui::Color::white(0.95);
const ui::Color kHairlineColor = ui::Color::white(0.78);
constexpr double kHairlineHeight = 1;
constexpr const char* kOkImage = "update_confirm_right";
constexpr const char* kWrongImage = "update_confirm_wrong";

// The flexible top margin keeps a button's distance to the bottom edge when the sheet's height
// changes; white is the title colour for the titles the owner sets later.
std::shared_ptr<ui::Button> sheetButton(const ui::Rect& frame, const char* imageName)
{
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundImage(ui::Image::named(imageName), ui::kControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    button->setAutoresizingMask(ui::kAutoresizingFlexibleTopMargin);
    return button;
}

// The argument is ignored; the only top-level object returned is the sheet.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>&)
{
    auto sheet = std::make_shared<BrimolaActionSheet>(kSheetFrame);
    sheet->setBackgroundColor(kSheetColor);
    // Spans the full sheet width at y 0, and its flexible width follows later width changes.
    auto hairline =
        std::make_shared<ui::View>(ui::Rect(0, 0, kSheetFrame.size.width, kHairlineHeight));
    hairline->setBackgroundColor(kHairlineColor);
    hairline->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    sheet->addSubview(hairline);

    auto overview = std::make_shared<ui::Label>(kOverviewFrame);
    overview->setFont(ui::Font::systemFont(kOverviewFontSize));
    overview->setTextColor(kOverviewColor);
    // Zero lines lets the label grow to any number of wrapped lines once the owner sizes it.
    overview->setNumberOfLines(0);
    overview->setLineBreakMode(ui::LineBreakMode::WordWrap);
    sheet->addSubview(overview);
    // Added as a subview before the outlet is set, because the outlet is weak and only the view
    // tree keeps the label alive.
    sheet->setOverview(overview);

    auto ok = sheetButton(kOkFrame, kOkImage);
    sheet->addSubview(ok);
    sheet->setOkButton(ok);
    auto wrong = sheetButton(kWrongFrame, kWrongImage);
    sheet->addSubview(wrong);
    sheet->setWrongButton(wrong);
    return ui::Nib::Objects{sheet};
}

// The comma expression runs the registration while this unit's statics are initialised; the bool
// exists only to trigger it.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(BrimolaActionSheet::kNibName, buildInterface), true);

} // namespace

BrimolaActionSheet::BrimolaActionSheet(const ui::Rect& frame) : ui::View(frame) {}
