#pragma once

// DialogBoxImgCell shows one of the user's own photos in the feedback chat: the thumbnail in the
// user's bubble on the right, or, while the photo is still on the server, a placeholder with a
// spinner and the download's progress (the download itself belongs to DialogPhotoDownloads, one
// per message). Beside a photo on the device it shows the sending spinner or the failure icon. A
// tap on the bubble, a tap on the failure icon and a long press go to the delegate with the
// message and its list index. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "chat/DialogBoxCell.h"
#include "chat/DialogPhotoDownloads.h"
#include "foundation/Value.h"

namespace ui {
class ProgressView;
} // namespace ui

class DialogBoxImgCellDelegate;

class DialogBoxImgCell : public DialogBoxCell, public DialogPhotoDownloads::Listener {
    UI_CLASS(DialogBoxImgCell)

    static constexpr const char* kPlaceholder = "image_loading";

    /// A photo cell; `includeOtherImage` is not read.
    static std::shared_ptr<DialogBoxImgCell> make(ui::TableViewCellStyle style,
                                                  std::string reuseIdentifier,
                                                  const ns::Value& includeOtherImage = ns::Value());
    DialogBoxImgCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// Lays the cell out for the message at the list index `includeOtherImage` (any value
    /// answering integerValue); the answered height is the row's.
    ui::Size reusingWithModel(const std::shared_ptr<MyDialogObj>& message,
                              const ns::Value& includeOtherImage);
    /// The size the thumbnail is shown at: longer side 100. A missing picture gives 100 × 100
    /// and marks the message as not received (it then shows as failed once handed to the
    /// server).
    ui::Size adjustImageSize(const ui::ImageRef& image);
    /// The image redrawn at its thumbnail size; the scale is not read.
    static ui::ImageRef compressThisImage(const ui::ImageRef& image, double withScale);

    /// The bubble's tap: the photo viewer.
    void touchUpVoiceImgView();
    /// The failure icon's tap: the resend question.
    void touchUpFailImgView();
    /// The bubble's long press: the message's menu.
    void HandleLongPressTheFaildMessage();

    void photoDownloadProgressed(const MyDialogObj& message, float fraction) override;
    void photoDownloadEnded(const MyDialogObj& message) override;

    std::shared_ptr<DialogBoxImgCellDelegate> _delegate() const { return m_delegate.lock(); }
    void set_delegate(std::weak_ptr<DialogBoxImgCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// The list index of the last layout.
    int64_t indexPath() const { return m_indexPath; }
    const std::shared_ptr<ui::ImageView>& dialogImgView() const { return m_dialogImgView; }
    const std::shared_ptr<ui::ImageView>& choiceImgView() const { return m_choiceImgView; }
    const std::shared_ptr<ui::Label>& currentTimeLb() const { return m_currentTimeLb; }
    const std::shared_ptr<ui::ActivityIndicatorView>& actIndView() const { return m_actIndView; }
    /// Made when a failure is shown; null otherwise.
    const std::shared_ptr<ui::ImageView>& sendFailImgView() const { return m_sendFailImgView; }
    const std::shared_ptr<ui::ImageView>& headImgView() const { return m_headImgView; }
    /// The download's progress bar while the photo is fetched; null otherwise.
    const std::shared_ptr<ui::ProgressView>& progress() const { return m_progress; }
    const std::shared_ptr<MyDialogObj>& myObj() const { return m_myObj; }

private:
    void build();
    /// The layout of a photo still on the server.
    ui::Size layoutServerPhoto();
    /// Puts the failure icon, made when there is none in a view, at the frame.
    void showFailureIcon(const ui::Rect& frame);
    void dropFailureIcon();

    std::weak_ptr<DialogBoxImgCellDelegate> m_delegate;
    int64_t m_indexPath = 0;
    std::shared_ptr<ui::ImageView> m_dialogImgView;
    std::shared_ptr<ui::ImageView> m_choiceImgView;
    std::shared_ptr<ui::Label> m_currentTimeLb;
    std::shared_ptr<ui::ActivityIndicatorView> m_actIndView;
    std::shared_ptr<ui::ImageView> m_sendFailImgView;
    std::shared_ptr<ui::ImageView> m_headImgView;
    std::shared_ptr<ui::ProgressView> m_progress;
    std::shared_ptr<MyDialogObj> m_myObj;
};
