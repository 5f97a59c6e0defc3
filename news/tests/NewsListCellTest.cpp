// The two article row views: their frames at two screen widths, what a filled row shows, and
// how it looks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"
#include "news/KeyWordsNewsCell.h"
#include "news/NewsListCell.h"
#include "support/NewsScreenTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

class ArticleCells : public ::testing::Test {
protected:
    // The language provider reads `language` on every call, so a test can switch the language
    // later by assigning the field, as the date check does with "en".
    ArticleCells()
        : zone(*ns::TimeZone::named("Asia/Shanghai")), locale(ns::Locale("zh_CN")),
          previousLanguage(zol::setCurrentLanguageProvider([this] { return language; }))
    {
        uitest::resetToolkit();
    }
    // Puts back the provider that was in place before this fixture, so the installed lambda, which
    // captures `this`, is not left behind after the fixture is destroyed.
    ~ArticleCells() override { zol::setCurrentLanguageProvider(previousLanguage); }

    static ui::Rect frameOf(const std::shared_ptr<ui::View>& view) { return view->frame(); }

    // Held for the whole test, so the time zone stays fixed while cells format their dates.
    ns::TimeZone::ScopedDefault zone;
    ns::Locale::ScopedCurrent locale;
    // Read by the installed provider; tests may reassign it part-way through.
    std::string language = "zh-Hans";
    // Whatever provider `setCurrentLanguageProvider` returned when the fixture installed its own;
    // the destructor hands it back.
    zol::LanguageProvider previousLanguage;
};

// Built in the same zone the fixture makes the default, so under zh_CN it formats as "2015年01月23日"
// with no day shift.
const ns::Date kReleaseDate =
    ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 2015, 1, 23);

} // namespace

// Each frame that depends on width is checked at both widths. For example, the header is `width -
// 157` wide: 163 points at 320, ending at x = 254, and 218 points at 375.
TEST_F(ArticleCells, frames_follow_the_screen_width_the_cell_was_made_at)
{
    for (double width : {320.0, 375.0}) {
        SCOPED_TRACE(width);
        // The screen size is set before the cell is built, because the test expects the frames to
        // come from the width at construction time.
        ui::Screen::mainScreen()->setSize(ui::Size{width, 667});
        auto made = std::make_shared<NewsListCell>();
        NewsListCell& cell = *made;
        struct Part {
            std::shared_ptr<ui::View> view;
            ui::Rect frame;
        };
        // Expected frames. At 320 the date spans 240 to 308 and the share count spans 278 to 308,
        // so both end 12 points from the right edge.
        for (const Part& part : {
                 Part{cell.img(), ui::Rect(20, 12, 62, 62)},
                 Part{cell.header(), ui::Rect(91, 12, width - 157, 21)},
                 Part{cell.introduction(), ui::Rect(91, 48, width - 177, 35)},
                 Part{cell.time(), ui::Rect(width - 80, 57, 68, 20)},
                 Part{cell.state(), ui::Rect(4, 37, 10, 10)},
                 Part{cell.shareBackImg(), ui::Rect(width - 65, 12, 53, 20)},
                 Part{cell.shareImg(), ui::Rect(width - 59, 13, 17, 15)},
                 Part{cell.shareCount(), ui::Rect(width - 42, 11, 30, 20)},
             }) {
            EXPECT_EQ(part.view->frame(), part.frame);
            // This repeats part of the equality check, but when it fails it says directly that the
            // frame runs past the row.
            EXPECT_LE(part.frame.maxX(), width) << "within the row";
            // Each part must be a direct subview of the cell itself.
            EXPECT_EQ(part.view->superview().get(), &cell) << "on the cell's own view";
        }
        EXPECT_EQ(cell.imgViewFrame(), ui::Rect(20, 12, 62, 62));
        EXPECT_EQ(cell.reuseIdentifier(), "NewsListCell");
        EXPECT_TRUE(cell.img()->clipsToBounds());
        EXPECT_EQ(cell.img()->contentMode(), ui::ContentMode::ScaleAspectFit);
        EXPECT_EQ(cell.img()->layer()->cornerRadius(), 4);

        auto madeKeyword = std::make_shared<KeyWordsNewsCell>();
        KeyWordsNewsCell& keyword = *madeKeyword;
        for (const Part& part : {
                 // The keyword row's header ends at `85 + width - 97 = width - 12`, the same right
                 // edge as the date (`width - 80 + 68`).
                 Part{keyword.img(), ui::Rect(20, 6, 56, 56)},
                 // Ends where the date ends, not 9 points past the screen.
                 Part{keyword.header(), ui::Rect(85, 6, width - 97, 21)},
                 Part{keyword.introduction(), ui::Rect(85, 32, width - 88, 28)},
                 Part{keyword.time(), ui::Rect(width - 80, 57, 68, 15)},
                 Part{keyword.state(), ui::Rect(4, 30, 10, 10)},
             }) {
            EXPECT_EQ(part.view->frame(), part.frame);
            EXPECT_LE(part.frame.maxX(), width) << "within the row";
            EXPECT_EQ(part.view->superview().get(), &keyword);
        }
        // The reuse identifiers of the two cell classes differ, so a table can register both.
        EXPECT_EQ(keyword.reuseIdentifier(), "KeyWordsNewsCell");
    }
}

