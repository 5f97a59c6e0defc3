#include "uikit/ActionSheet.h"

#include <cmath>

#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Toolbar.h"

namespace ui {

namespace {

constexpr double kMargin = 8;
constexpr double kButtonHeight = 44;
constexpr double kTitleInset = 16;
constexpr double kTitlePadding = 14;
const Color kGroupColor = Color::white(0.97);
const Color kSeparatorColor = Color::white(0.78);
const Color kDestructiveColor = Color::rgb(1, 59.0 / 255, 48.0 / 255);

std::shared_ptr<View> makeGroup()
{
    auto group = std::make_shared<View>();
    group->setBackgroundColor(kGroupColor);
    group->layer()->setCornerRadius(4);
    group->setUserInteractionEnabled(false);
    return group;
}

} // namespace

ActionSheet::ActionSheet() : m_mainGroup(makeGroup()), m_cancelGroup(makeGroup())
{
    insertSubview(m_cancelGroup, 0);
    insertSubview(m_mainGroup, 0);
    titleLabel()->setFont(Font::systemFont(13));
    titleLabel()->setTextColor(Color::white(0.56));
}

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : ActionSheet()
{
    setTitle(std::move(title));
    setDelegate(std::move(delegate));
    if (destructiveButtonTitle)
        setDestructiveButtonIndex(addButtonWithTitle(std::move(*destructiveButtonTitle)));
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
}

void ActionSheet::setDelegate(std::weak_ptr<ActionSheetDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void ActionSheet::setDestructiveButtonIndex(int index)
{
    m_destructiveButtonIndex = index >= 0 && index < numberOfButtons() ? index : -1;
}

int ActionSheet::firstOtherButtonIndex() const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index != cancelButtonIndex() && index != m_destructiveButtonIndex)
            return index;
    }
    return -1;
}

void ActionSheet::showInView(const View&)
{
    show();
}

void ActionSheet::showFromToolbar(const Toolbar&)
{
    show();
}

void ActionSheet::showFromTabBar(const View&)
{
    show();
}

void ActionSheet::show()
{
    present(AlertWindow::Kind::ActionSheet, std::string());
}

void ActionSheet::cancel()
{
    if (!isVisible())
        return;
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetCancel(*this);
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

void ActionSheet::layoutPanel(const Rect& windowBounds)
{
    double width = windowBounds.size.width;
    double groupWidth = width - 2 * kMargin;
    for (const ViewRef& line : m_separators)
        line->removeFromSuperview();
    m_separators.clear();
    auto separator = [&](double x, double y) {
        auto line = std::make_shared<View>(Rect(x, y, groupWidth, 0.5));
        line->setBackgroundColor(kSeparatorColor);
        line->setUserInteractionEnabled(false);
        addSubview(line);
        m_separators.push_back(line);
    };

    // The main group: the title, then every button but the cancel button, in index order.
    double y = 0;
    bool hasContent = false;
    if (!title().empty()) {
        Size fitted = titleLabel()->sizeThatFits(Size{groupWidth - 2 * kTitleInset, 0});
        titleLabel()->setFrame(Rect(kMargin + kTitleInset, kTitlePadding,
                                    groupWidth - 2 * kTitleInset, fitted.height));
        titleLabel()->setHidden(false);
        y = fitted.height + 2 * kTitlePadding;
        hasContent = true;
    } else {
        titleLabel()->setHidden(true);
    }
    const auto& all = buttons();
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index == cancelButtonIndex())
            continue;
        if (hasContent)
            separator(kMargin, y);
        auto& button = all[size_t(index)];
        button->setTitleColor(index == m_destructiveButtonIndex ? kDestructiveColor
                                                                : Color::rgb(0, 122.0 / 255, 1),
                              kControlStateNormal);
        button->titleLabel()->setFont(Font::systemFont(20));
        button->setFrame(Rect(kMargin, y, groupWidth, kButtonHeight));
        y += kButtonHeight;
        hasContent = true;
    }
    m_mainGroup->setFrame(Rect(kMargin, 0, groupWidth, y));
    m_mainGroup->setHidden(!hasContent);

    // The cancel button stands apart below.
    if (auto cancel = buttonAtIndex(cancelButtonIndex())) {
        if (hasContent)
            y += kMargin;
        cancel->titleLabel()->setFont(Font::boldSystemFont(20));
        cancel->setFrame(Rect(kMargin, y, groupWidth, kButtonHeight));
        m_cancelGroup->setFrame(Rect(kMargin, y, groupWidth, kButtonHeight));
        m_cancelGroup->setHidden(false);
        y += kButtonHeight;
    } else {
        m_cancelGroup->setHidden(true);
    }
    y += kMargin;
    double height = std::ceil(y);
    setFrame(Rect(0, windowBounds.size.height - height, width, height));
}

void ActionSheet::tellClicked(int index)
{
    if (auto delegate = m_delegate.lock())
        delegate->clickedButtonAtIndex(*this, index);
}

void ActionSheet::tellWillPresent()
{
    if (auto delegate = m_delegate.lock())
        delegate->willPresentActionSheet(*this);
}

void ActionSheet::tellDidPresent()
{
    if (auto delegate = m_delegate.lock())
        delegate->didPresentActionSheet(*this);
}

void ActionSheet::tellWillDismiss(int index)
{
    if (auto delegate = m_delegate.lock())
        delegate->willDismissWithButtonIndex(*this, index);
}

void ActionSheet::tellDidDismiss(int index)
{
    if (auto delegate = m_delegate.lock())
        delegate->didDismissWithButtonIndex(*this, index);
}

} // namespace ui
