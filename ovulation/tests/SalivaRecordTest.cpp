/*
 * Tests the saliva record screen on the shared RecordScreenTest fixture: a stored entry for today
 * is fetched when the screen opens, one of three pattern buttons shows as chosen, and save sends
 * type "saliva" with the chosen value. chosen() reads the choice from the buttons' images, so the
 * checks follow what is drawn rather than a field of the screen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "devserver/Server.h"
#include "home/UpdateSucceedView.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/SpitViewController.h"
#include "support/OvulationTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/NavigationItem.h"

namespace automation = ui::testing;
using devserver::Reply;
using Screen = SpitViewController;

namespace {

class SalivaRecordTest : public ovutest::RecordScreenTest {
protected:
    // Stores today's entry under the "saliva" type before open, so the screen fetches it.
    void storeToday(const std::string& value) { RecordScreenTest::storeToday("saliva", value); }
    // The screen is kept for the helpers; the test fails when RecordScreenTest::open returns none.
    void open() { ASSERT_TRUE(screen = RecordScreenTest::open<Screen>(3)); }

    // The patterns shown chosen.
    std::vector<std::string> chosen() const
    {
        std::vector<std::string> patterns;
        // A button counts as chosen when its normal background is the image "more_<name>_on"; mix
        // chosen shows "more_mix_on".
        const std::pair<const char*, std::shared_ptr<ui::Button>> buttons[] = {
            {"leaf", screen->leafBtn()}, {"mix", screen->mixBtn()}, {"spot", screen->spotBtn()}};
        for (const auto& [name, button] : buttons) {
            if (button->backgroundImageForState(ui::kControlStateNormal) ==
                ui::Image::named(std::string("more_") + name + "_on"))
                patterns.push_back(name);
        }
        return patterns;
    }

    std::shared_ptr<Screen> screen;
};

} // namespace

TEST_F(SalivaRecordTest, the_fetched_pattern_shows_chosen_and_saves_again_unchanged)
{
    storeToday("mix");
    open();
    EXPECT_EQ(chosen(), std::vector<std::string>{"mix"});
    EXPECT_TRUE(automation::findByText("你观察到的是那种状态："));
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
    ovutest::render("record-saliva");
    // Saving unchanged sends the fetched value again; the record date of 2015-06-01 comes from the
    // fixture.
    ovutest::tapSave(*screen, servers);
    const auto save = ovutest::lastSave(servers);
    EXPECT_EQ(save.formField("type"), "saliva");
    EXPECT_EQ(save.formField("value"), "mix");
    EXPECT_EQ(save.formField("record_date"), "2015-06-01");
    EXPECT_TRUE(automation::findByText("记录成功"));
    ovutest::render("record-saved");
}

TEST_F(SalivaRecordTest, the_last_picture_tapped_is_the_one_saved)
{
    open();
    EXPECT_TRUE(chosen().empty());
    ASSERT_TRUE(automation::tap(screen->leafBtn()));
    // Tapping leaf and then spot must leave only spot chosen.
    ASSERT_TRUE(automation::tap(screen->spotBtn()));
    EXPECT_EQ(chosen(), std::vector<std::string>{"spot"});
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("value"), "spot");
}

TEST_F(SalivaRecordTest, an_unknown_fetched_text_counts_as_no_choice)
{
    // An empty text and "fern" both match no button: nothing is chosen, spitStatus is false and
    // save is refused; cancel closes the screen before the next pass.
    for (const char* stored : {"", "fern"}) {
        storeToday(stored);
        open();
        EXPECT_TRUE(chosen().empty()) << stored;
        EXPECT_FALSE(screen->spitStatus()) << stored;
        expectSaveRefused(*screen);
        ovutest::tapCancel(*screen);
    }
}

TEST_F(SalivaRecordTest, a_failed_save_alerts_and_the_choice_stays)
{
    open();
    ASSERT_TRUE(automation::tap(screen->mixBtn()));
    // A 503 reply fails the save; after the alert the screen stays on top with mix still chosen.
    servers.server().reply(std::string(devserver::kOvulationSavePath), Reply::text("down", 503));
    ovutest::tapSave(*screen, servers);
    ASSERT_TRUE(automation::visibleAlert());
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tab->top(), screen);
    EXPECT_EQ(chosen(), std::vector<std::string>{"mix"});
}
