#pragma once

// What a photo bubble cell of the feedback chat tells its delegate (the chat screen): a tap on
// the photo, a tap on the failure icon, a long press. The cell holds its delegate weakly.

#include <cstdint>
#include <memory>

class MyDialogObj;

class DialogBoxImgCellDelegate {
public:
    virtual ~DialogBoxImgCellDelegate() = default;
    /// A tap on the photo bubble.
    virtual void clickImgToDetail(const std::shared_ptr<MyDialogObj>& message) = 0;
    /// A tap on the failure icon; `atIndex` is the list index the cell was laid out with.
    virtual void clickImgToReSeed(const std::shared_ptr<MyDialogObj>& message, int64_t atIndex) = 0;
    /// A long press on the photo bubble.
    virtual void longPressThisMessage(const std::shared_ptr<MyDialogObj>& message,
                                      int64_t atIndex) = 0;
};