TEST_F(ArticleCells, a_filled_row_shows_title_summary_date_dot_and_count)
{
    struct Case {
        int32_t shares;
        const char* shown;
    };
    // Zero to 999 are shown as they are, anything from 1000 up is capped as "(999+)", and a
    // negative count passes through unchanged as "(-1)".
    for (const Case& c : {Case{0, "(0)"}, Case{999, "(999)"}, Case{1000, "(999+)"},
                          Case{52000, "(999+)"}, Case{-1, "(-1)"}}) {
        // A new cell for each case, so no text carries over from the case before.
        NewsListCell cell;
        cell.setHeaderTitle("经期饮食", "多喝温水", kReleaseDate, c.shares, false);
        EXPECT_EQ(cell.shareCount()->text(), c.shown) << c.shares;
    }

    NewsListCell cell;
    KeyWordsNewsCell keyword;
    cell.setHeaderTitle("经期饮食", "多喝温水", kReleaseDate, 3, false);
    keyword.setHeaderTitle("经期饮食", "多喝温水", kReleaseDate, 3, false);
    // Both cell classes are checked through their common base, using the text dump `describeView`
    // produces, in which label texts appear in quotes.
    for (ui::TableViewCell* row : std::vector<ui::TableViewCell*>{&cell, &keyword}) {
        auto labels = ui::testing::describeView(*row);
        EXPECT_NE(labels.find("\"经期饮食\""), std::string::npos) << labels;
        EXPECT_NE(labels.find("\"多喝温水\""), std::string::npos) << labels;
        EXPECT_NE(labels.find("\"2015年01月23日\""), std::string::npos) << labels;
    }
    // The same call that gives the plain cell "(3)" leaves the keyword cell with no count text.
    EXPECT_EQ(ui::testing::describeView(keyword).find("(3)"), std::string::npos)
        << "the keyword's rows show no count";
    // An unread article shows the "news_point" image on the state view.
    EXPECT_EQ(cell.state()->image(), ui::Image::named("news_point"));
    EXPECT_EQ(keyword.state()->image(), ui::Image::named("news_point"));

    // Read, and without a date: the dot and the date go, nothing else changes.
    cell.setHeaderTitle("经期饮食", "多喝温水", std::nullopt, 3, true);
    keyword.setHeaderTitle("经期饮食", "多喝温水", std::nullopt, 3, true);
    EXPECT_FALSE(cell.state()->image());
    EXPECT_FALSE(keyword.state()->image());
    EXPECT_EQ(cell.time()->text(), "");
    EXPECT_EQ(keyword.time()->text(), "");
    EXPECT_EQ(cell.header()->text(), "经期饮食");

    // The date follows the language's pattern.
    language = "en";
    // Nested inside the fixture's zh_CN guard and released at the end of the test, so the English
    // locale covers only the last fill.
    ns::Locale::ScopedCurrent english(ns::Locale("en_US"));
    cell.setHeaderTitle("Diet", "Warm water", kReleaseDate, 3, false);
    // The same release date, now in the en_US pattern.
    EXPECT_EQ(cell.time()->text(), "Jan 23, 2015");
}

TEST_F(ArticleCells, thumbnails_show_in_the_image_view_or_its_layer)
{
    // The two cell classes take the thumbnail differently: the plain cell sets it on the image
    // view, while the keyword cell sets it as layer contents with aspect-fit gravity, and a null
    // image empties those contents.
    auto picture = ui::Image::named("news_Load_Fail");
    NewsListCell cell;
    cell.setAvatarImage(picture);
    EXPECT_EQ(cell.img()->image(), picture);
    KeyWordsNewsCell keyword;
    keyword.setAvatarImage(picture);
    EXPECT_EQ(keyword.img()->layer()->contents(), picture);
    EXPECT_EQ(keyword.img()->layer()->contentsGravity(), ui::ContentMode::ScaleAspectFit);
    keyword.setAvatarImage(nullptr);
    EXPECT_FALSE(keyword.img()->layer()->contents());
}

// Screenshot of three plain rows (count 3 unread, count 999 read, count 1000 with no date) stacked
// under one keyword row at 375 points wide.
TEST_F(ArticleCells, rows_on_a_wide_screen)
{
    ui::Screen::mainScreen()->setSize(ui::Size{375, 667});
    auto screen = std::make_shared<ui::ViewController>();
    screen->view()->setBackgroundColor(ui::Color::whiteColor());
    struct Row {
        int32_t shares;
        bool read;
        std::optional<ns::Date> date;
    };
    // Rows start 20 points down, and each one moves `top` on by its class's row height.
    double top = 20;
    for (const Row& row : {Row{3, false, kReleaseDate}, Row{999, true, kReleaseDate},
                           Row{1000, false, std::nullopt}}) {
        auto cell = std::make_shared<NewsListCell>();
        cell->setFrame(ui::Rect(0, top, 375, NewsListCell::kRowHeight));
        cell->setHeaderTitle("经期饮食小贴士", "多喝温水，少吃生冷", row.date, row.shares,
                             row.read);
        cell->setAvatarImage(ui::Image::named("news_loading"));
        screen->view()->addSubview(cell);
        top += NewsListCell::kRowHeight;
    }
    auto keyword = std::make_shared<KeyWordsNewsCell>();
    keyword->setFrame(ui::Rect(0, top, 375, KeyWordsNewsCell::kRowHeight));
    keyword->setHeaderTitle("叶酸怎么补", "孕前三个月开始补充", kReleaseDate, 0, false);
    keyword->setAvatarImage(ui::Image::named("news_Load_Fail"));
    screen->view()->addSubview(keyword);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    ui::testing::waitForIdle();
    // The expectation needs a false result from rendering the screen to the named image.
    EXPECT_FALSE(ui::testing::renderScreen(newstest::screenPath("news-cells-375.png")));
    // Every image name asked for existed, and every string found a localization.
    EXPECT_EQ(ui::Image::missedNames(), std::vector<std::string>());
    EXPECT_EQ(zol::testing::localizeMisses(), std::vector<std::string>());
}
