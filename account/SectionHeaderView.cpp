/*
 * Builds a screen-wide section view holding one styled multi-line label. headerLook fills a look
 * with the bold 17-point font, and sectionLabelView turns a look and its text into the view,
 * fitting the label and the view's height to the text when asked.
 */
#include "account/SectionHeaderView.h"

#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace account {

namespace {

constexpr double kHeaderFontSize = 17;

} // namespace

SectionLabelLook headerLook(const ui::Rect& labelFrame, const ui::Color& color)
{
    SectionLabelLook look;
    look.labelFrame = labelFrame;
    look.font = ui::Font::boldSystemFont(kHeaderFontSize);
    look.color = color;
    return look;
}

ui::ViewRef sectionLabelView(const std::string& text, const SectionLabelLook& look)
{
    const double width = ui::Screen::mainScreen()->applicationFrame().size.width;
    // A viewHeight of 0 or less falls back to the label frame's height: a 30-point label frame
    // with viewHeight 0 gives a 30-point view.
    const double height = look.viewHeight > 0 ? look.viewHeight : look.labelFrame.size.height;
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    auto label = std::make_shared<ui::Label>(look.labelFrame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setOpaque(false);
    label->setTextColor(look.color);
    label->setFont(look.font);
    label->setShadowColor(ui::Color::clearColor());
    label->setShadowOffset(ui::Size{0, 1});
    label->setNumberOfLines(0);
    label->setTextAlignment(look.alignment);
    label->setText(text);
    view->addSubview(label);
    if (look.fitToText) {
        Utility::makeLabelAdaptiveSize(label.get(), look.fitWidth);
        // Fitting runs only after the text is set and changes only the height. A label fitted to
        // 42 points with bottomGap 20 gives a 62-point view.
        rz::setHeight(*view, rz::height(*label) + look.bottomGap);
    }
    return view;
}

} // namespace account
