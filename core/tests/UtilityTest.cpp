/*
 * Tests Utility's general helpers: values stored by key, the language read from the
 * preferred-language list, the device model, the MAC address, screen height, network reachability
 * from the reachability flags, the application delegate, and the message boxes. Each test first
 * sets global state (user defaults, device, screen, network flags or the shared application) and
 * then calls the helper. The message-box tests drive the alerts through the automation calls and
 * wait for idle after each choice, so the next box is the one found visible.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/LogCapture.h"
#include "uikit/AlertView.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Automation.h"
#include "uikit/Device.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

// Makes language the first entry in AppleLanguages, with fr after it.
void preferLanguage(const char* language)
{
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{language, "fr"},
                                                        "AppleLanguages");
}

// Records each click as (alert tag, button index), in the order the alerts call it.
class Clicks : public ui::AlertViewDelegate {
public:
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override
    {
        clicked.push_back({alert.tag(), index});
    }
    std::vector<std::pair<int, int>> clicked;
};

} // namespace

TEST(Utility, store_access_by_key)
{
    Utility::setUD("register_ok", 1);
    EXPECT_EQ(Utility::getUD("register_ok"), ns::Value(1));
    // Setting an empty Value deletes the key instead of storing an empty value.
    Utility::setUD("register_ok", ns::Value());
    EXPECT_TRUE(Utility::getUD("register_ok").isAbsent()) << "no value removes the key";
    // reload rereads the stored file, so this checks the removal, not just the in-memory state.
    ASSERT_TRUE(ns::UserDefaults::standardUserDefaults()->reload());
    EXPECT_TRUE(Utility::getUD("register_ok").isAbsent()) << "and the removal is on disk";
    EXPECT_TRUE(Utility::getUD("never_stored").isAbsent());

    EXPECT_TRUE(Utility::fileExists(ns::Sandbox::documentsDirectory()));
    EXPECT_FALSE(Utility::fileExists(ns::Sandbox::documentsDirectory() + "/missing"));
}

TEST(Utility, language_codes)
{
    struct Case {
        const char* preferred;
        const char* language;
        int32_t number;
        bool chinese;
    };
    // Each row gives the preferred language, the code getPreferredLanguage returns, getLanguage's
    // number and whether the language counts as Chinese. Among these rows, the region is dropped
    // only from zh-Hans-CN and en-CN. Traditional Chinese and zh-HK give 1, English gives 0, and
    // simplified Chinese, fr and ja-JP give 2. zh-Hant-TW and zh-HK are not counted as Chinese.
    const Case cases[] = {
        {"zh-Hans-CN", "zh-Hans", 2, true}, {"zh-Hans", "zh-Hans", 2, true},
        {"zh-Hant", "zh-Hant", 1, true},    {"zh-Hant-TW", "zh-Hant-TW", 1, false},
        {"zh-HK", "zh-HK", 1, false},       {"en", "en", 0, false},
        {"en-CN", "en", 0, false},          {"en-US", "en-US", 0, false},
        {"en-GB", "en-GB", 0, false},       {"fr", "fr", 2, false},
        {"ja-JP", "ja-JP", 2, false},
    };
    for (const Case& c : cases) {
        preferLanguage(c.preferred);
        EXPECT_EQ(Utility::getPreferredLanguage(), c.language) << c.preferred;
        EXPECT_EQ(Utility::getLanguage(), c.number) << c.preferred;
        EXPECT_EQ(Utility::inChineseEnvir(), c.chinese) << c.preferred;
    }

    preferLanguage("zh-Hans-CN");
    ns::testing::LogCapture log;
    Utility::getPreferredLanguage();
    // The log line shows the raw preference, region included, as a single line.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Preferred Language:zh-Hans-CN"});
}

TEST(Utility, device_and_screen)
{
    const auto& device = ui::Device::currentDevice();
    device->setMachine("iPhone6,2");
    EXPECT_EQ(Utility::deviceTypeCode(), "iPhone6,2");

    // Loopback has a link-level address of six zero bytes.
    device->setPrimaryInterface("lo");
    // Six zero bytes, each printed as two hex digits with no separators, give twelve zeros.
    EXPECT_EQ(Utility::getDeviceMAC(), "000000000000");
    device->setPrimaryInterface("no-such-interface");
    ::testing::internal::CaptureStdout();
    // An interface that cannot be found makes getDeviceMAC return an empty result and print the
    // error line below to stdout.
    EXPECT_FALSE(Utility::getDeviceMAC());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: if_nametoindex error/n");

    const auto& screen = ui::Screen::mainScreen();
    screen->setSize(ui::Screen::kTallScreenSize);
    EXPECT_TRUE(Utility::bigScreen());
    // bigScreen and viewHeight follow the screen size set just before: 548 for the tall size and
    // 460 for the short one.
    EXPECT_EQ(Utility::viewHeight(), 548);
    screen->setSize(ui::Screen::kShortScreenSize);
    EXPECT_FALSE(Utility::bigScreen());
    EXPECT_EQ(Utility::viewHeight(), 460);
}

TEST(Utility, network_reachable_unless_the_internet_status_is_not_reachable)
{
    // In these rows the reachable bit decides the result unless the connection-required bit is
    // also set. The WWAN bit changes nothing.
    struct Case {
        sc::ReachabilityFlags flags;
        bool reachable;
    } cases[] = {
        {0, false},
        {sc::kReachabilityReachable, true},
        {sc::kReachabilityReachable | sc::kReachabilityIsWWAN, true},
        // A connection that must first be made, with nothing to make it, is not reachable.
        {sc::kReachabilityReachable | sc::kReachabilityConnectionRequired, false},
    };
    for (const Case& c : cases) {
        sc::NetworkConditions::setFlagsForAllTargets(c.flags);
        EXPECT_EQ(Utility::networkReachable(), c.reachable) << c.flags;
    }
}

TEST(Utility, the_application_delegate)
{
    // No delegate has been set on the shared application yet, so appDelegate returns nothing.
    EXPECT_FALSE(Utility::appDelegate());
    auto delegate = std::make_shared<ui::ApplicationDelegate>();
    ui::Application::sharedApplication()->setDelegate(delegate);
    EXPECT_EQ(Utility::appDelegate(), delegate);
}

TEST(Utility, message_boxes_show_translated_title_and_button)
{
    // The manual clock holds time still. The language provider makes the zol translations come out
    // in English, so the title and button read "Notice" and "Got it".
    ns::testing::ManualClock clock;
    zol::setCurrentLanguageProvider([] { return std::string("en"); });
    auto clicks = std::make_shared<Clicks>();

    Utility::MessageBox("联网失败，请检查网络设置", clicks);
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::testing::visibleAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Notice");
    EXPECT_EQ(alert->message(), "联网失败，请检查网络设置") << "the message is not translated";
    EXPECT_EQ(alert->numberOfButtons(), 1);
    // There is a single button, the cancel button, at index 0, so each click recorded below has
    // index 0.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->messageLabel()->textAlignment(), ui::TextAlignment::Center);
    std::string screen = ui::testing::describeScreen();
    EXPECT_NE(screen.find("\"Got it\""), std::string::npos) << screen;
    ASSERT_TRUE(ui::testing::chooseAlertButton("Got it"));
    // Waiting for idle lets the dismissal finish, so visibleAlert no longer finds this box.
    ui::testing::waitForIdle();
    EXPECT_FALSE(ui::testing::visibleAlert());

    // MessageBoxClean shows no title. Its third argument becomes the alert tag, which is recorded
    // as 12 with the click.
    Utility::MessageBoxClean("没有标题", clicks, 12);
    ASSERT_TRUE(ui::testing::visibleAlert());
    EXPECT_EQ(ui::testing::visibleAlert()->title(), "");
    ASSERT_TRUE(ui::testing::chooseAlertButton(0));
    ui::testing::waitForIdle();

    // Without a delegate the click is recorded nowhere, so clicks ends with only two entries.
    Utility::MessageBoxClean("也没有标签", {});
    ASSERT_TRUE(ui::testing::chooseAlertButton("Got it")) << "a box without a delegate";
    ui::testing::waitForIdle();

    // The first box was given no tag, so its click is recorded with tag 0.
    EXPECT_EQ(clicks->clicked, (std::vector<std::pair<int, int>>{{0, 0}, {12, 0}}));
    const auto& shown = ui::testing::shownAlerts();
    // shownAlerts keeps every box that was shown, including the one without a delegate.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].message, "没有标题");
    EXPECT_EQ(shown[1].tag, 12);
    EXPECT_EQ(shown[1].buttonTitles, std::vector<std::string>{"Got it"});
}

TEST(Utility, message_box_with_title_keeps_the_title_and_aligns_the_message_left)
{
    ns::testing::ManualClock clock;
    zol::setCurrentLanguageProvider([] { return std::string("en"); });
    auto clicks = std::make_shared<Clicks>();
    ns::testing::LogCapture log;

    Utility::MessageBoxWithTitle("版本更新", "1. 新的日历\n2. 更快的同步", clicks, 7);
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::testing::visibleAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "版本更新") << "the title is shown as given";
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Got it") << "the button is translated";
    EXPECT_EQ(alert->tag(), 7);
    EXPECT_EQ(alert->messageLabel()->textAlignment(), ui::TextAlignment::Left);
    // MessageBoxWithTitle logs one line, with its trailing newline, when it left-aligns the
    // message label.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"left alert\n"}) << "one label after the title";

    ASSERT_TRUE(ui::testing::chooseAlertButton("Got it"));
    ui::testing::waitForIdle();
    EXPECT_EQ(clicks->clicked, (std::vector<std::pair<int, int>>{{7, 0}}));
}
