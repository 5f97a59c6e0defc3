#pragma once

// What a ZolPopUpSubViewController tells its owner; both calls are optional.

class ZolPopUpSubViewControllerDelegate {
public:
    virtual ~ZolPopUpSubViewControllerDelegate() = default;
    /// The closing animation has ended: the owner takes the pop-up's view away.
    virtual void closeAnimationFinished() {}
    /// The pop-up's view is about to disappear.
    virtual void willDidUnLoad() {}
};
