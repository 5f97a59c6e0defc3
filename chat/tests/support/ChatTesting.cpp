#include "support/ChatTesting.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "chat/DialogArchive.h"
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
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"
#include "uikit/Window.h"

namespace chattest {

namespace {

[[maybe_unused]] const bool g_described =
    rt::describe<ChatOpener>("ChatOpener", [](rt::ClassBuilder<ChatOpener>& opener) {
        opener.method("dialogBoxBackToSomeView:",
                      [](ChatOpener& screen, rt::Id) { screen.dialogBoxBackToSomeView(); });
    });

} // namespace

std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "chat"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / name).string();
}

std::shared_ptr<DialogBoxViewController> ChatOpener::showFeedback(const std::string& hostUrl,
                                                                  bool comingSet)
{
    auto chat = ui::ClassRegistry::make<ui::ViewController>("DialogBoxViewController");
    if (!chat || !navigationController())
        return nullptr;
    auto me = std::static_pointer_cast<ChatOpener>(shared_from_this());
    rt::sendIfResponds(chat, rt::Selector("set_delegate:"), rt::Id(me));
    auto token = BrimolaToken::getFromSystem().value();
    rt::sendIfResponds(chat, rt::Selector("setFeedbackUserToken:"),
                       token ? ns::Value(*token) : ns::Value());

    backButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, 30));
    backButton->setImage(zol::tImageNamed("home_screen_back"), ui::kControlStateNormal);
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
    const ui::Color titleColor =
        skin && skin->naviTextColor() ? *skin->naviTextColor() : ui::Color::blackColor();
    rt::sendIfResponds(chat, rt::Selector("setTitle:andFont:andTitleColor:"), zol::localize("反馈"),
                       std::make_shared<ui::FontObject>(ui::Font::boldSystemFont(20)),
                       std::make_shared<ui::ColorObject>(titleColor));
    rt::sendIfResponds(chat, rt::Selector("setIsCommingSetView:"), comingSet);
    navigationController()->pushViewController(chat, true);
    return std::dynamic_pointer_cast<DialogBoxViewController>(chat);
}

void ChatOpener::dialogBoxBackToSomeView()
{
    ++backs;
    if (auto navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

struct HeldReply::Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

HeldReply::HeldReply(devserver::Server& server, const std::string& path, devserver::Reply reply)
    : m_gate(std::make_shared<Gate>())
{
    server.handle(path, [gate = m_gate, reply](const devserver::LoggedRequest&) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return reply;
    });
}

HeldReply::~HeldReply()
{
    release();
}

void HeldReply::release()
{
    std::lock_guard lock(m_gate->mutex);
    m_gate->open = true;
    m_gate->opened.notify_all();
}

std::string photoPNG(double width, double height)
{
    auto context = cg::Context::imageContext(cg::Size{width, height}, true, 1);
    context->setFillColor(cg::Color::rgb(0.55, 0.75, 0.95));
    context->fillRect(cg::Rect(0, 0, width, height));
    context->setFillColor(cg::Color::rgb(0.35, 0.65, 0.3));
    context->fillEllipseInRect(cg::Rect(-width / 4, height * 0.55, width * 1.5, height));
    context->setFillColor(cg::Color::rgb(1, 0.8, 0.2));
    context->fillEllipseInRect(cg::Rect(width * 0.65, height * 0.12, width * 0.2, width * 0.2));
    return cg::pngRepresentation(cg::Image::withBitmap(context->makeBitmap())).toString();
}

std::string writeDocument(const std::string& name, const std::string& bytes)
{
    const std::string path = ns::Sandbox::documentsDirectory() + "/" + name;
    EXPECT_TRUE(
        ns::writeDataToFile(ns::Data::fromString(bytes), path, ns::DataWritingOptions::Atomic));
    return path;
}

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
    token.setValueAndSave(std::string(kToken));
    feedback = std::make_unique<devserver::FeedbackServer>(server, ":memory:");
    opener = std::make_shared<ChatOpener>();
    navigation = std::make_shared<ui::NavigationController>(opener);
    window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    ui::testing::waitForIdle();
}

ChatScreenTest::~ChatScreenTest()
{
    // Whatever the chat still runs ends with it, before the server goes; so do its uploads,
    // which would outlive it.
    DialogOutbox::shared().forgetAll();
    chat.reset();
    navigation->popToRootViewControllerAnimated(false);
    ui::testing::waitForIdle();
    ns::testing::pumpMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    zol::setCurrentLanguageProvider(previousLanguage);
}

void ChatScreenTest::open(bool comingSet, bool waitForHistory)
{
    chat = opener->showFeedback(feedback->baseURL(), comingSet);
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

void ChatScreenTest::advance(double seconds)
{
    clock.advance(seconds);
    ns::testing::drainMainLoop();
}

void ChatScreenTest::writeScreen(const std::string& name)
{
    ui::testing::waitForIdle();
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
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        text += "|" + alert->buttonTitleAtIndex(i).value_or("");
    return text;
}

} // namespace chattest
