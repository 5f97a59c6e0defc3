#pragma once

// What an RZPopUpSubViewController tells its owner; every call is optional.

class RZPopUpSubViewControllerDelegate {
public:
    virtual ~RZPopUpSubViewControllerDelegate() = default;
    /// The closing animation has ended: the owner takes the pop-up's view away.
    virtual void closeAnimationFinished() {}
    /// The pop-up's view is about to disappear.
    virtual void willDidUnLoad() {}
    /// The user tapped outside the panel, or the panel's own close control: the pop-up does not
    /// close itself, the owner decides.
    virtual void onCloseButtonClicked() {}
};
