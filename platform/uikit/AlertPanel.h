#pragma once

// What alerts and action sheets share: a title, buttons known by index (one of them may be the
// cancel button), showing over every screen in the alert window, and going away in two steps.
// A tap on a button tells the delegate clicked, then will-dismiss at once, then did-dismiss when
// the panel's fade (kDismissDuration) has passed on the clock; showing tells will-present at once
// and did-present when its fade-in has passed. A shown panel stays alive until it has gone,
// whoever else holds it. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/AlertWindow.h"
#include "uikit/View.h"

namespace ui {

class Button;
class Label;

class AlertPanel : public View {
public:
    static constexpr double kPresentDuration = 0.3;
    static constexpr double kDismissDuration = 0.25;

    const std::string& title() const;
    void setTitle(std::string title);

    /// Adds a button; answers its index.
    int addButtonWithTitle(std::string title);
    /// The title of the button at the index, or none.
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    int numberOfButtons() const { return static_cast<int>(m_buttons.size()); }
    /// The cancel button's index, or -1.
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    void setCancelButtonIndex(int index);
    /// The first button that is not the cancel (or destructive) button, or -1.
    virtual int firstOtherButtonIndex() const;
    /// The button view at the index (what a tap hits), or null.
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    /// The button titled `title` (the first such), or -1.
    int indexOfButtonWithTitle(const std::string& title) const;

    bool isVisible() const { return m_visible; }
    /// Takes the panel away as if the button at `index` had been chosen, without the clicked
    /// step.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // Used by the alert window.
    /// Places the panel and its parts within the window's bounds.
    virtual void layoutPanel(const Rect& windowBounds) = 0;
    /// Forgets that the panel shows, telling no one.
    void forgetPresentation();

protected:
    AlertPanel();

    /// Shows the panel in the alert window: will-present now, did-present after the fade-in.
    void present(AlertWindow::Kind kind, const std::string& message);
    /// A tap on the button at `index`: clicked, then the dismissal.
    void buttonTapped(int index);

    // The delegate's messages, sent by the subclass to its own kind of delegate.
    virtual void tellClicked(int index) = 0;
    virtual void tellWillPresent() = 0;
    virtual void tellDidPresent() = 0;
    virtual void tellWillDismiss(int index) = 0;
    virtual void tellDidDismiss(int index) = 0;

    /// Makes the button views (a subclass styles them in layoutPanel).
    const std::vector<std::shared_ptr<Button>>& buttons() const { return m_buttons; }
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }

private:
    std::shared_ptr<AlertPanel> sharedPanel();

    std::shared_ptr<Label> m_titleLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
    int m_cancelButtonIndex = -1;
    bool m_visible = false;
    // Counts presentations, so that a late did-present of an earlier one is not sent.
    unsigned m_presentation = 0;
};

} // namespace ui
