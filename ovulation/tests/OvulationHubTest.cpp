#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/NotificationCenter.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/RemindViewController.h"
#include "support/OvulationTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/ScrollView.h"

namespace automation = ui::testing;
using Hub = OvulateGuessViewController;

namespace {

class OvulationHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovutest::resetToolkit();
        ovutest::registerStandIns();
        tab = std::make_unique<ovutest::PluginsTab>();
        // Made by class name, as the plug-ins grid makes it.
        hub = ui::ClassRegistry::make<Hub>("OvulateGuessViewController");
        ASSERT_TRUE(hub);
        tab->push(hub);
    }

    // The hub's button of the tag (the panels' buttons are tagged 0 to 7, the help links 0 to 3).
    std::shared_ptr<ui::Button> panelButton(int tag, bool helpLink = false) const
    {
        // A tag alone is ambiguous, since a help link and a panel button can share one. The
        // candidate must also be a button whose parent is a 300 by 100 panel.
        for (const auto& view : automation::findAllViews([&](const ui::View& candidate) {
                 const auto panel = candidate.superview();
                 return candidate.tag() == tag && dynamic_cast<const ui::Button*>(&candidate) &&
                        panel && panel->frame().size == ui::Size{300, 100};
             })) {
            auto button = std::static_pointer_cast<ui::Button>(view);
            // A help link has a non-empty normal title, while the remind and record buttons have
            // an empty title or none. nullptr comes back when no button of the wanted kind has the
            // tag.
            const bool isHelpLink =
                button->titleForState(ui::kControlStateNormal).value_or("") != "";
            if (isHelpLink == helpLink)
                return button;
        }
        return nullptr;
    }

    std::unique_ptr<ovutest::PluginsTab> tab;
    std::shared_ptr<Hub> hub;
};

void postTime(const char* name, const char* infoKey, std::optional<std::string> time)
{
    std::optional<ns::Dictionary> userInfo;
    if (time) {
        ns::Dictionary info;
        info.set(infoKey, *time);
        userInfo = info;
    }
    // With no time, the notification carries no userInfo at all, rather than an empty dictionary.
    ns::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

} // namespace

TEST_F(OvulationHubTest, shows_the_four_methods_on_panels_with_help_reminder_and_record_buttons)
{
    EXPECT_EQ(Hub::shared(), hub) << "the hub made by name is the shared one";
    EXPECT_TRUE(automation::findByText("排卵日测算"));
    EXPECT_FALSE(tab->tabBarShown());

    auto scroller = automation::findFirst<ui::ScrollView>();
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->frame(), ui::Rect(0, 0, 320, 548));
    std::vector<double> panelTops;
    for (const auto& panel : scroller->subviews()) {
        if (panel->frame().size == ui::Size{300, 100})
            panelTops.push_back(panel->frame().origin.y);
    }
    // Panels are 100 high with 10 between them, so their tops are 10 + 110 × k: 10, 120, 230, 340.
    EXPECT_EQ(panelTops, (std::vector<double>{10, 120, 230, 340}));

    const char* titles[] = {"基础体温", "宫颈黏液", "促黄体生成激素(LH)", "唾液结晶"};
    const char* links[] = {"如何选温度计?", "如何取样?", "如何测量和读取?", "如何测量和读取?"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(automation::findByText(titles[k])) << titles[k];
        auto link = panelButton(k, true);
        ASSERT_TRUE(link) << k;
        EXPECT_EQ(link->titleForState(ui::kControlStateNormal), links[k]);
        EXPECT_EQ(link->frame(), ui::Rect(11, 76, 250, 13));
        // Method k's reminder button has tag 2k and its record button 2k + 1. For k = 3 these are
        // 6 and 7, on the same panel as help link 3.
        auto remind = panelButton(2 * k);
        auto record = panelButton(2 * k + 1);
        ASSERT_TRUE(remind && record) << k;
        EXPECT_EQ(remind->frame(), ui::Rect(189, 10, 45, 45));
        EXPECT_EQ(record->frame(), ui::Rect(246, 10, 45, 45));
        EXPECT_EQ(remind->superview(), link->superview()) << "on the method's panel";
    }
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
    ovutest::render("ovulation-hub");
}

