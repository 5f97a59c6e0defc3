/*
 * Base for alert-style panels: it holds the title label and the buttons, hands a record of them to
 * AlertWindow on presenting, and reports to the delegate through the subclass's tell hooks. A tap
 * goes from the button's action through buttonTapped to tellClicked and then
 * dismissWithClickedButtonIndex. present and dismiss schedule did-present and did-dismiss on
 * AnimationScheduler with lambdas holding the shared panel, so it lives until they run. m_visible
 * stops a second present or dismiss, and m_presentation lets a dismissal cancel a pending
 * did-present.
 */
#include "uikit/AlertPanel.h"

#include <algorithm>

#include "foundation/MainThread.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Button.h"
#include "uikit/Label.h"

namespace ui {

namespace {

const Color kTint = Color::rgb(0, 122.0 / 255, 1);

} // namespace

AlertPanel::AlertPanel()
{
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(m_titleLabel);
}

std::shared_ptr<AlertPanel> AlertPanel::sharedPanel()
{
    // present and dismissWithClickedButtonIndex take this shared pointer to keep the panel alive;
    // present does nothing when it is null.
    return std::static_pointer_cast<AlertPanel>(sharedView());
}

const std::string& AlertPanel::title() const
{
    return m_titleLabel->text();
}

void AlertPanel::setTitle(std::string title)
{
    m_titleLabel->setText(std::move(title));
    // Only a shown panel is laid out again, in its superview's bounds or else its own.
    if (m_visible)
        layoutPanel(superview() ? superview()->bounds() : bounds());
}

int AlertPanel::addButtonWithTitle(std::string title)
{
    auto button = std::make_shared<Button>(Rect(), ButtonType::Custom);
    button->setTitle(std::move(title), kControlStateNormal);
    button->setTitleColor(kTint, kControlStateNormal);
    button->setTitleColor(kTint.withAlpha(0.2), kControlStateHighlighted);
    button->setTitleColor(Color::white(0.6), kControlStateDisabled);
    button->titleLabel()->setFont(Font::systemFont(17));
    // The panel is found from the button at the tap: a button made while the panel is still
    // being constructed cannot hold a reference to it yet.
    button->addAction(
        [](Control& sender) {
            // The lambda captures nothing, so the panel is found as the button's superview; a
            // button not inside an AlertPanel ignores taps.
            auto panel = std::dynamic_pointer_cast<AlertPanel>(sender.superview());
            if (!panel)
                return;
            const auto& all = panel->m_buttons;
            auto found = std::find_if(all.begin(), all.end(), [&sender](const auto& each) {
                return each.get() == &sender;
            });
            if (found != all.end())
                panel->buttonTapped(static_cast<int>(found - all.begin()));
        },
        kControlEventTouchUpInside);
    addSubview(button);
    m_buttons.push_back(button);
    if (m_visible)
        layoutPanel(superview() ? superview()->bounds() : bounds());
    // Indexes count from 0 in order of adding.
    return static_cast<int>(m_buttons.size()) - 1;
}

std::optional<std::string> AlertPanel::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return m_buttons[size_t(index)]->titleForState(kControlStateNormal);
}

void AlertPanel::setCancelButtonIndex(int index)
{
    // Out-of-range values clear the cancel button: with two buttons, 2 or -5 both give -1.
    m_cancelButtonIndex = index >= 0 && index < numberOfButtons() ? index : -1;
}

int AlertPanel::firstOtherButtonIndex() const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        // With the cancel button at 0 and two buttons this answers 1; with only a cancel button it
        // answers -1.
        if (index != m_cancelButtonIndex)
            return index;
    }
    return -1;
}

std::shared_ptr<Button> AlertPanel::buttonAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return nullptr;
    return m_buttons[size_t(index)];
}

int AlertPanel::indexOfButtonWithTitle(const std::string& title) const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (buttonTitleAtIndex(index) == title)
            return index;
    }
    return -1;
}

void AlertPanel::present(AlertWindow::Kind kind, const std::string& message)
{
    ns::assertMainThread();
    // A second present while shown is ignored, so will-present is sent once per showing.
    if (m_visible)
        return;
    auto self = sharedPanel();
    if (!self)
        return;
    m_visible = true;
    // The timer compares this number later; a dismissal in between bumps m_presentation, so a
    // stale did-present is dropped.
    unsigned presentation = ++m_presentation;
    tellWillPresent();
    AlertWindow::Record record;
    record.kind = kind;
    record.title = title();
    record.message = message;
    for (int index = 0; index < numberOfButtons(); ++index)
        record.buttonTitles.push_back(buttonTitleAtIndex(index).value_or(std::string()));
    record.cancelButtonIndex = m_cancelButtonIndex;
    record.tag = tag();
    AlertWindow::show(self, std::move(record));
    // The timer holds the panel: the platform keeps a shown alert alive on its own.
    AnimationScheduler::schedule(kPresentDuration, [self, presentation] {
        if (self->m_visible && self->m_presentation == presentation)
            self->tellDidPresent();
    });
}

void AlertPanel::buttonTapped(int index)
{
    if (!m_visible)
        return;
    // Holds the panel across tellClicked, where the delegate may release its last reference.
    auto keep = sharedPanel();
    tellClicked(index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertPanel::dismissWithClickedButtonIndex(int index, bool animated)
{
    ns::assertMainThread();
    if (!m_visible)
        return;
    auto self = sharedPanel();
    m_visible = false;
    // Invalidates a did-present still waiting from this showing.
    ++m_presentation;
    tellWillDismiss(index);
    AlertWindow::remove(*this);
    if (!animated) {
        // Without animation did-dismiss follows will-dismiss at once, with no timer.
        tellDidDismiss(index);
        return;
    }
    // The timer holds the panel until its delegate has heard did-dismiss.
    AnimationScheduler::schedule(kDismissDuration, [self, index] { self->tellDidDismiss(index); });
}

void AlertPanel::forgetPresentation()
{
    // Sends nothing and drops a pending did-present; a did-dismiss already scheduled still fires,
    // as its timer does not check the counter.
    m_visible = false;
    ++m_presentation;
}

} // namespace ui
