/*
 * Draws the label as usual, then a one-point black line across the text's measured width, centred
 * in the bounds, at the bottom of a vertically centred text block.
 */
#include "framework/UnderlineUILabel.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"

UnderlineUILabel::UnderlineUILabel(const ui::Rect& frame) : ui::Label(frame) {}

void UnderlineUILabel::drawRect(const ui::Rect& rect)
{
    ui::Label::drawRect(rect);
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    double width = bounds().size.width;
    double height = bounds().size.height;
    ui::Size text = cg::sizeWithFont(this->text(), font(), width, cg::LineBreakMode::TruncateTail);
    // Half the text's height below the middle: bounds 30 high and text 16 high give y 23.
    double y = height / 2 + text.height / 2;
    context->saveGState();
    context->setStrokeColor(ui::Color::blackColor());
    context->setLineWidth(1);
    context->beginPath();
    context->moveToPoint(ui::Point{width / 2 - text.width / 2, y});
    context->addLineToPoint(ui::Point{width / 2 + text.width / 2, y});
    context->strokePath();
    context->restoreGState();
}
