#include "uikit/AlertView.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "uikit/Button.h"
#include "uikit/Label.h"

namespace ui {

namespace {

constexpr double kTextInset = 16;
constexpr double kTextTop = 19;
constexpr double kTextBottom = 19;
constexpr double kTextGap = 4;
constexpr double kButtonHeight = 44;
const Color kSeparatorColor = Color::white(0.78);

} // namespace

AlertView::AlertView()
{
    setBackgroundColor(Color::white(0.97));
    layer()->setCornerRadius(7);
    setClipsToBounds(true);
    titleLabel()->setFont(Font::boldSystemFont(17));
    m_messageLabel = std::make_shared<Label>();
    m_messageLabel->setFont(Font::systemFont(13));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(m_messageLabel);
}

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : AlertView()
{
    setTitle(std::move(title));
    m_messageLabel->setText(std::move(message));
    setDelegate(std::move(delegate));
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
}

const std::string& AlertView::message() const
{
    return m_messageLabel->text();
}

void AlertView::setMessage(std::string message)
{
    m_messageLabel->setText(std::move(message));
    if (isVisible() && superview())
        layoutPanel(superview()->bounds());
}

void AlertView::setDelegate(std::weak_ptr<AlertViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void AlertView::show()
{
    if (isVisible())
        return;
    if (auto button = buttonAtIndex(firstOtherButtonIndex())) {
        auto delegate = m_delegate.lock();
        button->setEnabled(!delegate || delegate->alertViewShouldEnableFirstOtherButton(*this));
    }
    present(AlertWindow::Kind::Alert, message());
}

void AlertView::cancel()
{
    if (!isVisible())
        return;
    if (auto delegate = m_delegate.lock())
        delegate->alertViewCancel(*this);
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

void AlertView::layoutPanel(const Rect& windowBounds)
{
    double textWidth = kWidth - 2 * kTextInset;
    double y = kTextTop;
    auto placeText = [&](Label& label) {
        if (label.text().empty()) {
            label.setHidden(true);
            return;
        }
        Size fitted = label.sizeThatFits(Size{textWidth, 0});
        if (y > kTextTop)
            y += kTextGap;
        label.setFrame(Rect(kTextInset, y, textWidth, fitted.height));
        label.setHidden(false);
        y += fitted.height;
    };
    placeText(*titleLabel());
    placeText(*m_messageLabel);
    y += kTextBottom;

    m_separators.clear();
    m_separators.push_back(Rect(0, y, kWidth, 0.5));
    const auto& all = buttons();
    int cancel = cancelButtonIndex();
    for (int index = 0; index < numberOfButtons(); ++index) {
        all[size_t(index)]->titleLabel()->setFont(index == cancel ? Font::boldSystemFont(17)
                                                                  : Font::systemFont(17));
    }
    if (all.size() == 2) {
        // Two buttons sit side by side, the cancel button at the left.
        int left = cancel == 1 ? 1 : 0;
        int right = 1 - left;
        double half = kWidth / 2;
        all[size_t(left)]->setFrame(Rect(0, y, half, kButtonHeight));
        all[size_t(right)]->setFrame(Rect(half, y, half, kButtonHeight));
        m_separators.push_back(Rect(half, y, 0.5, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Otherwise they stack in order, the cancel button last.
        std::vector<int> order;
        for (int index = 0; index < numberOfButtons(); ++index) {
            if (index != cancel)
                order.push_back(index);
        }
        if (cancel >= 0)
            order.push_back(cancel);
        bool first = true;
        for (int index : order) {
            if (!first)
                m_separators.push_back(Rect(0, y, kWidth, 0.5));
            first = false;
            all[size_t(index)]->setFrame(Rect(0, y, kWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    if (all.empty())
        m_separators.clear();
    double height = std::ceil(y);
    setFrame(Rect(std::round((windowBounds.size.width - kWidth) / 2),
                  std::round((windowBounds.size.height - height) / 2), kWidth, height));
    setNeedsDisplay();
}

void AlertView::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    context->setFillColor(kSeparatorColor);
    for (const Rect& line : m_separators)
        context->fillRect(line);
}

void AlertView::tellClicked(int index)
{
    if (auto delegate = m_delegate.lock())
        delegate->clickedButtonAtIndex(*this, index);
}

void AlertView::tellWillPresent()
{
    if (auto delegate = m_delegate.lock())
        delegate->willPresentAlertView(*this);
}

void AlertView::tellDidPresent()
{
    if (auto delegate = m_delegate.lock())
        delegate->didPresentAlertView(*this);
}

void AlertView::tellWillDismiss(int index)
{
    if (auto delegate = m_delegate.lock())
        delegate->willDismissWithButtonIndex(*this, index);
}

void AlertView::tellDidDismiss(int index)
{
    if (auto delegate = m_delegate.lock())
        delegate->didDismissWithButtonIndex(*this, index);
}

} // namespace ui