TEST_F(OvulationHubTest, panel_buttons_open_the_reminder_screen_or_the_method_record_screen)
{
    const char* records[] = {"BaseTemperatureViewController", "CervixViewController",
                             "ProgesteroneViewController", "SpitViewController"};
    for (int tag = 0; tag < 8; ++tag) {
        auto button = panelButton(tag);
        ASSERT_TRUE(button) << tag;
        ASSERT_TRUE(automation::tap(button)) << tag;
        ASSERT_TRUE(automation::waitForIdle());
        auto opened = tab->top();
        ASSERT_NE(opened, hub) << tag;
        // Even tags open the reminder screen. An odd tag opens record screen tag / 2, so tag 5
        // gives index 2, ProgesteroneViewController.
        if (tag % 2 == 0) {
            EXPECT_TRUE(std::dynamic_pointer_cast<RemindViewController>(opened)) << tag;
        } else {
            auto standIn = std::dynamic_pointer_cast<ovutest::StandInScreen>(opened);
            ASSERT_TRUE(standIn) << tag;
            EXPECT_EQ(standIn->name(), records[tag / 2]);
        }
        // Popping after each tap puts the hub back on top, so the next button is tapped on the
        // hub.
        tab->navigation()->popViewControllerAnimated(false);
        ASSERT_TRUE(automation::waitForIdle());
    }

    // The chart button in the bar, and the way back to the plug-ins grid.
    const auto& right = hub->navigationItem()->rightBarButtonItems();
    ASSERT_FALSE(right.empty());
    ASSERT_TRUE(automation::tap(right.back()->customView()));
    ASSERT_TRUE(automation::waitForIdle());
    auto chart = std::dynamic_pointer_cast<ovutest::StandInScreen>(tab->top());
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->name(), "OvulationGraphViewController");
    tab->navigation()->popViewControllerAnimated(false);
    ASSERT_TRUE(automation::waitForIdle());

    // Going back from the hub leaves only the grid, and the tab bar the hub had hidden returns.
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tab->stack().size(), 1u);
    EXPECT_TRUE(tab->tabBarShown()) << "the tab bar comes back with the grid";
}

TEST_F(OvulationHubTest, help_covers_the_bar_and_closes_from_its_cross_or_left_of_it)
{
    auto link = panelButton(0, true);
    ASSERT_TRUE(link);
    ASSERT_TRUE(automation::tapAt(link, ui::Point{20, -8})) << "the link's widened touch area";
    ASSERT_TRUE(hub->helpView());
    // The overlay is added to the navigation controller's view at y 20, full width and 548 high,
    // so it covers the bar as well as the hub.
    EXPECT_EQ(hub->helpView()->superview(), tab->navigation()->view()) << "over the navigation bar";
    EXPECT_EQ(hub->helpView()->frame(), ui::Rect(0, 20, 320, 548));
    EXPECT_EQ(hub->infoView()->frame(), ui::Rect(15, 10, 290, 528));
    EXPECT_TRUE(automation::findByText("什么是基本体温："));
    EXPECT_TRUE(automation::findByText("就是人体一昼夜中的最低体温。"));
    auto relation = automation::findByText("与排卵日的关系：");
    ASSERT_TRUE(relation);
    EXPECT_EQ(relation->frame().size.width, 272);
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
    ovutest::render("ovulation-help");

    // Another help link replaces the overlay (it covers the panels, so it is opened in code).
    auto first = hub->helpView();
    hub->QueryToDetail(*panelButton(3, true));
    // Opening another help link removes the first overlay from its superview before the new text
    // shows.
    EXPECT_FALSE(first->superview());
    EXPECT_TRUE(automation::findByText("什么是唾液结晶"));

    // The cross is 25 points wide; a tap 200 points to its left still closes.
    auto cross = automation::findView([&](const ui::View& view) {
        return view.superview().get() == hub->infoView().get() &&
               view.frame() == ui::Rect(261, 4, 25, 25);
    });
    ASSERT_TRUE(cross);
    ASSERT_TRUE(automation::tapAt(cross, ui::Point{-200, 12}));
    EXPECT_FALSE(hub->helpView()->superview());
}

TEST_F(OvulationHubTest, reminder_times_become_the_rebuild_keys_then_one_rebuild)
{
    // Cervix and progesterone already hold stored times, so the empty keys expected below show
    // that the notifications clear them.
    Utility::setUD(Hub::kCervixTimeKey, "09:42");
    Utility::setUD(Hub::kProgesteroneTimeKey, "16:15");
    postTime(Hub::kTemperatureNotification, Hub::kTemperatureInfoKey, "07:05");
    // An empty string and a missing userInfo both clear the key, while the temperature and spit
    // notifications write their times.
    postTime(Hub::kCervixNotification, Hub::kCervixInfoKey, "");
    postTime(Hub::kProgesteroneNotification, Hub::kProgesteroneInfoKey, std::nullopt);
    postTime(Hub::kSpitNotification, Hub::kSpitInfoKey, "20:24");
    // Posting the times only writes keys; the rebuild waits for kScheduleNotification.
    EXPECT_TRUE(tab->delegate()->home->rebuilds.empty()) << "no rebuild before it is asked";
    ns::NotificationCenter::defaultCenter().post(Hub::kScheduleNotification);

    const ovutest::ReminderKeys expected{"07:05", std::nullopt, std::nullopt, "20:24"};
    EXPECT_EQ(ovutest::reminderKeys(), expected);
    // All four updates lead to exactly one rebuild.
    ASSERT_EQ(tab->delegate()->home->rebuilds.size(), 1u);
    EXPECT_EQ(tab->delegate()->home->rebuilds[0], expected) << "the keys are written first";
}
