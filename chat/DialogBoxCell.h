#pragma once

// DialogBoxCell is the common base of the feedback chat's bubble cells (text, photo, voice): one
// table row a message, built once for its reuse identifier and laid out again for each message it
// shows. It gives the parts every bubble row has: the time line at the top, the avatar, and for
// the user's own messages a spinner while sending and a failure icon once sending failed.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "uikit/ActivityIndicatorView.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class GestureRecognizer;
class ImageView;
class Label;
} // namespace ui

class MyDialogObj;

class DialogBoxCell : public ui::TableViewCell {
    UI_CLASS(DialogBoxCell)

    /// What an own message's flags say about its upload.
    enum class SendState { Sending, Sent, Failed };
    static SendState sendState(const MyDialogObj& message);

    /// Bubble pictures and their caps.
    static constexpr const char* kOwnBubble = "feedback_User";
    static constexpr const char* kStaffBubble = "feedback_Server";
    static constexpr const char* kOwnAvatar = "vip";
    static constexpr const char* kStaffAvatar = "plq";
    static constexpr const char* kFailureIcon = "sendFaildImg.png";
    /// How long a finger rests on a bubble before it counts as a long press.
    static constexpr double kLongPressSeconds = 1.0;
    /// The width the chat lays its rows out in.
    static constexpr double kRowWidth = 320;

    DialogBoxCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    void setSelected(bool selected, bool animated) override
    {
        ui::TableViewCell::setSelected(selected, animated);
    }

protected:
    /// The bubble picture, stretchable between caps of 27 at the sides and `capHeight` above
    /// and below.
    static ui::ImageRef bubbleImage(std::string_view name, double capHeight);
    /// The grey time line at (80, 6, 160, 20), in the content view.
    std::shared_ptr<ui::Label> addTimeLine();
    /// A 30 × 30 avatar picture in the content view.
    std::shared_ptr<ui::ImageView> addAvatar(std::string_view name, const ui::Rect& frame);
    /// The failure icon, taking taps when `onTap` is given (not yet placed).
    std::shared_ptr<ui::ImageView> makeFailureIcon(std::function<void()> onTap);
    /// This cell as the target of its recognisers: their actions run only while it lives.
    /// Needs the cell to be owned by a shared pointer already (after construction).
    std::weak_ptr<ns::Object> selfTarget();
    /// A long-press recogniser on the view that calls `onPress` once per press, when it begins.
    void addLongPress(ui::View& view, std::function<void()> onPress);
    /// A tap recogniser on the view.
    void addTap(ui::View& view, std::function<void()> onTap);
};
