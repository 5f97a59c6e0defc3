/*
 * Lays out the legend once, in the constructor, with each piece placed from the one before it. The
 * first line holds three colour swatches with their labels; a second line, 20 points under the
 * swatches, holds the intimacy heading, marks and labels. Colours come from the selected skin, and
 * a swatch stays clear when there is no skin or its colour is unset. After layout, only the pill
 * mark and its label may move, and only when the label would cross x 320.
 */
#include "history/IntimateLegendView.h"

#include <memory>
#include <optional>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/Skin.h"
#include "framework/UIView+RZ.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

const ui::Size kSwatchSize{34, 6};
constexpr double kSwatchRadius = 3;
constexpr double kSwatchTop = 10;
constexpr double kFirstLeft = 10;
constexpr double kSafeLabelLeft = 265;
constexpr double kLabelRise = 9;
constexpr double kLabelGap = 5;
constexpr double kMarkGap = 10;
constexpr double kSecondLineGap = 20;
constexpr double kIntimacyLabelLeft = 12;
constexpr double kOvulationBack = 42;
constexpr double kScreenWidth = 320;
constexpr double kFontSize = 15;

std::shared_ptr<ui::View> swatch(double left, const std::optional<ui::Color>& colour)
{
    // A 34 by 6 swatch with corner radius 3 at top 10, so its ends are fully rounded.
    auto view = std::make_shared<ui::View>(ui::Rect(ui::Point{left, kSwatchTop}, kSwatchSize));
    view->setBackgroundColor(colour.value_or(ui::Color::clearColor()));
    view->layer()->setCornerRadius(kSwatchRadius);
    return view;
}

// Coordinates are whole points, as the label helper takes them.
std::shared_ptr<ui::Label> label(const char* text, double left, double top)
{
    return Utility::simpleLabel(zol::localize(text), static_cast<int32_t>(left),
                                static_cast<int32_t>(top), ui::Font::systemFont(kFontSize));
}

std::shared_ptr<ui::ImageView> mark(const char* name, double left, double top)
{
    auto view = std::make_shared<ui::ImageView>(ui::Image::named(name));
    rz::setOrigin(*view, ui::Point{left, top});
    return view;
}

} // namespace

IntimateLegendView::IntimateLegendView() = default;

IntimateLegendView::IntimateLegendView(const ui::Rect& frame) : ui::View(frame)
{
    const auto skin = Skin::selected();
    // Reads one optional colour from the skin through a member-function pointer, giving nullopt
    // when no skin is selected, so swatch falls back to clear.
    auto colour = [&skin](const std::optional<ui::Color>& (Skin::*field)() const) {
        return skin ? ((*skin).*field)() : std::nullopt;
    };

    auto period = swatch(kFirstLeft, colour(&Skin::themeBloodColor));
    addSubview(period);
    auto periodLabel = label("经期", rz::right(*period) + kLabelGap, rz::top(*period) - kLabelRise);
    addSubview(periodLabel);

    // The safe label sits at a fixed x 265 and its swatch goes 5 points to its left at x 226. This
    // keeps the first line's right end fixed whatever width the period label has.
    auto safeLabel = label("普通期", kSafeLabelLeft, rz::top(*period) - kLabelRise);
    auto safe =
        swatch(rz::left(*safeLabel) - kLabelGap - kSwatchSize.width, colour(&Skin::themeSafeColor));
    addSubview(safe);
    addSubview(safeLabel);

    // The ovulation swatch starts 42 points before the middle of the gap between the period label
    // and the safe swatch. For example, a period label ending at 80 and a safe swatch at 226 leave
    // a gap of 146, so the swatch starts at 80 + 73 - 42 = 111.
    const double between = rz::left(*safe) - rz::right(*periodLabel);
    auto ovulation = swatch(rz::right(*periodLabel) + between / 2 - kOvulationBack,
                            colour(&Skin::themeOvuColor));
    addSubview(ovulation);
    addSubview(label("排卵期", rz::right(*ovulation) + kLabelGap, rz::top(*period) - kLabelRise));

    // The swatch's bottom is 10 + 6 = 16, so the second line starts at y 36.
    const double line = rz::bottom(*period) + kSecondLineGap;
    auto intimacy = label("亲密时刻", kIntimacyLabelLeft, line);
    addSubview(intimacy);
    auto first = mark("intimate", rz::right(*intimacy) + kLabelGap, rz::top(*intimacy));
    addSubview(first);
    auto none = label("无措施", rz::right(*first) + kLabelGap, line);
    addSubview(none);
    // Later marks take the first mark's top and later labels take the first label's top, so each
    // kind stays level along the line.
    auto condom = mark("intimate_con", rz::right(*none) + kMarkGap, rz::top(*first));
    addSubview(condom);
    auto condomLabel = label("避孕套", rz::right(*condom) + kLabelGap, rz::top(*none));
    addSubview(condomLabel);
    auto pill = mark("intimate_pill", rz::right(*condomLabel) + kMarkGap, rz::top(*first));
    addSubview(pill);
    auto pillLabel = label("避孕药", rz::right(*pill) + kLabelGap, rz::top(*none));
    addSubview(pillLabel);

    // Too long for one line (in a wordier language): the pill moves under the first mark.
    if (rz::right(*pillLabel) > kScreenWidth) {
        // The pill mark moves under the first mark, 10 points below its bottom, and its label
        // follows 5 points to its right.
        rz::setOrigin(*pill, ui::Point{rz::left(*first), rz::bottom(*first) + kMarkGap});
        rz::setOrigin(*pillLabel, ui::Point{rz::right(*pill) + kLabelGap, rz::top(*pill)});
    }
}
