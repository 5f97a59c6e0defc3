#pragma once

// DialogBoxVoiceCell shows one of the user's own voice messages in the feedback chat: a bubble of
// one size on the right with the speaker icon (which the chat animates while the message plays)
// and the duration in whole seconds, and the sending spinner or the failure icon beside it. A tap
// on the bubble and a long press go to the delegate. Main thread only.

#include <memory>
#include <string>

#include "chat/DialogBoxCell.h"
#include "foundation/Value.h"

class DialogBoxVoiceCellDelegate;

class DialogBoxVoiceCell : public DialogBoxCell {
    UI_CLASS(DialogBoxVoiceCell)

    /// The speaker icon at rest.
    static constexpr const char* kSpeakerImage = "left.png";
    /// Every voice row is this high, whatever the message's length.
    static constexpr double kRowHeight = 70;

    /// A voice cell; `includeOtherVoice` is not read.
    static std::shared_ptr<DialogBoxVoiceCell>
    make(ui::TableViewCellStyle style, std::string reuseIdentifier,
         const ns::Value& includeOtherVoice = ns::Value());
    /// Shows an empty message until laid out.
    DialogBoxVoiceCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// Lays the cell out for the message; answers 150 × 70.
    ui::Size reusingWithModel(const std::shared_ptr<MyDialogObj>& message,
                              const ns::Value& includeOtherVoice = ns::Value());
    /// The duration shown for a length in milliseconds: whole seconds and two apostrophes.
    static std::string durationText(const std::string& milliseconds);

    /// The bubble's tap: play or stop.
    void touchUpVoiceImgView();
    /// The bubble's long press: the message's menu.
    void HandleLongPressTheFaildMessage();

    std::shared_ptr<DialogBoxVoiceCellDelegate> _delegate() const { return m_delegate.lock(); }
    void set_delegate(std::weak_ptr<DialogBoxVoiceCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<ui::ImageView>& dialogImgView() const { return m_dialogImgView; }
    const std::shared_ptr<ui::ImageView>& voiceImgView() const { return m_voiceImgView; }
    const std::shared_ptr<ui::Label>& timeLb() const { return m_timeLb; }
    const std::shared_ptr<ui::Label>& currentTimeLb() const { return m_currentTimeLb; }
    const std::shared_ptr<ui::ActivityIndicatorView>& actIndView() const { return m_actIndView; }
    const std::shared_ptr<ui::ImageView>& sendFailImgView() const { return m_sendFailImgView; }
    const std::shared_ptr<ui::ImageView>& headImgView() const { return m_headImgView; }
    const std::shared_ptr<MyDialogObj>& myObj() const { return m_myObj; }

private:
    void build();

    std::shared_ptr<ui::ImageView> m_dialogImgView;
    std::shared_ptr<ui::ImageView> m_voiceImgView;
    std::shared_ptr<ui::Label> m_timeLb;
    std::shared_ptr<ui::Label> m_currentTimeLb;
    std::shared_ptr<ui::ActivityIndicatorView> m_actIndView;
    std::shared_ptr<ui::ImageView> m_sendFailImgView;
    std::shared_ptr<ui::ImageView> m_headImgView;
    std::shared_ptr<MyDialogObj> m_myObj;
    std::weak_ptr<DialogBoxVoiceCellDelegate> m_delegate;
};
