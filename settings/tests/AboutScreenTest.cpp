// The about screen, opened from the plug-ins grid's "关于" icon: the icon and version, the two rows
// whose badges last until they are used, the version check against the stand-in server, rating
// in the store, and sharing by text message or mail with the composers' answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Utility.h"
#include "devserver/UpdateServer.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "messageui/ComposerAutomation.h"
#include "messageui/Outbox.h"
#include "settings/AboutViewController.h"
#include "settings/AppStorePage.h"
#include "settings/AppsController.h"
#include "settings/LatestVersion.h"
#include "settings/ShareFeature.h"
#include "settings/SudokuIconView.h"
#include "support/SettingsTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"
#include "uikit/URLSchemeRegistry.h"

namespace automation = ui::testing;

namespace {

constexpr int kRating = AboutViewController::kRatingSection;
constexpr int kSharing = AboutViewController::kSharingSection;

class AboutScreenTest : public settingstest::ScreenTest {
protected:
    void openAbout()
    {
        screen = std::dynamic_pointer_cast<AboutViewController>(openFromGrid("关于"));
        ASSERT_TRUE(screen);
    }
    std::shared_ptr<ui::TableViewCell> cell(int section) const
    {
        return screen->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, section));
    }
    bool badgeShown(int section) const
    {
        const auto& badge =
            section == kRating ? screen->badgeForRating() : screen->badgeForShared();
        return badge->superview() && badge->superview() == cell(section)->contentView();
    }
    void tapRow(int section)
    {
        ASSERT_TRUE(automation::selectRow(screen->tv(), ui::IndexPath::forRow(0, section)));
        automation::waitForIdle();
    }
    // The screen asks for the version again, as it does each time it appears, and the answer
    // is handled. Every earlier request has been handled before: no reply of an earlier case
    // (or of the screen's opening) can land after this one and be taken for it.
    void askForVersion()
    {
        ASSERT_TRUE(versionRequests.waitUntilHandled(versionsAsked));
        screen->viewWillAppear(false);
        ASSERT_TRUE(versionRequests.waitUntilHandled(++versionsAsked));
    }
    // Asks for the version with the screen believing the opposite of `expected`.
    void expectVersionCheck(const char* serverVersion, bool expected)
    {
        SCOPED_TRACE(serverVersion);
        ASSERT_TRUE(versionRequests.waitUntilHandled(versionsAsked));
        updates.setLatestVersion(serverVersion);
        screen->setIsLatest(!expected);
        askForVersion();
        EXPECT_EQ(screen->isLatest(), expected);
        EXPECT_EQ(screen->updatedText(), expected ? "最新版" : "需要更新。升级体验新功能！");
    }

    devserver::UpdateServer updates{pointed.server()};
    settingstest::RequestTracker versionRequests{std::string(devserver::kLatestVersionPath)};
    // The screen's opening asks once.
    size_t versionsAsked = 1;
    std::shared_ptr<AboutViewController> screen;
};

