/*
 * Creates a label framed at the origin with the text's one-line size in the font, measured before
 * the text is set, then sets black text on a clear background.
 */
#include "framework/UILabel+Zol.h"

#include <string>

#include "coregraphics/StringDrawing.h"
#include "uikit/Label.h"

namespace zol {

std::shared_ptr<ui::Label> initWithText(std::string_view text, const ui::Font& font,
                                        ui::Point origin)
{
    auto label = std::make_shared<ui::Label>(ui::Rect(origin, cg::sizeWithFont(text, font)));
    label->setText(std::string(text));
    label->setFont(font);
    label->setTextColor(ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

} // namespace zol
