// The list of one keyword, opened from the keyword groups page against the news stand-in: each
// appearance loads it anew, failures leave it empty, empty replies still show stored articles,
// and a tap opens the shared article page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/PullRefreshTableView.h"
#include "framework/StatusHUD.h"
#include "news/DetailNewsViewController.h"
#include "news/KeyWordsNewListViewController.h"
#include "news/KeyWordsNews.h"
#include "news/KeyWordsNewsCell.h"
#include "news/NewsListViewController.h"
#include "news/NewsLocalServices.h"
#include "news/NewsViewController.h"
#include "support/NewsScreenTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/SegmentedControl.h"

using devserver::LoggedRequest;
using devserver::Reply;
using newstest::NewsScreenTest;

namespace automation = ui::testing;

namespace {

// list and table read the module root's one keyword list controller, so every appearance reuses
// the same controller and its rows.
class KeywordList : public NewsScreenTest {
protected:
    KeyWordsNewListViewController& list() { return *moduleRoot()->keyWordsNewListViewController(); }
    PullRefreshTableView& table() { return *list().tableView(); }

    // The module opened, its list by date shown (and stored), switched to the groups and the
    // keyword tapped.
    void openKeyword(const std::string& keyword)
    {
        // openModule is followed by a wait for the list by date to show, because the keyword
        // request's start id comes from what that list stored.
        openModule();
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return !moduleRoot()->newsListViewController()->newsTableView()->isHidden(); },
            newstest::kNetworkWait));
        ASSERT_TRUE(automation::tapAt(moduleRoot()->segment(), ui::Point{40, 15}));
        ASSERT_TRUE(automation::waitForText(keyword));
        ASSERT_TRUE(automation::tapText(keyword));
        automation::waitForIdle();
        // The keyword tap must push the module's keyword list itself.
        ASSERT_EQ(navigation->topViewController(), moduleRoot()->keyWordsNewListViewController());
    }
    // Joins the model's ids with commas, e.g. "130,129,128".
    std::string rows()
    {
        std::string ids;
        for (const auto& record : list().keyWordsNews())
            ids += (ids.empty() ? "" : ",") + std::to_string(record->newsID());
        return ids;
    }
    bool waitForKeywordRows(const std::string& ids)
    {
        // The rows read from the store show only once the reply has been merged.
        const auto count = static_cast<int>(std::count(ids.begin(), ids.end(), ',') + 1);
        bool shown = ns::testing::runMainLoopUntil(
            [&] { return rows() == ids && table().numberOfRowsInSection(0) == count; },
            newstest::kNetworkWait);
        // On a timeout, the rows actually present are added to the failure message.
        if (!shown)
            ADD_FAILURE() << "the rows are " << rows();
        automation::waitForIdle();
        return shown;
    }
    static std::string field(const LoggedRequest& request, const std::string& name)
    {
        for (const auto& [key, value] : devserver::parseFormFields(request.body)) {
            if (key == name)
                return value;
        }
        return "<none>";
    }
    // Stored articles of the keyword, ids from `first` to `last`, as an earlier visit left them.
    void storeKeywordArticles(const std::string& keyword, int first, int last)
    {
        // Each record carries the keyword as its tag, which is what ties it to that keyword's
        // list. The insert must succeed, or the later expectations would test an empty store.
        std::vector<std::shared_ptr<KeyWordsNews>> records;
        for (int id = first; id <= last; ++id) {
            auto record = KeyWordsNews::make();
            record->setNewsID(id);
            record->setHeader("存档文章" + std::to_string(id));
            record->setTag(keyword);
            records.push_back(record);
        }
        ASSERT_TRUE(NewsLocalServices::shareInstance()->insertKeyWordNews(records));
    }
};

} // namespace

// Opens a keyword list, goes to one of its articles and back, and checks that the list is emptied
// and loaded again with the same request fields.
TEST_F(KeywordList, each_appearance_loads_the_keyword_anew_also_back_from_the_article_page)
{
    // The list by date brings the newest 20; the keyword's second request waits at the gate.
    auto gate = std::make_shared<newstest::Gate>();
    // Counts only tagged requests. The second one, made when the list reappears, is the one held
    // at the gate.
    auto tagged = std::make_shared<std::atomic<int>>(0);
    const std::string byDate = newstest::pageReply(
        *news, {45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26});
    const std::string keyword = newstest::pageReply(*news, {37});
    // Requests without request_tag are the list by date's, and get its 20 articles.
    server.handle(news->path("news_list"), [=](const LoggedRequest& request) {
        if (field(request, "request_tag") == "<none>")
            return Reply::json(byDate);
        if (++*tagged == 2)
            gate->pass();
        return Reply::json(keyword);
    });
    openKeyword("痛经");
    ASSERT_TRUE(waitForKeywordRows("37"));
    EXPECT_FALSE(StatusHUD::isVisible());
    EXPECT_EQ(table().rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 72);
    auto requests = newsRequests("news_list");
    ASSERT_EQ(requests.size(), 2u) << "the list by date's, then the keyword's";
    // The keyword request goes forward from article 37, the one the list by date stored.
    EXPECT_EQ(field(requests[1], "request_type"), "forward");
    EXPECT_EQ(field(requests[1], "request_tag"), "痛经");
    EXPECT_EQ(field(requests[1], "start_news_id"), "37") << "article 37 was stored by date";
    EXPECT_EQ(field(requests[1], "cache_news_id"), "37");
    writeScreen("news-keyword-list.png");

    ASSERT_TRUE(automation::selectRow(list().tableView(), ui::IndexPath::forRow(0, 0)));
    automation::waitForIdle();
    auto page = DetailNewsViewController::shareInstance();
    ASSERT_EQ(navigation->topViewController(), page);
    ASSERT_TRUE(page->aNews());
    EXPECT_EQ(page->aNews()->newsID(), 37);
    EXPECT_EQ(page->aNews()->className(), "KeyWordsNews");

    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // The rows are cleared and the loading HUD is shown as soon as the list reappears, before the
    // held reply is released.
    EXPECT_EQ(table().numberOfRowsInSection(0), 0) << "emptied at each appearance";
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_EQ(StatusHUD::sharedView()->stringLabel()->text(), "正在加载...");
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));
    gate->release();
    ASSERT_TRUE(waitForKeywordRows("37"));
    // The article opened earlier comes back marked as read.
    EXPECT_TRUE(list().keyWordsNews()[0]->isRead()) << "the read mark was stored";
}

