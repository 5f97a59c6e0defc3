#include "support/ChatTesting.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "avfoundation/AudioInput.h"
#include "chat/DialogArchive.h"
#include "chat/DialogBoxImgCell.h"
#include "chat/DialogBoxTextCell.h"
#include "chat/DialogBoxViewController.h"
#include "chat/DialogOutbox.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "core/BrimolaToken.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ColorObject.h"
#include "uikit/FontObject.h"
#include "uikit/ImageView.h"
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/SystemAutomation.h"
#include "uikit/TableView.h"
#include "uikit/Toolbar.h"
#include "uikit/Window.h"

namespace chattest {

namespace {

// Registers ChatOpener with the class runtime so the chat's delegate message
// "dialogBoxBackToSomeView:" reaches the C++ method; the flag only makes the registration run
// during static initialisation.
[[maybe_unused]] const bool g_described =
    rt::describe<ChatOpener>("ChatOpener", [](rt::ClassBuilder<ChatOpener>& opener) {
        // The argument sent with the message is ignored.
        opener.method("dialogBoxBackToSomeView:",
                      [](ChatOpener& screen, rt::Id) { screen.dialogBoxBackToSomeView(); });
    });

} // namespace

std::string screenPath(const std::string& name)
{
    // An unset or empty build directory falls back to the system temp directory.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "chat"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    // create_directories also succeeds when the directory already exists, so every call may run
    // it.
    std::filesystem::create_directories(directory);
    return (directory / name).string();
}

std::shared_ptr<DialogBoxViewController> ChatOpener::showFeedback(const std::string& hostUrl,
                                                                  bool comingSet)
{
    // If the class lookup fails or the opener is not inside a navigation controller, the result is
    // null and nothing is pushed.
    auto chat = ui::ClassRegistry::make<ui::ViewController>("DialogBoxViewController");
    if (!chat || !navigationController())
        return nullptr;
    // shared_from_this needs the opener to be owned by a shared_ptr already, as the fixture makes
    // it.
    auto me = std::static_pointer_cast<ChatOpener>(shared_from_this());
    rt::sendIfResponds(chat, rt::Selector("set_delegate:"), rt::Id(me));
    // When no token is stored, the chat is sent an empty ns::Value instead of a string.
    auto token = BrimolaToken::getFromSystem().value();
    rt::sendIfResponds(chat, rt::Selector("setFeedbackUserToken:"),
                       token ? ns::Value(*token) : ns::Value());

    backButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, 30));
    backButton->setImage(zol::tImageNamed("home_screen_back"), ui::kControlStateNormal);
    // The tap handler holds the chat and the button weakly, so the button the chat keeps cannot
    // keep the chat alive; once the chat is gone a tap does nothing.
    std::weak_ptr<ui::ViewController> weakChat = chat;
    std::weak_ptr<ui::Button> weakBack = backButton;
    backButton->addTarget(
        weakChat,
        [weakChat, weakBack](ui::Control&) {
            if (auto locked = weakChat.lock())
                rt::sendIfResponds(locked, rt::Selector("backItemFunction:"),
                                   rt::Id(weakBack.lock()));
        },
        ui::kControlEventTouchUpInside);
    rt::sendIfResponds(chat, rt::Selector("setBackItem:"),
                       ui::BarButtonItem::withCustomView(backButton));
    rt::sendIfResponds(chat, rt::Selector("setFeedbackHostUrl:"), hostUrl);
    auto skin = Skin::selected();
    // Uses the skin's navigation text color when the skin has one, otherwise black.
    const ui::Color titleColor =
        skin && skin->naviTextColor() ? *skin->naviTextColor() : ui::Color::blackColor();
    rt::sendIfResponds(chat, rt::Selector("setTitle:andFont:andTitleColor:"), zol::localize("反馈"),
                       std::make_shared<ui::FontObject>(ui::Font::boldSystemFont(20)),
                       std::make_shared<ui::ColorObject>(titleColor));
    rt::sendIfResponds(chat, rt::Selector("setIsCommingSetView:"), comingSet);
    navigationController()->pushViewController(chat, true);
    // Answers null if the made controller is not a DialogBoxViewController, though the push has
    // already happened.
    return std::dynamic_pointer_cast<DialogBoxViewController>(chat);
}

