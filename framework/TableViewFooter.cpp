/*
 * Builds a fixed 320 × 36 footer with a label and a question-mark button. Each new text refits the
 * label to the text's one-line size and moves the button to follow it.
 */
#include "framework/TableViewFooter.h"

#include "coregraphics/StringDrawing.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"

namespace {

constexpr double kFooterWidth = 320;
constexpr double kFooterHeight = 36;
// The footer's vertical middle, which the label and the button are centred on.
constexpr double kMiddle = kFooterHeight / 2;
constexpr double kLabelLeft = 20;
constexpr double kLabelWidth = 280;
constexpr double kButtonGap = 10;
constexpr double kFontSize = 14;
const char* const kQuestionMarkImage = "question_mark";

} // namespace

TableViewFooter::TableViewFooter() : ui::View(ui::Rect(0, 0, kFooterWidth, kFooterHeight))
{
    setBackgroundColor(ui::Color::clearColor());
    m_label = std::make_shared<ui::Label>(ui::Rect(kLabelLeft, 0, kLabelWidth, kFooterHeight));
    m_label->setBackgroundColor(ui::Color::clearColor());
    m_button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    ui::ImageRef image = ui::Image::named(kQuestionMarkImage);
    m_button->setBackgroundImage(image, ui::kControlStateNormal);
    // A missing image gives the button a zero-size frame instead of reading through null.
    ui::Size size = image ? image->size() : ui::Size{};
    m_button->setFrame(ui::Rect(0, kMiddle - size.height / 2, size.width, size.height));
    addSubview(m_label);
    addSubview(m_button);
}

void TableViewFooter::setText(std::string text)
{
    ui::Font font = ui::Font::boldSystemFont(kFontSize);
    ui::Size size = cg::sizeWithFont(text, font);
    m_label->setText(std::move(text));
    m_label->setFont(font);
    // Example: a text measuring 100 × 17 gives the label (20, 9.5, 100, 17). The button, placed
    // after the frame is set, then moves to left 20 + 100 + 10 = 130.
    m_label->setFrame(ui::Rect(kLabelLeft, kMiddle - size.height / 2, size.width, size.height));
    rz::setLeft(*m_button, rz::right(*m_label) + kButtonGap);
}
