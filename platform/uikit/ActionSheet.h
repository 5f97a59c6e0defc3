#pragma once

// An action sheet: a title and a column of buttons that rises from the bottom of the screen,
// the cancel button apart at the bottom. Buttons are numbered as the platform numbers them: the
// destructive button first when given, the other buttons in order, the cancel button last. Its
// delegate (held weakly) hears, for a tap on a button: clicked, will-dismiss, then did-dismiss
// once the sheet has slid away. Main thread only.
//
// As the alert view's, the delegate lives in the class runtime's way: UIActionSheet's "delegate"
// property (its setter a method of the class's table), messages of "UIActionSheetDelegate" sent
// once the delegate responds; a C++ ActionSheetDelegate is assigned through the setter as an
// object that stands for it, and so is the initialiser's delegate.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/DelegateSlot.h"
#include "uikit/AlertPanel.h"

namespace ui {

class ActionSheet;
class Toolbar;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int buttonIndex) { (void)buttonIndex; }
    /// The system takes the sheet away (the sheet then dismisses with its cancel index).
    virtual void actionSheetCancel(ActionSheet&) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void willDismissWithButtonIndex(ActionSheet&, int buttonIndex) { (void)buttonIndex; }
    virtual void didDismissWithButtonIndex(ActionSheet&, int buttonIndex) { (void)buttonIndex; }
};

class ActionSheet : public AlertPanel {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    ActionSheet();

    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<ActionSheetDelegate> delegate() const;
    /// Assigns a C++ delegate through the "setDelegate:" method.
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate);
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }
    /// The destructive (red) button's index, or -1.
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const override;

    /// Shows the sheet at the bottom of the screen (the view only says where it was asked
    /// from; on a phone the sheet always rises from the screen's bottom).
    void showInView(const View& view);
    void showFromToolbar(const Toolbar& toolbar);
    void showFromTabBar(const View& tabBar);
    /// What the system does when it takes the sheet away: the delegate's actionSheetCancel,
    /// then the dismissal with the cancel index.
    void cancel();

    void layoutPanel(const Rect& windowBounds) override;
    std::string className() const override { return "UIActionSheet"; }

protected:
    void tellClicked(int index) override;
    void tellWillPresent() override;
    void tellDidPresent() override;
    void tellWillDismiss(int index) override;
    void tellDidDismiss(int index) override;

private:
    void show();

    rt::DelegateSlot m_delegate;
    int m_destructiveButtonIndex = -1;
    // The white groups behind the buttons: the main group and the cancel button's.
    std::shared_ptr<View> m_mainGroup;
    std::shared_ptr<View> m_cancelGroup;
    std::vector<ViewRef> m_separators;
};

} // namespace ui