void ChatOpener::dialogBoxBackToSomeView()
{
    // Counted even when there is no navigation controller to pop.
    ++backs;
    if (auto navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// Shared by the HeldReply and each handler call, so a request still waiting after the HeldReply is
// gone keeps the mutex and flag alive.
struct HeldReply::Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

HeldReply::HeldReply(devserver::Server& server, const std::string& path, devserver::Reply reply)
    : m_gate(std::make_shared<Gate>())
{
    // Each request blocks its server thread until the gate opens; after that, every later request
    // is answered at once with the same reply.
    server.handle(path, [gate = m_gate, reply](const devserver::LoggedRequest&) {
        std::unique_lock lock(gate->mutex);
        // The predicate guards against spurious wakeups and returns at once if the gate opened
        // before the request came.
        gate->opened.wait(lock, [&] { return gate->open; });
        return reply;
    });
}

HeldReply::~HeldReply()
{
    // Opening in the destructor leaves no server thread blocked on a request the test left held.
    release();
}

void HeldReply::release()
{
    std::lock_guard lock(m_gate->mutex);
    // The flag is set under the mutex, so a waiter cannot test it and start waiting between the
    // set and the notify.
    m_gate->open = true;
    m_gate->opened.notify_all();
}

std::string photoPNG(double width, double height)
{
    // Opaque context at scale 1, so the PNG is width × height pixels.
    auto context = cg::Context::imageContext(cg::Size{width, height}, true, 1);
    context->setFillColor(cg::Color::rgb(0.55, 0.75, 0.95));
    context->fillRect(cg::Rect(0, 0, width, height));
    context->setFillColor(cg::Color::rgb(0.35, 0.65, 0.3));
    // The hill ellipse starts left of the image and runs below it, so only its upper arc shows;
    // for 200 × 150 it is x −50, y 82.5, 300 wide and 150 high.
    context->fillEllipseInRect(cg::Rect(-width / 4, height * 0.55, width * 1.5, height));
    context->setFillColor(cg::Color::rgb(1, 0.8, 0.2));
    // Both sides of the sun are a fifth of the width, so it is a circle whatever the height.
    context->fillEllipseInRect(cg::Rect(width * 0.65, height * 0.12, width * 0.2, width * 0.2));
    return cg::pngRepresentation(cg::Image::withBitmap(context->makeBitmap())).toString();
}

std::string writeDocument(const std::string& name, const std::string& bytes)
{
    const std::string path = ns::Sandbox::documentsDirectory() + "/" + name;
    // A failed write fails the test, but the path is still returned.
    EXPECT_TRUE(
        ns::writeDataToFile(ns::Data::fromString(bytes), path, ns::DataWritingOptions::Atomic));
    return path;
}

// The Shanghai zone stays the default for the fixture's life; the previous language provider is
// kept so the destructor can put it back.
ChatScreenTest::ChatScreenTest()
    : zone(*ns::TimeZone::named("Asia/Shanghai")),
      previousLanguage(zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); }))
{
    uitest::resetToolkit();
    ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
    ui::testing::setInstantAnimations(true);
    Skin::useClassic();
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{"zh-Hans", "en"},
                                                        DialogBoxViewController::kLanguagesKey);
    BrimolaToken token;
    // This is the token showFeedback reads back through BrimolaToken::getFromSystem.
    token.setValueAndSave(std::string(kToken));
    feedback = std::make_unique<devserver::FeedbackServer>(server, ":memory:");
    opener = std::make_shared<ChatOpener>();
    navigation = std::make_shared<ui::NavigationController>(opener);
    window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The opener must sit in a navigation controller before open(), since showFeedback answers
    // null without one.
    ui::testing::waitForIdle();
}