// Fails the keyword request while stored articles exist, and checks that the list shows the error
// and no rows.
TEST_F(KeywordList, a_failure_shows_the_error_and_an_empty_table_even_with_stored_articles)
{
    storeKeywordArticles("痛经", 101, 105);
    auto gate = std::make_shared<newstest::Gate>();
    server.handle(news->path("news_list"), [gate](const LoggedRequest& request) {
        // Only untagged requests get an empty list; the keyword request is dropped.
        if (request.body.find("request_tag") == std::string::npos)
            return Reply::json(R"({"status":0,"news_list":[]})");
        gate->pass();
        return Reply::closeWithoutAnswer();
    });
    openKeyword("痛经");
    EXPECT_EQ(StatusHUD::sharedView()->stringLabel()->text(), "正在加载...");
    EXPECT_EQ(table().numberOfRowsInSection(0), 0) << "stored rows wait for the reply";
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));
    gate->release();
    ASSERT_TRUE(automation::waitForText("网络异常."));
    // Stored articles aren't shown after a failure: model and table both stay empty.
    EXPECT_TRUE(list().keyWordsNews().empty());
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
}

// Answers every request with an empty list, and checks that the stored articles of the right
// keyword still fill the list, page by page.
TEST_F(KeywordList, empty_replies_still_show_the_stored_articles_of_the_keyword)
{
    storeKeywordArticles("痛经", 101, 130);
    // These five articles carry another keyword, so they must not appear in this list.
    storeKeywordArticles("叶酸", 131, 135);
    server.reply(news->path("news_list"), Reply::json(R"({"status":0,"news_list":[]})"));
    openKeyword("痛经");
    // The first page is the 20 newest stored: 130 down to 111.
    ASSERT_TRUE(waitForKeywordRows(idRange(130, 111)));

    // Pulled up at the end: the "back" reply is empty, the stored articles below come.
    const double end = std::max(0.0, table().contentSize().height - table().bounds().size.height);
    ASSERT_TRUE(automation::dragFrom(list().tableView(),
                                     ui::Point{160, table().bounds().size.height - 60},
                                     ui::Size{0, -(end - table().contentOffset().y + 90)}, 20));
    ASSERT_TRUE(waitForKeywordRows(idRange(130, 101)));
    auto requests = newsRequests("news_list");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(field(requests.back(), "request_type"), "back");
    // The back request starts at 111, the last id shown.
    EXPECT_EQ(field(requests.back(), "start_news_id"), "111");
    // The loading-more state lasts for the pull spinner's duration and ends after it.
    advance(KeyWordsNewListViewController::kPullSpinnerDuration);
    EXPECT_FALSE(table().pullRefreshTableIsLoadingMore());
}

// Pushes the keyword list with and without an opener's back button, and checks which image the
// button shows and that a tap pops the list.
TEST_F(KeywordList, the_back_button_copies_the_openers_or_shows_the_modules_own)
{
    openModule();
    struct Case {
        bool given;
        ui::ImageRef image;
        ui::ImageRef background;
    };
    const Case cases[] = {
        {true, grid->backButton->imageForState(ui::kControlStateNormal), nullptr},
        {false, nullptr, ui::Image::named("news_back_new")},
    };
    for (const Case& c : cases) {
        auto keywordList = std::make_shared<KeyWordsNewListViewController>();
        keywordList->setKeyWords("叶酸");
        if (c.given)
            keywordList->setBackBtn(grid->backButton);
        navigation->pushViewController(keywordList, true);
        automation::waitForIdle();
        auto items = keywordList->navigationItem()->leftBarButtonItems();
        ASSERT_FALSE(items.empty());
        // The back button is the custom view of the last left bar item.
        auto back = std::dynamic_pointer_cast<ui::Button>(items.back()->customView());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->frame().size, ui::Size(44, 44));
        EXPECT_EQ(back->imageForState(ui::kControlStateNormal), c.image);
        EXPECT_EQ(back->backgroundImageForState(ui::kControlStateNormal), c.background);
        ASSERT_TRUE(automation::tap(back));
        automation::waitForIdle();
        EXPECT_NE(navigation->topViewController(), keywordList) << "popped";
    }
}
