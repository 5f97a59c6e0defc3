#pragma once

// The feedback chat as the plug-ins grid and the feedback topics open it. The chat lives in
// another library, so it is made by class name and set up with messages of the class runtime;
// it answers its delegate with the runtime message "dialogBoxBackToSomeView:", which the
// delegate's class describes. Main thread only.

#include <memory>

namespace ns {
class Object;
} // namespace ns

namespace ui {
class ViewController;
} // namespace ui

namespace settings {

/// The runtime class name of the chat.
inline constexpr const char* kFeedbackChatClass = "DialogBoxViewController";

/// A new chat, not yet pushed, set up for `delegate`: the delegate, the login token, a back item
/// (the skin's back picture, its touch sent to the chat's own back action), the server's address
/// with a closing "/" and the title "反馈". Null when no chat class is registered.
std::shared_ptr<ui::ViewController> makeFeedbackChat(const std::shared_ptr<ns::Object>& delegate);

} // namespace settings