ChatScreenTest::~ChatScreenTest()
{
    // Whatever the chat still runs ends with it, before the server goes; so do its uploads,
    // which would outlive it.
    DialogOutbox::shared().forgetAll();
    // Members are destroyed after this body in reverse declaration order, so the server outlives
    // the chat dropped here.
    chat.reset();
    navigation->popToRootViewControllerAnimated(false);
    ui::testing::waitForIdle();
    // Waiting for archive writes keeps a write of this test from landing in the next one.
    ns::testing::pumpMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    zol::setCurrentLanguageProvider(previousLanguage);
}

void ChatScreenTest::open(bool comingSet, bool waitForHistory)
{
    chat = opener->showFeedback(hostUrl.empty() ? feedback->baseURL() : hostUrl, comingSet);
    ASSERT_TRUE(chat);
    ui::testing::waitForIdle();
    if (waitForHistory)
        waitForAnswer();
}

void ChatScreenTest::waitForAnswer()
{
    ns::testing::runMainLoopUntil([this] { return chat->backBarButtonItem()->isEnabled(); });
    ui::testing::waitForIdle();
}

void ChatScreenTest::waitForRequests()
{
    ns::testing::runMainLoopUntil([this] { return chat->runningRequestCount() == 0; });
    ui::testing::waitForIdle();
}

// Runs what became due on the main loop after the manual clock moves, so timers set against that
// clock fire.
void ChatScreenTest::advance(double seconds)
{
    clock.advance(seconds);
    ns::testing::drainMainLoop();
}

void ChatScreenTest::writeScreen(const std::string& name)
{
    ui::testing::waitForIdle();
    // The render's result must be false for the check to pass; the name is printed when it is not.
    EXPECT_FALSE(ui::testing::renderScreen(screenPath(name))) << name;
}

std::vector<devserver::LoggedRequest> ChatScreenTest::requests(const char* name) const
{
    return server.requests(feedback->path(name));
}

std::shared_ptr<ui::TableViewCell> ChatScreenTest::cellAt(int row) const
{
    return chat->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
}

// An index out of range, or a staff message at that index, gives null.
std::shared_ptr<MyDialogObj> ChatScreenTest::mine(size_t index) const
{
    if (index >= chat->dataSourceArr().size())
        return nullptr;
    return std::dynamic_pointer_cast<MyDialogObj>(chat->dataSourceArr()[index]);
}

std::shared_ptr<OtherDialogObj> ChatScreenTest::staff(size_t index) const
{
    if (index >= chat->dataSourceArr().size())
        return nullptr;
    return std::dynamic_pointer_cast<OtherDialogObj>(chat->dataSourceArr()[index]);
}

std::string ChatScreenTest::alertText()
{
    auto alert = ui::testing::visibleAlert();
    if (!alert)
        return "";
    std::string text = alert->title();
    // A title "T" with buttons "A" and "B" gives "T|A|B"; a button without a title adds an empty
    // part.
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        text += "|" + alert->buttonTitleAtIndex(i).value_or("");
    return text;
}

const char* ChatSendingTest::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Text: return "text";
    case Kind::Voice: return "voice";
    case Kind::Photo: return "photo";
    }
    // Reached only for a value outside the three kinds.
    return "";
}

ChatSendingTest::ChatSendingTest()
{
    // Every recording in the sending tests picks up a 440 Hz tone instead of a microphone.
    av::AudioInput::setSource(av::AudioInput::tone(440, 0.5));
}

std::string ChatSendingTest::states(const DialogList& list)
{
    // Each record adds a word and a space; a sent message, a staff reply and a failed message give
    // "+ staff f ".
    std::string text;
    for (const auto& record : list) {
        auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
        if (!mine)
            text += "staff ";
        else if (!mine->isSendServer())
            text += "s ";
        else
            text += mine->isSendDidSuccess() ? "+ " : "f ";
    }
    return text;
}

