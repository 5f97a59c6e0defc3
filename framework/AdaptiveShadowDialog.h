#pragma once

// A dark rounded dialog: a message, an optional question line and two stacked image buttons
// (confirm above cancel), sized to its text and centred vertically on the 460-point screen area.
// A message taller than 200 points gets a 300-point scrolling text view. Screens show it inside
// a pop-up panel (ZolPopUpSubViewController), set the buttons' titles and actions and may hide
// the cancel button. Its x and width are never changed. Main thread only.

#include <memory>
#include <optional>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Label;
class TextView;
} // namespace ui

class AdaptiveShadowDialog : public ui::View {
    UI_CLASS(AdaptiveShadowDialog)

    /// The buttons' background images.
    static constexpr const char* kConfirmImage = "update_confirm_right";
    static constexpr const char* kCancelImage = "update_confirm_wrong";

    /// The dialog's parts in the frame (callers pass (10, 0, 300, 200)).
    explicit AdaptiveShadowDialog(const ui::Rect& frame = ui::Rect());

    /// Shows the message and the question (none: no question line, the confirm button moves up
    /// into its place; "" counts as a question) and lays the whole dialog out again.
    void setAlertContent(std::string_view message, std::optional<std::string_view> withQues);
    /// Changes the message only, without laying anything out.
    void setAlertContentWithoutResize(std::string_view message);

    const std::shared_ptr<ui::TextView>& info() const { return m_info; }
    void setInfo(std::shared_ptr<ui::TextView> info) { m_info = std::move(info); }
    const std::shared_ptr<ui::Label>& ques() const { return m_ques; }
    void setQues(std::shared_ptr<ui::Label> ques) { m_ques = std::move(ques); }
    const std::shared_ptr<ui::Button>& confirmButton() const { return m_confirmButton; }
    void setConfirmButton(std::shared_ptr<ui::Button> button)
    {
        m_confirmButton = std::move(button);
    }
    const std::shared_ptr<ui::Button>& cancelButton() const { return m_cancelButton; }
    void setCancelButton(std::shared_ptr<ui::Button> button) { m_cancelButton = std::move(button); }

private:
    std::shared_ptr<ui::TextView> m_info;
    std::shared_ptr<ui::Label> m_ques;
    std::shared_ptr<ui::Button> m_confirmButton;
    std::shared_ptr<ui::Button> m_cancelButton;
};
