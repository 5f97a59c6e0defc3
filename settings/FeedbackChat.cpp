/*
 * Builds the feedback chat by its runtime class name and sets it up only through runtime messages.
 * Each message is sent only if the object answers it, so a chat class lacking a setter is still
 * returned. The delegate, token, back item, server address and title are set in turn, and the
 * controller is handed back unpushed.
 */
#include "settings/FeedbackChat.h"

#include "core/BrimolaSetting.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "foundation/Format.h"
#include "framework/Skin.h"
#include "framework/ZolViewController.h"
#include "runtime/Messaging.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ColorObject.h"
#include "uikit/FontObject.h"

namespace settings {

namespace {

constexpr double kChatTitleFontSize = 20;
constexpr const char* kFeedbackTitle = "反馈";
constexpr const char* kBackImage = "home_screen_back";

// The messages that set up the chat.
const rt::Selector kSetChatDelegate("set_delegate:");
const rt::Selector kSetFeedbackUserToken("setFeedbackUserToken:");
const rt::Selector kSetBackItem("setBackItem:");
const rt::Selector kBackItemFunction("backItemFunction:");
const rt::Selector kSetFeedbackHostUrl("setFeedbackHostUrl:");
const rt::Selector kSetChatTitle("setTitle:andFont:andTitleColor:");

ns::Value loginToken()
{
    // With no stored token an empty value is sent instead of skipping the message.
    auto token = BrimolaToken::getFromSystem().value();
    return token ? ns::Value(*token) : ns::Value();
}

} // namespace

std::shared_ptr<ui::ViewController> makeFeedbackChat(const std::shared_ptr<ns::Object>& delegate)
{
    auto chat = ui::ClassRegistry::make<ui::ViewController>(kFeedbackChatClass);
    // With no chat class registered the result is null, and the caller gets nothing to push.
    if (!chat)
        return nullptr;
    rt::sendIfResponds(chat, kSetChatDelegate, rt::Id(delegate));
    rt::sendIfResponds(chat, kSetFeedbackUserToken, loginToken());

    auto back = ZolViewController::frontImageButton(kBackImage);
    // Weak captures keep the closure from holding the chat and the button alive; once the chat is
    // gone, a tap does nothing.
    std::weak_ptr<ui::ViewController> weakChat = chat;
    std::weak_ptr<ui::Button> weakBack = back;
    back->addTarget(
        weakChat,
        [weakChat, weakBack](ui::Control&) {
            if (auto locked = weakChat.lock())
                rt::sendIfResponds(locked, kBackItemFunction, rt::Id(weakBack.lock()));
        },
        ui::kControlEventTouchUpInside);
    rt::sendIfResponds(chat, kSetBackItem, ui::BarButtonItem::withCustomView(back));

    // A missing server address becomes empty, so the chat then receives "/" alone.
    const std::string server = BrimolaSetting::sharedSetting()->serverUrl().value_or(std::string());
    rt::sendIfResponds(chat, kSetFeedbackHostUrl, ns::format("%s/", server.c_str()));
    auto skin = Skin::selected();
    // Uses the selected skin's navigation text colour, falling back to black when there is no skin
    // or the skin sets none.
    const ui::Color titleColor =
        skin && skin->naviTextColor() ? *skin->naviTextColor() : ui::Color::blackColor();
    rt::sendIfResponds(
        chat, kSetChatTitle, zol::localize(kFeedbackTitle),
        std::make_shared<ui::FontObject>(ui::Font::boldSystemFont(kChatTitleFontSize)),
        std::make_shared<ui::ColorObject>(titleColor));
    return chat;
}

} // namespace settings