std::shared_ptr<MyDialogObj> ChatSendingTest::send(Kind kind, const std::string& text)
{
    // The new message is expected at this index once the list grows by one.
    const size_t before = chat->dataSourceArr().size();
    switch (kind) {
    case Kind::Text:
        EXPECT_TRUE(ui::testing::tap(chat->myTextView()));
        EXPECT_TRUE(ui::testing::typeText(text));
        EXPECT_TRUE(ui::testing::tapText("完成"));
        break;
    case Kind::Voice:
        // Taps the voice switch, holds the voice button for 2.2 seconds, then taps the switch
        // again.
        EXPECT_TRUE(ui::testing::tap(chat->voiceChangeBtn()));
        ui::testing::waitForIdle();
        EXPECT_TRUE(ui::testing::longPress(chat->voiceBtn(), 2.2));
        ui::testing::waitForIdle();
        EXPECT_TRUE(ui::testing::tap(chat->voiceChangeBtn()));
        break;
    case Kind::Photo:
        // The toolbar's second item opens a chooser; "本地相册图片" leads to the image picker, which is
        // handed a 200 × 150 PNG.
        EXPECT_TRUE(ui::testing::tap(chat->toolBar()->items()[1]->view()));
        EXPECT_TRUE(ui::testing::chooseAlertButton("本地相册图片"));
        ui::testing::waitForIdle();
        EXPECT_TRUE(ui::testing::pickImage(ns::Data::fromString(photoPNG(200, 150))));
        break;
    }
    // Waits for exactly one more row; mine(before) is null if that row is not an own message.
    ns::testing::runMainLoopUntil([&] { return chat->dataSourceArr().size() == before + 1; });
    ui::testing::waitForIdle();
    return mine(before);
}

DialogList ChatSendingTest::stored()
{
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    // Reads only after pending writes finish; a missing or unreadable archive gives an empty list.
    return DialogArchive::restore().value_or(DialogList());
}

void ChatSendingTest::forgetConversation()
{
    // Waits for writes first, so a pending write cannot put the conversation back after the key is
    // removed.
    stored();
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey(DialogArchive::kDefaultsKey);
}

void ChatSendingTest::killAndReopen(bool waitForHistory)
{
    stored();
    // Dropping the outbox means no upload of the old run continues into the new one.
    DialogOutbox::shared().forgetAll();
    chat.reset();
    navigation->popToRootViewControllerAnimated(false);
    ui::testing::waitForIdle();
    // Reloads the defaults from storage, as a new process would read them.
    ASSERT_TRUE(ns::UserDefaults::standardUserDefaults()->reload());
    // Reopens with comingSet true.
    open(true, waitForHistory);
}

void ChatSendingTest::closeChat()
{
    chat.reset();
    navigation->popToRootViewControllerAnimated(false);
    ui::testing::waitForIdle();
}

std::shared_ptr<ui::ImageView>
ChatSendingTest::failureIcon(const std::shared_ptr<MyDialogObj>& message)
{
    const auto& list = chat->dataSourceArr();
    // Finds the message's row by pointer identity in the chat's list.
    const int row = static_cast<int>(std::find(list.begin(), list.end(), message) - list.begin());
    auto cell = cellAt(row);
    if (auto text = std::dynamic_pointer_cast<DialogBoxTextCell>(cell))
        return text->sendFailImgView();
    if (auto photo = std::dynamic_pointer_cast<DialogBoxImgCell>(cell))
        return photo->sendFailImgView();
    // Any other cell kind gives null.
    return nullptr;
}

void ChatSendingTest::tapFailureIcon(const std::shared_ptr<MyDialogObj>& message, int taps)
{
    auto icon = failureIcon(message);
    // The icon must be in a view hierarchy with a non-empty frame, that is, actually shown.
    ASSERT_TRUE(icon && icon->superview() && !icon->frame().isEmpty())
        << "the row shows its failure icon";
    const ui::Rect bounds = icon->bounds();
    ASSERT_TRUE(ui::testing::tapAt(icon, ui::Point{bounds.midX(), bounds.midY()}, taps));
    ui::testing::waitForIdle();
}

} // namespace chattest
