#pragma once

// What a text bubble cell of the feedback chat tells its delegate (the chat screen) about an own
// message: a long press on the bubble, a tap on the failure icon. Staff messages report nothing.
// The cell holds its delegate weakly.

#include <memory>

class MyDialogObj;

class DialogBoxTextCellDelegate {
public:
    virtual ~DialogBoxTextCellDelegate() = default;
    virtual void longPressThisMessage(const std::shared_ptr<MyDialogObj>& message) = 0;
    virtual void clickTextToReSeed(const std::shared_ptr<MyDialogObj>& message) = 0;
};
