/*
 * Drives the block-based alert helper through UI automation, checking that the button picked runs
 * only its own block. The fixture puts a plain root screen with a "首页" label into a key window, so
 * tests can see the alert drawn over it. Each block is made by record, which appends its name to
 * `ran`, so a test reads which blocks ran and in what order. The tests also cover the single-alert
 * rule: a request made while an alert shows is dropped and changes nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/AlertWithBlock.h"
#include "support/FrameworkTesting.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"
#include "uikit/Label.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

class BlockAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        // Instant animations let waitForIdle finish the alert's dismissal without waiting in real
        // time.
        automation::setInstantAnimations(true);
        auto screen = std::make_shared<ui::ViewController>();
        screen->view()->setBackgroundColor(ui::Color::whiteColor());
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText("首页");
        screen->view()->addSubview(label);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        automation::flushDisplay();
    }
    void TearDown() override { window->setHidden(true); }

    // A block that records its name when it runs.
    AlertWithBlock::Block record(std::string name)
    {
        // Captures the fixture by pointer, so the block must not run after the test ends.
        return [this, name] { ran.push_back(name); };
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::vector<std::string> ran;
};

} // namespace

TEST_F(BlockAlertTest, each_button_runs_its_own_block)
{
    struct Case {
        int buttons;
        int index;
        const char* block;
    };
    for (const Case c : {Case{2, 0, "first"}, Case{2, 1, "second"}, Case{3, 0, "first"},
                         Case{3, 1, "second"}, Case{3, 2, "third"}}) {
        SCOPED_TRACE(testing::Message() << c.buttons << " buttons, index " << c.index);
        // `ran` lives across loop iterations, so each case starts with it empty to compare against
        // exactly one block.
        ran.clear();
        if (c.buttons == 2)
            AlertWithBlock::alertWithTitle("提示", "要登录吗？", "取消", "登录", record("first"),
                                           record("second"));
        else
            AlertWithBlock::alertWithTitle("提示", "创建月经周期需要您登录账号", "取消", "登录",
                                           "注册", record("first"), record("second"),
                                           record("third"));
        auto alert = automation::visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(AlertWithBlock::shareInstance()->isShowing());
        EXPECT_EQ(alert->numberOfButtons(), c.buttons);
        // The first title always takes index 0 as the cancel button, so index 0 maps to the first
        // block in both the two- and three-button forms.
        EXPECT_EQ(alert->cancelButtonIndex(), 0) << "the first title is the cancel button";
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "登录");

        ASSERT_TRUE(automation::chooseAlertButton(c.index));
        EXPECT_EQ(ran, std::vector<std::string>{c.block});
        // The helper must stop counting as showing once a button is chosen, or the next
        // iteration's request would be dropped, as the next test shows.
        EXPECT_FALSE(AlertWithBlock::shareInstance()->isShowing());
        automation::waitForIdle();
        EXPECT_FALSE(automation::visibleAlert());
    }
}

TEST_F(BlockAlertTest, a_request_while_one_shows_is_dropped_and_the_alert_keeps_its_blocks)
{
    AlertWithBlock::alertWithTitle("问题A", "内容A", "否", "是", record("A1"), record("A2"));
    AlertWithBlock::alertWithTitle("问题B", "内容B", "取消", "确定", record("B1"), record("B2"));
    AlertWithBlock::alertWithTitle("问题C", "内容C", "一", "二", "三", record("C1"), record("C2"),
                                   record("C3"));

    // B and C came while A showed, so neither reached the screen and only A was ever shown.
    ASSERT_EQ(automation::shownAlerts().size(), 1u);
    EXPECT_EQ(automation::shownAlerts().front().title, "问题A");
    EXPECT_EQ(automation::shownAlerts().front().message, "内容A");
    EXPECT_TRUE(automation::findByText("首页")) << "the alert shows over the screen";
    ASSERT_TRUE(automation::chooseAlertButton("是"));
    EXPECT_EQ(ran, std::vector<std::string>{"A2"}) << "answering A runs A's action";
    automation::waitForIdle();

    // Once answered, the next question shows, with its own blocks.
    AlertWithBlock::alertWithTitle("问题B", "内容B", "取消", "确定", record("B1"), record("B2"));
    // shownAlerts records every alert shown so far, so 2 means A and now B.
    ASSERT_EQ(automation::shownAlerts().size(), 2u);
    ASSERT_TRUE(automation::chooseAlertButton("取消"));
    EXPECT_EQ(ran, (std::vector<std::string>{"A2", "B1"}));
}

TEST_F(BlockAlertTest, a_block_may_ask_the_next_question)
{
    // The second block asks a question from inside the alert's own callback.
    AlertWithBlock::alertWithTitle("第一问", "", "取消", "继续", record("stop"), [this] {
        ran.push_back("go on");
        AlertWithBlock::alertWithTitle("第二问", "", "否", "是", record("no"), record("yes"));
    });
    ASSERT_TRUE(automation::chooseAlertButton("继续"));
    automation::waitForIdle();
    // The second question shows, so a request made from within a block is not dropped as one
    // arriving while an alert shows.
    auto alert = automation::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "第二问");
    ASSERT_TRUE(automation::chooseAlertButton("是"));
    EXPECT_EQ(ran, (std::vector<std::string>{"go on", "yes"}));
}

TEST_F(BlockAlertTest, a_missing_block_runs_nothing)
{
    // A null block is allowed for a button; choosing that button runs nothing, yet the alert still
    // ends.
    AlertWithBlock::alertWithTitle("提示", "内容", "取消", "确定", nullptr, record("ok"));
    ASSERT_TRUE(automation::chooseAlertButton("取消"));
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(AlertWithBlock::shareInstance()->isShowing());
}