TEST_F(AboutScreenTest, the_icon_the_version_and_the_rows_badged_until_used)
{
    openAbout();
    EXPECT_EQ(navigationTitle(*screen), "关于");
    EXPECT_FALSE(tabbarShown());
    EXPECT_EQ(screen->appsIcon()->frame(), ui::Rect(117, 25, 87, 87));
    EXPECT_EQ(screen->tv()->frame(), ui::Rect(0, 130, 320, 548));
    EXPECT_EQ(screen->infoLabel()->text(), "Pelloquin 版本 3.2");
    EXPECT_EQ(screen->infoLabel()->frame().origin.y, 25 + 87 + 21);
    EXPECT_DOUBLE_EQ(screen->infoLabel()->center().x, 160);
    // The first row starts below the version line, which lies over the table's top.
    const ui::Rect firstRow = screen->tv()->rectForRowAtIndexPath(ui::IndexPath{kRating, 0});
    EXPECT_EQ(rz::top(*screen->tv()) + firstRow.origin.y, 160);
    EXPECT_LE(rz::bottom(*screen->infoLabel()), 160);
    EXPECT_EQ(cell(kRating)->textLabel()->text(), "     给5星好评");
    EXPECT_EQ(cell(kSharing)->textLabel()->text(), "     和闺蜜分享Pelloquin~！");
    EXPECT_EQ(screen->rating()->superview(), cell(kRating)->contentView());
    EXPECT_EQ(screen->sharing()->superview(), cell(kSharing)->contentView());
    EXPECT_EQ(screen->badgeForRating()->frame().origin.x, 250);
    EXPECT_DOUBLE_EQ(screen->badgeForRating()->center().y, 22);
    EXPECT_TRUE(badgeShown(kRating));
    EXPECT_TRUE(badgeShown(kSharing));
    writeScreen("about");

    // Rating opens the store and takes the rating badge away at the next reload.
    ui::Device::currentDevice()->setSystemVersion("8.0");
    tapRow(kRating);
    EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs().back(), settings::kStoreAppURL);
    EXPECT_EQ(Utility::getUD(AboutViewController::kRatedAppKey), ns::Value(1));
    screen->reloadUI();
    EXPECT_FALSE(badgeShown(kRating));
    EXPECT_TRUE(badgeShown(kSharing));

    // The back item returns to the grid.
    ASSERT_TRUE(
        automation::tap(screen->navigationItem()->leftBarButtonItems().back()->customView()));
    automation::waitForIdle();
    EXPECT_EQ(topScreen(), grid);
    EXPECT_TRUE(tabbarShown());
    expectNoMisses();
}

TEST_F(AboutScreenTest, the_installed_version_is_the_latest_unless_the_server_names_a_newer_one)
{
    openAbout();
    ASSERT_EQ(settings::installedVersion(), "3.2");
    // Compared part by part as numbers: 3.10 is newer than 3.2, as 2.10 is newer than 2.9. The
    // screen believes the opposite before each answer, so that each answer is seen to change it.
    expectVersionCheck("not_found", true);
    expectVersionCheck("3.10", false);
    expectVersionCheck("3.2", true);
    expectVersionCheck("4", false);
    expectVersionCheck("3.1.9", true);

    // A failed request, once its failure has been handled, leaves what the screen believes.
    pointed.server().reply(std::string(devserver::kLatestVersionPath),
                           devserver::Reply::text("", 500));
    for (bool believed : {false, true}) {
        screen->setIsLatest(believed);
        askForVersion();
        EXPECT_EQ(screen->isLatest(), believed);
    }
    EXPECT_EQ(pointed.server().requests(devserver::kLatestVersionPath).size(), versionsAsked)
        << "one request each time the screen appeared";
}

