#pragma once

// DialogBoxTextCell shows one text message of the feedback chat as a bubble: the user's own text
// on the right in the user's bubble (with the sending spinner or the failure icon beside it),
// and every message of the support staff on the left in the staff's bubble. The text sits in a
// read-only text view that detects links. A long press on an own bubble, and a tap on its
// failure icon, go to the delegate. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "chat/DialogBoxCell.h"

namespace ui {
class TextView;
} // namespace ui

class DialogBoxTextCellDelegate;
class DialogObj;

class DialogBoxTextCell : public DialogBoxCell {
    UI_CLASS(DialogBoxTextCell)

    /// The marker of a staff cell; any other marker makes an own-message cell.
    static constexpr const char* kHostMarker = "host";
    /// Texts wrap at this width, in the 14-point system font.
    static constexpr double kTextWidth = 205;
    static constexpr double kTextFontSize = 14;

    /// A staff cell when `includeOtherText` is "host", else a cell of own messages.
    static std::shared_ptr<DialogBoxTextCell> make(ui::TableViewCellStyle style,
                                                   std::string reuseIdentifier,
                                                   std::string_view includeOtherText);
    DialogBoxTextCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// Lays the cell out for a staff message (marker "host") or an own message; answers the
    /// row height.
    double reusingWithModel(const std::shared_ptr<DialogObj>& message,
                            std::string_view includeOtherText);
    /// Puts a fresh read-only text view with the label's frame, font and text in the label's
    /// place inside the bubble.
    void replaceLabelWithTextView();
    /// The failure icon's tap: asks the delegate to resend.
    void touchUpFailImgView();
    /// The bubble's long press: the delegate's menu.
    void HandleLongPressTheFaildMessage();

    std::shared_ptr<DialogBoxTextCellDelegate> _delegate() const { return m_delegate.lock(); }
    void set_delegate(std::weak_ptr<DialogBoxTextCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<ui::Label>& dialogLb() const { return m_dialogLb; }
    const std::shared_ptr<ui::ImageView>& dialogImgView() const { return m_dialogImgView; }
    const std::shared_ptr<ui::Label>& currentTimeLb() const { return m_currentTimeLb; }
    /// Own cells only.
    const std::shared_ptr<ui::ActivityIndicatorView>& actIndView() const { return m_actIndView; }
    /// Own cells only.
    const std::shared_ptr<ui::ImageView>& sendFailImgView() const { return m_sendFailImgView; }
    const std::shared_ptr<ui::ImageView>& headImgView() const { return m_headImgView; }
    const std::shared_ptr<ui::TextView>& tempTextView() const { return m_tempTextView; }
    /// The own message shown; null in staff cells.
    const std::shared_ptr<MyDialogObj>& myObj() const { return m_myObj; }

private:
    void build(bool staff);

    std::weak_ptr<DialogBoxTextCellDelegate> m_delegate;
    std::shared_ptr<ui::Label> m_dialogLb;
    std::shared_ptr<ui::ImageView> m_dialogImgView;
    std::shared_ptr<ui::Label> m_currentTimeLb;
    std::shared_ptr<ui::ActivityIndicatorView> m_actIndView;
    std::shared_ptr<ui::ImageView> m_sendFailImgView;
    std::shared_ptr<ui::ImageView> m_headImgView;
    std::shared_ptr<ui::TextView> m_tempTextView;
    std::shared_ptr<MyDialogObj> m_myObj;
};
