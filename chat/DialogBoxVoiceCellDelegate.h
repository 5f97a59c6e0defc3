#pragma once

// What a voice bubble cell of the feedback chat tells its delegate (the chat screen): a tap on
// the bubble, with the speaker icon to animate, and a long press. The cell holds its delegate
// weakly.

#include <memory>

class MyDialogObj;

namespace ui {
class ImageView;
} // namespace ui

class DialogBoxVoiceCellDelegate {
public:
    virtual ~DialogBoxVoiceCellDelegate() = default;
    virtual void
    clickImageToBeginVoice(const std::shared_ptr<MyDialogObj>& message,
                           const std::shared_ptr<ui::ImageView>& andChangeVoiceImg) = 0;
    virtual void longPressThisMessage(const std::shared_ptr<MyDialogObj>& message) = 0;
};
