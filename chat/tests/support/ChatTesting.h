#pragma once

// Helpers of the feedback chat's tests: where screen PNGs go, an opener that makes the chat by
// its class name and sets it up through the class runtime exactly as the plug-ins grid does,
// and a fixture with the feedback server's stand-in on loopback, Shanghai time, simplified
// Chinese texts, a 320 × 480 screen, instant animations and a manual clock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/DialogObj.h"
#include "core/NSString+Zol.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "framework/ZolViewController.h"
#include "uikit/Types.h"

class DialogBoxViewController;
class MyDialogObj;
class OtherDialogObj;

namespace ui {
class Button;
class ImageView;
class NavigationController;
class TableViewCell;
class Window;
} // namespace ui

namespace chattest {

/// The login token the tests store, and the conversation the stand-in keeps for it.
inline constexpr const char* kToken = "user:login:feedback-0123456789";

/// Where a test writes the PNG `name`: build/test-screens/chat/<name>.
std::string screenPath(const std::string& name);

/// The root screen that opens the chat as the plug-ins grid does: by class name, with the
/// messages "set_delegate:", "setFeedbackUserToken:", "setBackItem:" (a bar button whose tap
/// sends the chat "backItemFunction:"), "setFeedbackHostUrl:",
/// "setTitle:andFont:andTitleColor:" and "setIsCommingSetView:", then a push; it answers
/// "dialogBoxBackToSomeView:" by popping back to itself.
class ChatOpener : public ZolViewController {
    UI_CLASS(ChatOpener)

    /// Opens the chat on `hostUrl` with the stored login token; answers it.
    std::shared_ptr<DialogBoxViewController> showFeedback(const std::string& hostUrl,
                                                          bool comingSet);
    /// What the chat tells its delegate when the user leaves.
    void dialogBoxBackToSomeView();

    /// How often the chat said the user left.
    int backs = 0;
    /// The back button the opener gave the chat.
    std::shared_ptr<ui::Button> backButton;
};

/// Answers `path` on the server with `reply`, but only once released: until then the requests
/// wait on the server's threads (the tests' way of keeping a reply in flight). Released when it
/// goes at the latest.
class HeldReply {
public:
    HeldReply(devserver::Server& server, const std::string& path, devserver::Reply reply);
    ~HeldReply();
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;

    void release();

private:
    struct Gate;
    std::shared_ptr<Gate> m_gate;
};

/// A photo of the size (a sky, a hill and a sun) as PNG bytes.
std::string photoPNG(double width, double height);
/// Writes `bytes` as the file `name` in Documents; answers its path.
std::string writeDocument(const std::string& name, const std::string& bytes);

class ChatScreenTest : public ::testing::Test {
protected:
    ChatScreenTest();
    ~ChatScreenTest() override;

    /// Opens the chat from the opener in a window, on `hostUrl` (the stand-in's when empty);
    /// `waitForHistory` waits until the first answer enabled the back item.
    void open(bool comingSet = false, bool waitForHistory = true);
    /// Pumps the main loop until the back item is enabled (the first answer has come).
    void waitForAnswer();
    /// Pumps the main loop until the chat has no request running.
    void waitForRequests();
    /// Lets the clock pass and runs what came due.
    void advance(double seconds);
    /// The PNG of the screen as seen.
    void writeScreen(const std::string& name);
    /// The requests the stand-in received for the feedback path `name`.
    std::vector<devserver::LoggedRequest> requests(const char* name) const;
    /// The visible cell of the row, or null.
    std::shared_ptr<ui::TableViewCell> cellAt(int row) const;
    /// The own message at the index of the chat's list, or null.
    std::shared_ptr<MyDialogObj> mine(size_t index) const;
    std::shared_ptr<OtherDialogObj> staff(size_t index) const;
    /// The text of the visible alert's title and buttons ("title|button|button"), or "".
    static std::string alertText();

    /// The feedback server's address the chat is given; the stand-in's when empty.
    std::string hostUrl;
    ns::testing::ManualClock clock{ns::Date::fromTimeIntervalSince1970(1433124000)};
    ns::TimeZone::ScopedDefault zone;
    zol::LanguageProvider previousLanguage;
    devserver::Server server;
    std::unique_ptr<devserver::FeedbackServer> feedback;
    std::shared_ptr<ChatOpener> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<DialogBoxViewController> chat;
};

/// The chat's own messages sent as a person sends them, and the app killed or sent to the
/// background meanwhile.
class ChatSendingTest : public ChatScreenTest {
protected:
    enum class Kind { Text, Voice, Photo };
    static const char* nameOf(Kind kind);

    ChatSendingTest();

    /// The own messages of a list that are failed, being sent and sent, as "f", "s" and "+";
    /// a staff message as "staff".
    static std::string states(const DialogList& list);
    /// Sends a message of the kind as a person does; answers it once it is listed.
    std::shared_ptr<MyDialogObj> send(Kind kind, const std::string& text = "还在吗？");
    /// The archive as a next run reads it, once what was queued is written.
    static DialogList stored();
    /// A device with no stored conversation (once what was queued is written).
    static void forgetConversation();
    /// The app is killed once the screen showed what it did (the archive written by then), and
    /// started again on the same data: nothing of the old process runs on, its uploads
    /// included; the chat opens again (as a feedback push opens it).
    void killAndReopen(bool waitForHistory = true);
    /// The app goes to the background: its stacks are popped, which closes the chat.
    void closeChat();
    /// The row's failure icon of an own text or photo, or null.
    std::shared_ptr<ui::ImageView> failureIcon(const std::shared_ptr<MyDialogObj>& message);
    /// Taps the middle of that icon `taps` times in a row (a failure when the row shows none).
    void tapFailureIcon(const std::shared_ptr<MyDialogObj>& message, int taps = 1);
};

} // namespace chattest
