#pragma once

// The dynamic delegate of an action sheet (protocol "UIActionSheetDelegate"). Every protocol
// method is a method of its runtime class; each passes the message to the real delegate first
// (when it responds). Notifications then run the block registered for their selector. A click
// schedules the handler kept under its index in handlers() on a later turn of the main queue,
// at most once a presentation: didHandleButtonClick stays YES from then until the did-dismiss
// callback.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"

class BDDynamicUIActionSheetDelegate : public BDDynamicDelegate {
public:
    void clickedButtonAtIndex(const rt::Id& actionSheet, long buttonIndex);
    void willPresentActionSheet(const rt::Id& actionSheet);
    void didPresentActionSheet(const rt::Id& actionSheet);
    void willDismissWithButtonIndex(const rt::Id& actionSheet, long buttonIndex);
    /// The real delegate and the block, then a new presentation may run a handler again.
    void didDismissWithButtonIndex(const rt::Id& actionSheet, long buttonIndex);
    /// The real delegate, then the handler at the sheet's current cancel index, at once.
    void actionSheetCancel(const rt::Id& actionSheet);

    bool didHandleButtonClick() const { return m_didHandleButtonClick; }
    void setDidHandleButtonClick(bool handled) { m_didHandleButtonClick = handled; }

    std::string className() const override { return "BDDynamicUIActionSheetDelegate"; }

private:
    bool m_didHandleButtonClick = false;
};
