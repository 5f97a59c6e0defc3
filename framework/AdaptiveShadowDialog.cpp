/*
 * Builds the subviews once in the constructor at fixed frames. setAlertContent measures the
 * message and the question with throwaway labels, stacks the text view, the question label and the
 * confirm and cancel buttons from the top down, then sets the dialog's height and vertical
 * position from the lowest visible button. setAlertContentWithoutResize only replaces the message
 * text.
 */
#include "framework/AdaptiveShadowDialog.h"

#include <string>

#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/TextView.h"

namespace {

const ui::Rect kTextFrame(20, 20, 260, 10);
const ui::Rect kButtonFrame(20, 29, 262, 50);
constexpr double kMessageFontSize = 17;
constexpr double kCornerRadius = 10;
// Texts are fitted within this width.
constexpr int32_t kTextWidth = 260;
// A message taller than this scrolls in a text view of kScrollingHeight.
constexpr double kTallestFittedMessage = 200;
constexpr double kScrollingHeight = 300;
// Room under a fitted message, and the gaps between the parts.
constexpr double kMessageSlack = 30;
constexpr double kQuestionGap = 10;
constexpr double kConfirmGap = 30;
constexpr double kButtonGap = 22;
constexpr double kBottomMargin = 22;
// The dialog is centred on the screen area of the first phones.
constexpr double kCentringHeight = 460;

// Only the button's top is moved later, so its x, its width of 262 and its height of 50 stay.
std::shared_ptr<ui::Button> imageButton(const char* imageName)
{
    auto button = std::make_shared<ui::Button>(kButtonFrame);
    button->setBackgroundImage(ui::Image::named(imageName), ui::kControlStateNormal);
    return button;
}

} // namespace

AdaptiveShadowDialog::AdaptiveShadowDialog(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::blackColor());
    setAlpha(1);

    m_info = std::make_shared<ui::TextView>(kTextFrame);
    m_info->setBackgroundColor(ui::Color::clearColor());
    m_info->setTextColor(ui::Color::whiteColor());
    m_info->setFont(ui::Font::systemFont(kMessageFontSize));
    addSubview(m_info);

    m_ques = std::make_shared<ui::Label>(kTextFrame);
    m_ques->setBackgroundColor(ui::Color::clearColor());
    m_ques->setTextColor(ui::Color::whiteColor());
    addSubview(m_ques);

    m_confirmButton = imageButton(kConfirmImage);
    m_cancelButton = imageButton(kCancelImage);
    addSubview(m_confirmButton);
    addSubview(m_cancelButton);

    m_info->setEditable(false);
    m_info->setScrollEnabled(true);
    m_ques->setNumberOfLines(0);
    m_ques->setLineBreakMode(ui::LineBreakMode::WordWrap);
    layer()->setCornerRadius(kCornerRadius);
}

void AdaptiveShadowDialog::setAlertContent(std::string_view message,
                                           std::optional<std::string_view> withQues)
{
    m_info->setText(std::string(message));
    m_ques->setText(std::string(withQues.value_or(std::string_view())));

    // The message is measured in a scratch label with the text view's font at a width of 260. The
    // text view itself is then framed from that measurement.
    auto messageScratch = std::make_shared<ui::Label>(m_info->frame());
    messageScratch->setText(std::string(message));
    messageScratch->setFont(m_info->font());
    Utility::makeLabelAdaptiveSize(messageScratch.get(), kTextWidth);
    // Measured at 80, the text view takes the scratch frame and becomes 80 + 30 = 110 tall.
    // Measured at 250, it keeps its origin and becomes 300 tall.
    if (rz::height(*messageScratch) > kTallestFittedMessage) {
        rz::setHeight(*m_info, kScrollingHeight);
    } else {
        m_info->setFrame(messageScratch->frame());
        rz::setHeight(*m_info, rz::height(*m_info) + kMessageSlack);
    }
    // The width is set back to 260 in both branches, whatever width the scratch frame had.
    rz::setWidth(*m_info, kTextWidth);

    // The question is measured with the label's own font, since neither label sets one.
    auto questionScratch = std::make_shared<ui::Label>(m_ques->frame());
    questionScratch->setText(m_ques->text());
    Utility::makeLabelAdaptiveSize(questionScratch.get(), kTextWidth);
    m_ques->setFrame(questionScratch->frame());
    // With the message ending at 130, the question starts at 140.
    rz::setTop(*m_ques, rz::bottom(*m_info) + kQuestionGap);

    // With no question, the confirm button takes the question label's top (its text is empty);
    // with one, it sits 30 below it.
    rz::setTop(*m_confirmButton, withQues ? rz::bottom(*m_ques) + kConfirmGap : rz::top(*m_ques));
    rz::setTop(*m_cancelButton, rz::bottom(*m_confirmButton) + kButtonGap);

    // When cancel is hidden, the dialog ends 22 below confirm. For example, a cancel button ending
    // at 400 gives a height of 422 and a top of (460 - 422) / 2 = 19.
    const ui::Button& lowest = m_cancelButton->isHidden() ? *m_confirmButton : *m_cancelButton;
    const double height = rz::bottom(lowest) + kBottomMargin;
    rz::setHeight(*this, height);
    rz::setTop(*this, (kCentringHeight - height) / 2);
}

void AdaptiveShadowDialog::setAlertContentWithoutResize(std::string_view message)
{
    m_info->setText(std::string(message));
}
