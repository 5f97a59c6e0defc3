/*
 * Lays out three legend entries side by side, each a small filled circle in the entry's colour, or
 * the selected skin's small picture when one exists under the skin's resource prefix, followed by
 * a bold localized label measured to fit its text. Every position is a fixed offset from the
 * entry's column start.
 */
#include "framework/LegendView.h"

#include <optional>
#include <string>

#include "core/NSString+Zol.h"
#include "coregraphics/StringDrawing.h"
#include "framework/Skin.h"
#include "framework/UIView+Zol.h"
#include "framework/ZolCircleView.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

struct Entry {
    std::optional<ui::Color> colour;
    const char* picture;
    const char* text;
};

// Turns 0–255 channels into the 0–1 fractions ui::Color::rgb takes, fully opaque: 243 gives about
// 0.953.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0, 1);
}

constexpr double kDotTop = 6;
constexpr double kDotSide = 18;
// The label starts 24 points into the column: the 18-point dot plus a 6-point gap.
constexpr double kTextOffset = 24;

} // namespace

LegendView::LegendView(const ui::Rect& frame) : ui::View(frame)
{
    const double third = frame.size.width / 3;
    const ui::Font font = ui::Font::boldSystemFont(14);
    std::shared_ptr<Skin> skin = Skin::selected();
    // With no selected skin the third entry gets no colour.
    const Entry entries[] = {
        {rgb255(243, 99, 0), "red_small", "经期"},
        {rgb255(247, 235, 0), "yellow_small", "排卵期"},
        {skin ? skin->themeSafeColor() : std::nullopt, "green_small", "普通期"},
    };
    // For a 320-point frame the columns start at 0, about 106.7 and about 225.3.
    const double starts[] = {0, third, 2 * third + 12};

    for (int k = 0; k < 3; ++k) {
        const Entry& entry = entries[k];
        const double x = starts[k];
        auto dot = std::make_shared<ZolCircleView>(ZolCircleView::Fill::Solid, entry.colour);
        dot->setFrame(ui::Rect(x, kDotTop, kDotSide, kDotSide));
        // Only the makeup skin has the small pictures: a miss is the classic skin's dot.
        ui::ImageRef image = ui::Image::named(Skin::selectedResourcePrefix() + entry.picture,
                                              ui::Image::Lookup::Optional);
        if (image) {
            auto picture = std::make_shared<ui::ImageView>(image);
            // The dot is built before the picture lookup and gives the picture its origin; the
            // picture then moves 3 points right and 2 down from there.
            zol::setOrigin(*picture, zol::origin(*dot));
            zol::setLeft(*picture, zol::left(*picture) + 3);
            zol::setTop(*picture, zol::top(*picture) + 2);
            addSubview(picture);
        } else {
            addSubview(dot);
        }
        const std::string text = zol::localize(entry.text);
        const ui::Size size = cg::sizeWithFont(text, font);
        auto label = std::make_shared<ui::Label>(
            ui::Rect(x + kTextOffset, kDotTop, size.width, size.height));
        label->setText(text);
        label->setFont(font);
        label->setBackgroundColor(ui::Color::clearColor());
        addSubview(label);
    }
}
