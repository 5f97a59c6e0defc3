#pragma once

// An alert: a title, a message and buttons in a box over the dimmed screen. The cancel button,
// when given, is button 0 and the other buttons follow in order. Its delegate (held weakly)
// hears, for a tap on a button: clicked, will-dismiss, then did-dismiss once the alert has
// faded. The alert's subviews are its title label, then its message label, then its buttons.
// Main thread only.
//
// The delegate lives in the class runtime's way (runtime/DelegateSlot.h): the class UIAlertView
// has a "delegate" property whose setter, a method of its table, stores the object; every
// delegate message is a message (protocol "UIAlertViewDelegate") sent once the delegate
// responds to it. A C++ AlertViewDelegate is assigned through that setter too, as an object that
// stands for it; the initialiser's delegate goes through the setter as well.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/DelegateSlot.h"
#include "uikit/AlertPanel.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int buttonIndex) { (void)buttonIndex; }
    /// The system takes the alert away (the alert then dismisses with its cancel index).
    virtual void alertViewCancel(AlertView&) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void willDismissWithButtonIndex(AlertView&, int buttonIndex) { (void)buttonIndex; }
    virtual void didDismissWithButtonIndex(AlertView&, int buttonIndex) { (void)buttonIndex; }
    /// Asked as the alert shows: whether its first button after the cancel button is enabled.
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

class AlertView : public AlertPanel {
public:
    /// The width of the alert's box.
    static constexpr double kWidth = 270;

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
    AlertView();

    const std::string& message() const;
    void setMessage(std::string message);
    const std::shared_ptr<Label>& messageLabel() const { return m_messageLabel; }
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<AlertViewDelegate> delegate() const;
    /// Assigns a C++ delegate through the "setDelegate:" method.
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate);
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }

    /// Shows the alert over everything (nothing when it already shows).
    void show();
    /// What the system does when it takes the alert away: the delegate's alertViewCancel, then
    /// the dismissal with the cancel index.
    void cancel();

    void layoutPanel(const Rect& windowBounds) override;
    void drawRect(const Rect& rect) override;
    std::string className() const override { return "UIAlertView"; }

protected:
    void tellClicked(int index) override;
    void tellWillPresent() override;
    void tellDidPresent() override;
    void tellWillDismiss(int index) override;
    void tellDidDismiss(int index) override;

private:
    std::shared_ptr<Label> m_messageLabel;
    rt::DelegateSlot m_delegate;
    // The hairlines between the text and the buttons and between buttons, from layoutPanel.
    std::vector<Rect> m_separators;
};

} // namespace ui