TEST_F(AboutScreenTest, sharing_uses_a_text_message_else_mail_and_the_row_counts_as_used_at_once)
{
    openAbout();
    struct Case {
        const char* name;
        bool canText, canMail, reachable;
        const char* alert; // null: a composer shows
    };
    const Case cases[] = {
        {"text message", true, true, true, nullptr},
        {"mail", false, true, true, nullptr},
        {"no network for mail", false, true, false, ShareFeature::kNoNetworkMessage},
        {"no mail account", false, false, true, ShareFeature::kNoMailMessage},
    };
    const std::string body =
        "手机软件 “Pelloquin - 月经日历” 准确、安全，还有免费的历史数据功能。很高端，你要不要试试？"
        "  http://m.quorvane.app/";
    for (const Case& device : cases) {
        SCOPED_TRACE(device.name);
        Utility::setUD(AboutViewController::kSharedAppKey, ns::Value());
        mf::Outbox::setCanSendText(device.canText);
        mf::Outbox::setCanSendMail(device.canMail);
        sc::NetworkConditions::setFlagsForAllTargets(device.reachable ? sc::kReachabilityReachable
                                                                      : 0);
        automation::shownAlerts();
        tapRow(kSharing);
        EXPECT_EQ(Utility::getUD(AboutViewController::kSharedAppKey), ns::Value(1));
        ASSERT_TRUE(screen->smshare());
        if (device.alert) {
            ASSERT_TRUE(automation::visibleAlert());
            EXPECT_EQ(automation::shownAlerts().back().message, device.alert);
            ASSERT_TRUE(automation::chooseAlertButton(0));
            EXPECT_FALSE(screen->presentedViewController());
        } else if (device.canText) {
            auto composer = mf::testing::visibleMessageComposer();
            ASSERT_TRUE(composer);
            EXPECT_EQ(composer->body(), body);
            ASSERT_TRUE(mf::testing::answerMessageComposer(mf::MessageComposeResult::Cancelled));
        } else {
            auto composer = mf::testing::visibleMailComposer();
            ASSERT_TRUE(composer);
            EXPECT_EQ(composer->subject(), "推荐一个iPhone软件");
            EXPECT_EQ(composer->messageBody(), body);
            EXPECT_FALSE(composer->isHTML());
            writeScreen("about-mail");
            ASSERT_TRUE(mf::testing::answerMailComposer(mf::MailComposeResult::Cancelled));
        }
        automation::waitForIdle();
    }

    // On a device without texts the text-message share says so itself.
    mf::Outbox::setCanSendText(false);
    automation::shownAlerts();
    screen->smshare()->smsShare();
    ASSERT_TRUE(automation::visibleAlert());
    EXPECT_EQ(automation::shownAlerts().back().message, ShareFeature::kNoSMSMessage);
    ASSERT_TRUE(automation::chooseAlertButton(0));
}

TEST_F(AboutScreenTest, a_sent_or_cancelled_share_reloads_the_rows_and_the_composer_goes)
{
    // The version check fails here: only the composer's answer reloads the rows.
    pointed.server().reply(std::string(devserver::kLatestVersionPath),
                           devserver::Reply::text("", 500));
    openAbout();
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    mf::Outbox::setCanSendMail(true);
    struct Case {
        const char* name;
        bool text;
        int result; // of the composer's result enumeration
        bool reloads;
        size_t sent;
    };
    const Case cases[] = {
        {"text sent", true, static_cast<int>(mf::MessageComposeResult::Sent), true, 1},
        {"text cancelled", true, static_cast<int>(mf::MessageComposeResult::Cancelled), true, 1},
        {"text failed", true, static_cast<int>(mf::MessageComposeResult::Failed), false, 1},
        {"mail sent", false, static_cast<int>(mf::MailComposeResult::Sent), true, 2},
        {"mail cancelled", false, static_cast<int>(mf::MailComposeResult::Cancelled), true, 2},
        {"mail saved", false, static_cast<int>(mf::MailComposeResult::Saved), false, 2},
    };
    for (const Case& share : cases) {
        SCOPED_TRACE(share.name);
        Utility::setUD(AboutViewController::kSharedAppKey, ns::Value());
        screen->reloadUI();
        ASSERT_TRUE(badgeShown(kSharing));
        mf::Outbox::setCanSendText(share.text);
        tapRow(kSharing);
        EXPECT_TRUE(badgeShown(kSharing)) << "until the rows reload";
        const auto answered =
            share.text
                ? mf::testing::answerMessageComposer(
                      static_cast<mf::MessageComposeResult>(share.result))
                : mf::testing::answerMailComposer(static_cast<mf::MailComposeResult>(share.result));
        ASSERT_TRUE(answered);
        automation::waitForIdle();
        EXPECT_FALSE(screen->presentedViewController()) << "the composer is gone";
        EXPECT_EQ(badgeShown(kSharing), !share.reloads);
        EXPECT_EQ(mf::Outbox::sentMessages().size(), share.sent);
    }
    EXPECT_EQ(mf::Outbox::sentMessages().front().kind, mf::SentMessage::Kind::Text);
    EXPECT_EQ(mf::Outbox::sentMessages().back().kind, mf::SentMessage::Kind::Mail);
}

} // namespace
