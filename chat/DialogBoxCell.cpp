/*
 * The shared building blocks of the chat's bubble cells, which derived cells call while building
 * and laying out their rows. They add the time line and the avatar to the content view, make
 * stretchable bubble pictures and the failure icon, and attach gesture recognisers whose actions
 * are tied to the cell's lifetime through a weak target. Because selfTarget needs the cell already
 * owned by a shared pointer, the recogniser helpers can run only after construction, never from a
 * constructor.
 */
#include "chat/DialogBoxCell.h"

#include "chat/MyDialogObj.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/LongPressGestureRecognizer.h"
#include "uikit/TapGestureRecognizer.h"

namespace {

const ui::Rect kTimeLineFrame(80, 6, 160, 20);
constexpr double kTimeLineFontSize = 13;
constexpr double kBubbleSideCap = 27;

} // namespace

DialogBoxCell::DialogBoxCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{}

DialogBoxCell::SendState DialogBoxCell::sendState(const MyDialogObj& message)
{
    // A message the server has not yet taken counts as Sending, whatever its success flag says.
    // Only after that does the flag choose: isSendServer true with isSendDidSuccess false gives
    // Failed.
    if (!message.isSendServer())
        return SendState::Sending;
    return message.isSendDidSuccess() ? SendState::Sent : SendState::Failed;
}

ui::ImageRef DialogBoxCell::bubbleImage(std::string_view name, double capHeight)
{
    ui::ImageRef image = ui::Image::named(name);
    // A picture that cannot be found gives null instead of a stretchable image.
    if (!image)
        return nullptr;
    return image->resizableImage(
        ui::EdgeInsets{capHeight, kBubbleSideCap, capHeight, kBubbleSideCap});
}

std::shared_ptr<ui::Label> DialogBoxCell::addTimeLine()
{
    auto label = std::make_shared<ui::Label>(kTimeLineFrame);
    label->setFont(ui::Font::systemFont(kTimeLineFontSize));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::grayColor());
    label->setBackgroundColor(ui::Color::clearColor());
    contentView()->addSubview(label);
    return label;
}

std::shared_ptr<ui::ImageView> DialogBoxCell::addAvatar(std::string_view name,
                                                        const ui::Rect& frame)
{
    auto avatar = std::make_shared<ui::ImageView>(ui::Image::named(name));
    avatar->setFrame(frame);
    contentView()->addSubview(avatar);
    return avatar;
}

std::shared_ptr<ui::ImageView> DialogBoxCell::makeFailureIcon(std::function<void()> onTap)
{
    auto icon = std::make_shared<ui::ImageView>(ui::Image::named(kFailureIcon));
    // Without onTap the icon gets no recogniser and its interaction setting is left untouched.
    if (onTap) {
        icon->setUserInteractionEnabled(true);
        addTap(*icon, std::move(onTap));
    }
    return icon;
}

std::weak_ptr<ns::Object> DialogBoxCell::selfTarget()
{
    // A weak target does not own the cell, so recognisers attached to the cell's own subviews do
    // not keep the cell alive.
    return std::weak_ptr<ns::Object>(std::shared_ptr<ns::Object>(shared_from_this()));
}

void DialogBoxCell::addLongPress(ui::View& view, std::function<void()> onPress)
{
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->setMinimumPressDuration(kLongPressSeconds);
    // A long press reports its beginning and its end; the bubble's menu opens once per press.
    press->addTarget(selfTarget(),
                     [onPress = std::move(onPress)](ui::GestureRecognizer& recognizer) {
                         if (recognizer.state() == ui::GestureRecognizer::State::Began)
                             onPress();
                     });
    view.addGestureRecognizer(press);
}

void DialogBoxCell::addTap(ui::View& view, std::function<void()> onTap)
{
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(selfTarget(), [onTap = std::move(onTap)](ui::GestureRecognizer&) { onTap(); });
    view.addGestureRecognizer(tap);
}
