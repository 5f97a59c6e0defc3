/*
 * Tests the plug-ins icon grid, in which a SudokuScrollView keeps a list of SudokuIconObj
 * descriptions and builds one SudokuIconView per description inside an inner scroll view. Each
 * test starts from a reset toolkit, the zh-Hans language and a fresh 320×548 grid. The helpers
 * make numbered descriptions and read back the list's tags and the current inner view's icons. The
 * tests cover the layout arithmetic, the replacement of the inner scroll view on every list
 * change, list operations and their bounds, the lookup by tag on another thread, the two marks on
 * an icon, and delivery of a tapped icon's tag to a delegate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "settings/SudokuIconObj.h"
#include "settings/SudokuIconTouchEvent.h"
#include "settings/SudokuIconView.h"
#include "settings/SudokuScrollView.h"
#include "support/SettingsTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/ScrollView.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

std::shared_ptr<SudokuIconObj> icon(int64_t tag)
{
    // The tag picks the title and the image pair. The images cycle through 12 names, so tag 0 uses
    // more_1 and tag 12 would reuse it (12 % 12 + 1 = 1).
    auto made = std::make_shared<SudokuIconObj>();
    made->setIconTag(tag);
    made->setIconTitle(ns::format("功能%d", static_cast<int>(tag)));
    made->setIconImgOff(ns::format("more_%d_off", static_cast<int>(tag % 12 + 1)));
    made->setIconImgOn(ns::format("more_%d_on", static_cast<int>(tag % 12 + 1)));
    return made;
}

// The tags in list order.
std::vector<int64_t> tags(const SudokuScrollView& grid)
{
    // This reads the description list rather than the views, so it shows the list order directly.
    std::vector<int64_t> order;
    for (const auto& described : grid.sudokuObjArr())
        order.push_back(described->iconTag());
    return order;
}

// The icon views in the grid's current scroll view.
std::vector<std::shared_ptr<SudokuIconView>> iconViews(const SudokuScrollView& grid)
{
    std::vector<std::shared_ptr<SudokuIconView>> views;
    // The inner scroll view is replaced on each change, so this must be called again after every
    // change. Subviews that are not icon views are skipped.
    for (const auto& view : grid.sudokuScrollView()->subviews()) {
        if (auto iconView = std::dynamic_pointer_cast<SudokuIconView>(view))
            views.push_back(iconView);
    }
    return views;
}

class TapRecorder : public SudokuIconTouchEvent {
public:
    // Records description tags in the order the taps arrive.
    void sudokuIconTouchEventWithTag(int64_t tag, SudokuIconView&) override { taps.push_back(tag); }
    std::vector<int64_t> taps;
};

class SudokuGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting the shared toolkit keeps an earlier test's windows and state out of this one.
        uitest::resetToolkit();
        settingstest::setLanguage("zh-Hans");
        grid = std::make_shared<SudokuScrollView>(ui::Rect(0, 0, 320, 548));
    }

    std::shared_ptr<SudokuScrollView> grid;
};

} // namespace

TEST_F(SudokuGridTest, icons_stand_four_to_a_row_and_the_content_grows_by_rows)
{
    EXPECT_EQ(grid->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(grid->sudokuScrollView()->frame(), ui::Rect(0, 0, 320, 548));
    for (int64_t tag = 0; tag < 5; ++tag)
        grid->addIconWithObj(icon(tag));

    auto views = iconViews(*grid);
    ASSERT_EQ(views.size(), 5u);
    // Columns step 76 points from x 16 (16, 92, 168, 244) and rows step 94 from y 20, so the fifth
    // icon starts a second row at (16, 114).
    const ui::Point origins[] = {{16, 20}, {92, 20}, {168, 20}, {244, 20}, {16, 114}};
    for (size_t index = 0; index < views.size(); ++index) {
        EXPECT_EQ(views[index]->frame(), ui::Rect(origins[index], ui::Size{60, 74})) << index;
        EXPECT_EQ(views[index]->button()->tag(), static_cast<int>(index));
    }
    // Five icons take two rows of 94, giving 188. After one is removed, four fill one row, giving
    // 94.
    EXPECT_EQ(grid->sudokuScrollView()->contentSize(), (ui::Size{320, 188}));

    // One icon's parts, as the description says.
    const auto& first = views[0];
    EXPECT_EQ(first->button()->frame(), ui::Rect(0, 0, 60, 60));
    EXPECT_EQ(first->button()->backgroundImageForState(ui::kControlStateNormal),
              ui::Image::named("more_1_off"));
    EXPECT_EQ(first->button()->backgroundImageForState(ui::kControlStateHighlighted),
              ui::Image::named("more_1_on"));
    EXPECT_EQ(first->titleLabel()->frame(), ui::Rect(0, 62, 60, 12));
    EXPECT_EQ(first->titleLabel()->text(), "功能0");
    EXPECT_EQ(first->newImg()->frame(), ui::Rect(15, 0, 44, 44));
    EXPECT_EQ(first->newImg()->image(), ui::Image::named("flag_badge"));
    // The badge extends past the icon's top and right edges.
    EXPECT_EQ(first->badge()->frame(), ui::Rect(43, -9, 25, 25));
    EXPECT_EQ(first->badge()->image(), ui::Image::named("badge_1"));
    EXPECT_TRUE(first->newImg()->isHidden());
    EXPECT_TRUE(first->badge()->isHidden());

    // Every change rebuilds: a new scroll view, back at the top, with the new list.
    const auto before = grid->sudokuScrollView();
    grid->removeIconAtIndex(4);
    EXPECT_NE(grid->sudokuScrollView(), before);
    EXPECT_FALSE(before->superview());
    EXPECT_EQ(iconViews(*grid).size(), 4u);
    EXPECT_EQ(grid->sudokuScrollView()->contentSize(), (ui::Size{320, 94}));
}

TEST_F(SudokuGridTest, list_operations_reorder_and_find_descriptions)
{
    for (int64_t tag = 0; tag < 12; ++tag)
        grid->addIconWithObj(icon(tag));
    grid->moveIconFromIndex(9, 0);
    // Moving index 9 to 0 shifts tags 0 to 8 right by one.
    EXPECT_EQ(tags(*grid), (std::vector<int64_t>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
    grid->exchangeIcon1(0, 11);
    grid->insertIconWithObj(icon(20), 12);
    grid->replaceIconAtIndex(1, icon(21));
    // Trace: the exchange swaps 9 and 11, giving 11,0,…,8,10,9. Inserting at 12, the count,
    // appends 20. Replacing index 1 turns tag 0 into 21.
    EXPECT_EQ(tags(*grid), (std::vector<int64_t>{11, 21, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 20}));
    EXPECT_EQ(grid->iconCount(), 13);
    EXPECT_EQ(iconViews(*grid).size(), 13u);

    // The lookup returns the same description object as the indexed read.
    EXPECT_EQ(grid->getIconObjByIconTag(20), grid->getIconObjAtIndex(12));
    EXPECT_FALSE(grid->getIconObjByIconTag(99)) << "an unknown tag finds nothing";

    // Positions past the list are the caller's error, and change nothing.
    EXPECT_THROW(grid->removeIconAtIndex(13), ns::Exception);
    EXPECT_THROW(grid->insertIconWithObj(icon(30), 14), ns::Exception);
    EXPECT_THROW(grid->getIconObjAtIndex(-1), ns::Exception);
    EXPECT_EQ(grid->iconCount(), 13);
}

TEST_F(SudokuGridTest, the_handler_lookup_runs_off_the_main_thread_once_per_match)
{
    // Tag 3 is added twice, so the lookup below has two matches.
    for (int64_t tag : {3, 5, 3, 7})
        grid->addIconWithObj(icon(tag));
    std::mutex mutex;
    std::vector<std::shared_ptr<SudokuIconObj>> found;
    std::atomic<bool> onMain = false;
    const auto mainThread = std::this_thread::get_id();
    // The callback runs away from the main thread while the main loop polls, so the mutex guards
    // found and the flag.
    grid->getIconObjByIconTag(3, [&](const std::shared_ptr<SudokuIconObj>& match) {
        std::lock_guard lock(mutex);
        found.push_back(match);
        // Once any call runs on the main thread, the flag stays true.
        onMain = onMain || std::this_thread::get_id() == mainThread;
    });
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] {
        std::lock_guard lock(mutex);
        return found.size() == 2;
    }));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(onMain);
    for (const auto& match : found)
        EXPECT_EQ(match->iconTag(), 3);
    // The two results are the two distinct descriptions, not one description reported twice.
    EXPECT_NE(found[0], found[1]) << "each matching description once";
}

TEST_F(SudokuGridTest, the_marks_show_exactly_as_asked)
{
    // A fresh view has no image or title until a description fills it.
    SudokuIconView view(ui::Rect(0, 0, 60, 74));
    EXPECT_EQ(view.button()->backgroundImageForState(ui::kControlStateNormal), nullptr);
    EXPECT_EQ(view.titleLabel()->text(), "");

    struct Case {
        const char* call;
        void (*apply)(SudokuIconView&);
        bool newMarkShown;
        bool badgeShown;
    };
    // showNewImg(true) shows the new mark and hides the badge, showBadge(true) hides the new mark,
    // and the two-argument call shows both.
    const Case cases[] = {
        {"showNewImg YES", [](SudokuIconView& v) { v.showNewImg(true); }, true, false},
        {"showBadge YES", [](SudokuIconView& v) { v.showBadge(true); }, false, true},
        {"both YES", [](SudokuIconView& v) { v.showNewImg(true, true); }, true, true},
        {"showNewImg NO", [](SudokuIconView& v) { v.showNewImg(false); }, false, false},
    };
    for (const Case& step : cases) {
        // From both marks shown, so that each call's effect on the other mark shows.
        view.showNewImg(true, true);
        step.apply(view);
        EXPECT_EQ(!view.newImg()->isHidden(), step.newMarkShown) << step.call;
        EXPECT_EQ(!view.badge()->isHidden(), step.badgeShown) << step.call;
    }

    // A description's marks show in the next rebuild.
    auto marked = icon(4);
    // The mark is set on the description, and the rebuild caused by the add applies it.
    marked->setShowBadge(true);
    grid->addIconWithObj(marked);
    auto views = iconViews(*grid);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_FALSE(views[0]->badge()->isHidden());
    EXPECT_TRUE(views[0]->newImg()->isHidden());
}

TEST_F(SudokuGridTest, a_tapped_icon_reaches_the_owner_with_its_tag)
{
    auto recorder = std::make_shared<TapRecorder>();
    grid->set_delegate(recorder);
    for (int64_t tag : {9, 0, 1, 10, 6})
        grid->addIconWithObj(icon(tag));
    auto screen = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    // The grid must sit in a visible key window for taps to be delivered.
    window->setRootViewController(screen);
    screen->view()->addSubview(grid);
    window->makeKeyAndVisible();
    automation::waitForIdle();

    auto views = iconViews(*grid);
    ASSERT_EQ(views.size(), 5u);
    ASSERT_TRUE(automation::tap(views[4]->button()));
    ASSERT_TRUE(automation::tap(views[0]->button()));
    // Tapping views 4 and 0 yields tags 6 and 9, so the delegate receives description tags, not
    // list indices.
    EXPECT_EQ(recorder->taps, (std::vector<int64_t>{6, 9}));
    // Hiding the window keeps it from lingering on screen after the test.
    window->setHidden(true);
}
