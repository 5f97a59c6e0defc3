// The article page against the news stand-in and the Chatnest app's stand-in (chatnest-app, in a
// process of its own): the address it loads, the blank page between articles, the share panel,
// shares counted once, articles opened by id, the reload button.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chatnest/BaseResp.h"
#include "chatnest/CXApi.h"
#include "chatnest/SendMessageToCXResp.h"
#include "core/ChatnestAppId.h"
#include "coregraphics/Bitmap.h"
#include "coregraphics/Context.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "framework/StatusHUD.h"
#include "news/DetailNewsViewController.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsListCell.h"
#include "news/NewsListViewController.h"
#include "news/NewsLocalServices.h"
#include "support/NewsScreenTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Pasteboard.h"
#include "uikit/Screen.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/WebView.h"
#include "uikit/Window.h"

using devserver::LoggedRequest;
using devserver::Reply;
using newstest::NewsScreenTest;

namespace automation = ui::testing;

namespace {

// Reads the whole file in one go. If the file can't be opened, nothing is inserted and the result
// is empty, so sharedRecords then finds no records.
std::string readFile(const std::string& path)
{
    std::ifstream stream(path);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// The value of a text member of a record line in chatnest-app's log ("mediaUrl": "…").
std::string member(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    size_t start = line.find(key);
    if (start == std::string::npos)
        return "<none>";
    start += key.size();
    // Data members are logged as <N bytes> rather than in quotes. The text between the angle
    // brackets comes back, e.g. "2048 bytes", and std::atol later reads 2048 from it.
    if (line[start] == '<') // data: "<N bytes>"
        return line.substr(start + 1, line.find('>', start) - start - 1);
    // The search starts one past the opening quote, so the closing quote it finds ends the value.
    size_t end = line.find('"', start + 1);
    return line.substr(start + 1, end - start - 1);
}

// A picture of noise, whose JPEG is far above what Chatnest takes as a thumbnail.
ui::ImageRef noise(int size)
{
    // The context is opaque at scale 1. Each 2×2 block gets its own random colour, so noise(600)
    // fills 300×300 blocks, which compress badly. The fixed seed 7 makes the picture, and so its
    // JPEG size, the same on every run.
    auto context = cg::Context::imageContext(ui::Size{double(size), double(size)}, true, 1);
    std::mt19937 random(7);
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; x += 2) {
            context->setFillColor(ui::Color::rgb((random() % 256) / 255.0, (random() % 256) / 255.0,
                                                 (random() % 256) / 255.0));
            context->fillRect(ui::Rect(x, y, 2, 2));
        }
    }
    return cg::Image::withBitmap(context->makeBitmap(), 1);
}

// Runs the article page inside the news screen fixture, next to a separate chatnest process whose
// log records what it was sent. Helpers open articles, wait for loads, find bar buttons by their
// image, and read back the share counts the server logged.
class ArticlePage : public NewsScreenTest {
protected:
    // shareInstance hands out one shared controller, so every test drives the same page object
    // across pushes and pops.
    ArticlePage() { page = DetailNewsViewController::shareInstance(); }

    // Opens the list and waits for its first rows.
    void openList()
    {
        open();
        // The rows are expected to be articles 45 down to 26, so row 0 is article 45, row 1 is 44,
        // row 2 is 43 and row 3 is 42. Later tests rely on these ids.
        ASSERT_TRUE(waitForRows(idRange(45, 26)));
    }
    // Indexes the list's model directly; at() throws when the index is past the rows loaded.
    std::shared_ptr<News> row(int index) { return host->list->newsArray().at(size_t(index)); }
    // A tap on the row: the page opens on its article.
    void openRow(int index)
    {
        // Selecting the row goes through the table's own selection path, the same as a user tap.
        // The page must then be the visible controller.
        ASSERT_TRUE(
            automation::selectRow(host->list->newsTableView(), ui::IndexPath::forRow(index, 0)));
        automation::waitForIdle();
        ASSERT_EQ(automation::visibleViewController(), page);
    }
    // What an opener other than the list by date does: the record, then the push.
    void openRecord(const std::shared_ptr<ArticleRecord>& record)
    {
        // The record is set and the back button handed over before the push, because the page
        // builds its bar and starts its load as it appears.
        page->setANews(record);
        page->setBackBtn(host->backButton);
        navigation->pushViewController(page, true);
        automation::waitForIdle();
    }
    // Until the page's load has ended.
    bool waitForPage()
    {
        // The load counts as finished only on a real address. The about:blank load the page makes
        // between articles is ignored, so the wait can't end on the blank page.
        bool loaded = ns::testing::runMainLoopUntil(
            [&] {
                auto web = page->webView();
                return !web->isLoading() && web->request() && web->request()->url != "about:blank";
            },
            newstest::kNetworkWait);
        automation::waitForIdle();
        return loaded;
    }
    // Matches a button by comparing its normal-state background with the named image. It returns
    // null when no such button is shown, which lets tests check that a button is absent.
    std::shared_ptr<ui::Button> barButton(const char* image)
    {
        auto picture = ui::Image::named(image);
        return std::dynamic_pointer_cast<ui::Button>(
            automation::findView([&](const ui::View& view) {
                auto* button = dynamic_cast<const ui::Button*>(&view);
                return button &&
                       button->backgroundImageForState(ui::kControlStateNormal) == picture;
            }));
    }
    bool panelShown()
    {
        // The panel counts as open when its chatnest button both exists and is shown.
        auto chat = automation::findByText("分享到Chatnest");
        return chat && automation::isShown(*chat);
    }
    bool reloadShown()
    {
        auto button = automation::findByText("点击这里,重新加载...");
        return button && automation::isShown(*button);
    }
    // Chatnest installed as its own process; the app owns its scheme and is registered.
    void startChatnest()
    {
        // The order matters: the app must own its scheme and register, and then the process
        // starts. The wait on isCXAppSupportApi keeps a share from being sent before the app is
        // reachable, which would take the not-installed path seen in the test without a running
        // process.
        ASSERT_TRUE(ui::URLSchemeRegistry::shared().ownScheme(kChatnestAppId));
        ASSERT_TRUE(CXApi::registerApp(kChatnestAppId));
        // The process writes to the same log file that sharedRecords reads.
        chatnest = std::make_unique<newstest::RunningChatnest>(
            std::vector<std::string>{"--log", chatnestLog});
        ASSERT_TRUE(chatnest->started());
        ASSERT_TRUE(ns::testing::runMainLoopUntil([] { return CXApi::isCXAppSupportApi(); },
                                                  newstest::kNetworkWait));
    }
    // Opens the panel and taps one of its buttons.
    void share(const char* button)
    {
        // The first tap opens the panel, and the second taps the named button inside it.
        ASSERT_TRUE(automation::tap(barButton("news_share")));
        automation::waitForIdle();
        ASSERT_TRUE(automation::tapText(button));
        automation::waitForIdle();
    }
    // The record lines Chatnest received.
    std::vector<std::string> sharedRecords()
    {
        std::vector<std::string> lines;
        std::istringstream log(readFile(chatnestLog));
        for (std::string line; std::getline(log, line);) {
            // rfind with position 0 only checks for the prefix "record ".
            if (line.rfind("record ", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> countedIDs()
    {
        std::vector<std::string> ids;
        // Gathers the news_id field of every add_share_count request, in arrival order. A share
        // counted twice would therefore show its id twice.
        for (const auto& request : newsRequests("add_share_count")) {
            for (const auto& [name, value] : devserver::parseFormFields(request.body)) {
                if (name == "news_id")
                    ids.push_back(value);
            }
        }
        return ids;
    }

    std::shared_ptr<DetailNewsViewController> page;
    std::string chatnestLog = ns::Sandbox::temporaryDirectory() + "/chatnest.log";
    std::unique_ptr<newstest::RunningChatnest> chatnest;
};

} // namespace

// Uses a query-carrying address from the list, then a query-less one pushed directly, and checks
// the escaped token and app type appended in both cases.
TEST_F(ArticlePage, loads_the_articles_address_with_the_app_type_and_the_escaped_token)
{
    openList();
    openRow(0);
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(page->aNews(), row(0));
    EXPECT_EQ(page->newsURL(), row(0)->detailNewsURL());
    EXPECT_EQ(page->currentURL(), row(0)->detailNewsURL());
    // The address already has a query, so the fields follow "&". The token's colons are
    // percent-escaped as %3A.
    EXPECT_EQ(page->webView()->request()->url,
              row(0)->detailNewsURL() +
                  "&app_type=ios&token=user%3Alogin%3A0123456789abcdef0123456789abcdef");
    EXPECT_EQ(page->webView()->request()->timeoutInterval, 10);
    // Exactly one page request arrives, and the server reads the token back unescaped.
    auto requested = server.requests(news->basePath() + "news/page/45");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].queryField("token"), newstest::kLoginToken);
    EXPECT_EQ(requested[0].queryField("app_type"), "ios");
    EXPECT_NE(page->webView()->pageText().find(row(0)->header()), std::string::npos);
    EXPECT_FALSE(reloadShown());
    writeScreen("news-article.png");

    // An address without a query gets its fields after "?".
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // Article 30 gets an address with no query, and it is opened the way other openers do it, not
    // through the list.
    auto plain = newstest::article(*news, 30);
    plain->setDetailNewsURL(news->baseURL() + "news/page/30");
    openRecord(plain);
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(
        page->webView()->request()->url,
        news->baseURL() +
            "news/page/30?app_type=ios&token=user%3Alogin%3A0123456789abcdef0123456789abcdef");
    EXPECT_NE(page->webView()->pageText().find(plain->header()), std::string::npos);
    expectNoMisses();
}

// Holds the second article's page request at the server so the test can inspect the page while
// that load is still pending.
TEST_F(ArticlePage, a_second_article_never_shows_the_first_one)
{
    openList();
    openRow(0);
    ASSERT_TRUE(waitForPage());
    const std::string first = row(0)->header();
    ASSERT_NE(page->webView()->pageText().find(first), std::string::npos);
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();

    // The second article's page is held back: until it comes the page is blank.
    auto gate = std::make_shared<newstest::Gate>();
    // The handler goes through the gate before replying. waiting() reaching 1 shows the request
    // has arrived and the load is still pending.
    server.handle(news->basePath() + "news/page/44", [gate](const LoggedRequest&) {
        gate->pass();
        return Reply::text("<html><body><h1>第二篇</h1></body></html>");
    });
    openRow(1);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));
    automation::waitForIdle();
    // Between articles the page shows a document whose html is a single space and whose text is
    // empty.
    EXPECT_EQ(page->webView()->pageText(), "");
    EXPECT_EQ(page->webView()->html(), " ");
    gate->release();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(page->webView()->pageText(), "第二篇");
    EXPECT_FALSE(reloadShown()) << "the blank page's interrupted load is no failure";
}

// Toggles the share panel by the bar button, checks its layout and button order, and then closes
// it by a tap on the page and by leaving.
TEST_F(ArticlePage, the_share_button_toggles_the_panel_and_a_tap_on_the_page_closes_it)
{
    openList();
    openRow(0);
    ASSERT_TRUE(waitForPage());
    auto shareButton = barButton("news_share");
    ASSERT_TRUE(shareButton);
    EXPECT_EQ(shareButton->frame().size, (ui::Size{44, 44}));
    ASSERT_TRUE(barButton("news_back_new") == nullptr) << "the back button copies the opener's";

    ASSERT_TRUE(automation::tap(shareButton));
    automation::waitForIdle();
    EXPECT_TRUE(page->isShareViewDisplayed());
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(page->shareView()->superview(), navigation->view()) << "over the page and its bar";
    // The panel sits 5 points from the right edge of the 320-wide screen: x = 320 - 205 = 115,
    // with a width of 200.
    EXPECT_EQ(page->shareView()->frame(), ui::Rect(320 - 205, 55, 200, 140));
    auto chat = std::dynamic_pointer_cast<ui::Button>(automation::findByText("分享到Chatnest"));
    auto timeline = std::dynamic_pointer_cast<ui::Button>(automation::findByText("分享到动态"));
    ASSERT_TRUE(chat && timeline);
    // The two buttons are stacked with a 6-point gap: 16 + 55 + 6 = 77 for the second one's top.
    EXPECT_EQ(chat->frame(), ui::Rect(6, 16, 188, 55));
    EXPECT_EQ(timeline->frame(), ui::Rect(6, 77, 188, 55));
    // The tags give the buttons' order. Tag 0 is the chatnest share, which the log records as
    // scene 0, and tag 1 the other, recorded as scene 1.
    EXPECT_EQ(chat->tag(), 0);
    EXPECT_EQ(timeline->tag(), 1);
    // Each title must start at least 3 points right of the icon, stay inside the button, and be
    // wide enough to fit its whole text.
    for (const auto& button : {chat, timeline}) {
        button->layoutIfNeeded();
        const ui::Rect title = button->titleLabel()->frame();
        const ui::Rect icon = button->imageView()->frame();
        const std::string text = button->titleLabel()->text();
        EXPECT_GE(title.minX(), icon.maxX() + 3) << text << ": clear of the icon";
        EXPECT_LE(title.maxX(), button->bounds().width()) << text << ": inside the button";
        EXPECT_GE(title.width(), button->titleLabel()->sizeThatFits(ui::Size{1000, 100}).width)
            << text << ": whole";
    }
    writeScreen("news-article-share-panel.png");

    ASSERT_TRUE(automation::tap(shareButton));
    automation::waitForIdle();
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(page->isShareViewDisplayed());

    ASSERT_TRUE(automation::tap(shareButton));
    automation::waitForIdle();
    ASSERT_TRUE(panelShown());
    // A tap on the web view, away from the panel, closes it.
    ASSERT_TRUE(automation::tapAt(page->webView(), ui::Point{100, 300}));
    automation::waitForIdle();
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(page->isShareViewDisplayed());

    // Leaving the page closes it too.
    ASSERT_TRUE(automation::tap(shareButton));
    automation::waitForIdle();
    // The panel is left open on purpose, so leaving the page must close it and remove it from the
    // navigation view.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_FALSE(page->isShareViewDisplayed());
    EXPECT_FALSE(page->shareView()->superview());
    expectNoMisses();
}

TEST_F(ArticlePage, without_chatnest_a_share_says_it_is_not_installed)
{
    // The app is registered but no chatnest process is started, so isCXAppSupportApi stays false
    // and the share takes the not-installed path.
    ASSERT_TRUE(CXApi::registerApp(kChatnestAppId));
    openList();
    openRow(0);
    ASSERT_TRUE(waitForPage());
    share("分享到Chatnest");
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_EQ(StatusHUD::sharedView()->stringLabel()->text(), "未安装Chatnest");
    writeScreen("news-article-no-chatnest.png");
    // The clock is moved by the HUD's own display time for this message, after which the HUD must
    // be gone.
    advance(StatusHUD::displayDurationForString("未安装Chatnest"));
    automation::waitForIdle();
    EXPECT_FALSE(StatusHUD::isVisible());
}

// Shares one article and checks the added count on the server, in the local store and in the list
// cell, and that a repeated answer adds nothing.
TEST_F(ArticlePage, a_share_is_counted_once_on_the_server_in_the_store_and_in_the_list)
{
    startChatnest();
    openList();
    // The list's share counts must be in before `before` is read, or the +1 check would compare
    // against zero.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return row(0)->numOfShared() > 0; },
                                              newstest::kNetworkWait));
    const int before = row(0)->numOfShared();
    ASSERT_EQ(news->article(45)->shareCount, before);
    // Waits for the row's image so the share carries thumbnail data.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return row(0)->img() != nullptr; },
                                              newstest::kNetworkWait));
    openRow(0);
    ASSERT_TRUE(waitForPage());
    share("分享到动态");

    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return row(0)->numOfShared() == before + 1; },
                                              newstest::kNetworkWait));
    EXPECT_EQ(news->article(45)->shareCount, before + 1);
    EXPECT_EQ(countedIDs(), std::vector<std::string>{"45"});
    // The store is asked with one above the article's id, as with 4 for article 3 later in this
    // file.
    auto stored = NewsLocalServices::shareInstance()->getNewsFrom(46, 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->numOfShared(), before + 1);
    auto records = sharedRecords();
    ASSERT_EQ(records.size(), 1u);
    // The shared address adds app_type=ios_cx and carries no token.
    EXPECT_EQ(member(records[0], "mediaUrl"), row(0)->detailNewsURL() + "&app_type=ios_cx");
    EXPECT_EQ(member(records[0], "scene"), "1");
    EXPECT_EQ(member(records[0], "title"), row(0)->header());
    EXPECT_EQ(member(records[0], "description"), row(0)->introduction());
    EXPECT_NE(member(records[0], "thumbData"), "<none>");

    // A second answer counts nothing; the next share counts its own article.
    auto again = std::make_shared<SendMessageToCXResp>();
    page->onResp(again);
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    openRow(1);
    ASSERT_TRUE(waitForPage());
    share("分享到Chatnest");
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return countedIDs().size() == 2; },
                                              newstest::kNetworkWait));
    automation::waitForIdle();
    // The second share counts article 44 only, and article 45 keeps its single increment.
    EXPECT_EQ(countedIDs(), (std::vector<std::string>{"45", "44"}));
    EXPECT_EQ(news->article(45)->shareCount, before + 1);
    EXPECT_EQ(member(sharedRecords().back(), "scene"), "0");

    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // The cell shows the count in brackets, e.g. "(6)" when before was 5.
    EXPECT_EQ(cellAt(0)->shareCount()->text(), "(" + std::to_string(before + 1) + ")");
}

// Uses a pasteboard folder of exactly 200 characters and checks that a share is still answered and
// counted once.
TEST_F(ArticlePage, a_share_is_answered_and_counted_through_a_pasteboard_folder_of_200_characters)
{
    // Far past what a socket's address holds: the schemes' sockets are reached all the same.
    std::string folder = ns::Sandbox::temporaryDirectory() + "/shared-pasteboards-";
    // Pads the path with 'p' up to exactly 200 characters. With a 60-character prefix, 140 are
    // added.
    folder.append(200 - folder.size(), 'p');
    ASSERT_EQ(folder.size(), 200u);
    // The folder is set before chatnest is started and the app registered.
    ui::Pasteboard::setDirectory(folder);
    startChatnest();
    openList();
    openRow(0);
    ASSERT_TRUE(waitForPage());
    share("分享到Chatnest");
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return countedIDs().size() == 1; },
                                              newstest::kNetworkWait));
    EXPECT_EQ(countedIDs(), std::vector<std::string>{"45"});
    EXPECT_EQ(sharedRecords().size(), 1u);
}

// Switches the page to another article right after the share tap, and checks that the count goes
// to the article that was shared.
TEST_F(ArticlePage, the_answer_counts_the_article_shared_not_the_one_shown_since)
{
    startChatnest();
    openList();
    openRow(2);
    ASSERT_TRUE(waitForPage());
    ASSERT_TRUE(automation::tap(barButton("news_share")));
    automation::waitForIdle();
    // The page moves to another article before Chatnest's answer is handled.
    ASSERT_TRUE(automation::tapText("分享到Chatnest"));
    // The switch happens right after the tap, before the answer is handled. Row 2 is article 43
    // and row 3 is 42, so a count for 42 would mean the answer read the page's current article.
    page->setANews(row(3));
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return countedIDs().size() == 1; },
                                              newstest::kNetworkWait));
    EXPECT_EQ(countedIDs(), std::vector<std::string>{"43"});
}

// Shares a keyword-list article with a large thumbnail and a query-less article, checking the
// shared address and the thumbnail size for each.
TEST_F(ArticlePage, the_shared_address_and_thumbnail_by_kind_of_article)
{
    startChatnest();
    openList();
    struct Case {
        const char* name;
        std::shared_ptr<ArticleRecord> record;
        std::string sharedAddress;
    };
    auto keyword = std::make_shared<KeyWordsNews>();
    keyword->setNewsID(12);
    keyword->setHeader("痛经怎么办");
    // This address already has a query, and the expected shared address is the same string
    // unchanged: no app_type is added for this kind of article.
    keyword->setDetailNewsURL(news->baseURL() + "news/page/12?lang=zh-Hans");
    // A 600-point noise picture, whose plain JPEG is far too large to be a thumbnail as it is.
    keyword->setImg(noise(600));
    auto plain = newstest::article(*news, 13);
    plain->setDetailNewsURL(news->baseURL() + "news/page/13");
    const Case cases[] = {
        {"an article of a keyword's list, with a large thumbnail", keyword,
         keyword->detailNewsURL()},
        {"an article whose address has no query", plain,
         news->baseURL() + "news/page/13?app_type=ios_cx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records and counts pile up across cases, so each case measures only what it adds.
        size_t sharedBefore = sharedRecords().size();
        size_t countedBefore = countedIDs().size();
        openRecord(c.record);
        ASSERT_TRUE(waitForPage());
        share("分享到Chatnest");
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return countedIDs().size() == countedBefore + 1; }, newstest::kNetworkWait));
        auto records = sharedRecords();
        ASSERT_EQ(records.size(), sharedBefore + 1);
        EXPECT_EQ(member(records.back(), "mediaUrl"), c.sharedAddress);
        if (c.record->img()) {
            const std::string thumbnail = member(records.back(), "thumbData");
            ASSERT_NE(thumbnail, "<none>");
            // std::atol reads the leading number of "N bytes". The thumbnail must stay within
            // 32768 bytes.
            EXPECT_LE(std::atol(thumbnail.c_str()), 32768) << thumbnail;
        }
        ASSERT_TRUE(automation::goBack());
        automation::waitForIdle();
    }
}

// Opens an article by id that is stored but not listed, checks the fetched record, shares it, and
// compares the stored copy.
TEST_F(ArticlePage, opening_by_id_fetches_the_article_and_its_thumbnail)
{
    startChatnest();
    openList();
    // Article 3 is stored but not among the rows.
    NewsLocalServices::shareInstance()->insertNews({newstest::article(*news, 3)});
    const int before = news->article(3)->shareCount;
    // Opening by id fetches the article from news_object instead of taking a record from the rows.
    host->openDetailNewsViewWithNewsID(3);
    automation::waitForIdle();
    ASSERT_TRUE(waitForPage());
    // The fetched record must be a News, not another kind of article record.
    auto fetched = std::dynamic_pointer_cast<News>(page->aNews());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->newsID(), 3);
    EXPECT_EQ(fetched->header(), news->article(3)->title);
    EXPECT_NE(page->webView()->pageText().find(fetched->header()), std::string::npos);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return fetched->img() != nullptr; },
                                              newstest::kNetworkWait));

    // Shared and counted; the stored article keeps what the fetched one lacks.
    share("分享到Chatnest");
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return countedIDs().size() == 1; },
                                              newstest::kNetworkWait));
    EXPECT_EQ(member(sharedRecords().back(), "mediaUrl"),
              fetched->detailNewsURL() + "&app_type=ios_cx");
    // The single article's reply carries no summary: the share has no description member.
    EXPECT_EQ(member(sharedRecords().back(), "description"), "<none>");
    EXPECT_EQ(member(sharedRecords().back(), "title"), fetched->header());
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return news->article(3)->shareCount == before + 1; }, newstest::kNetworkWait));
    automation::waitForIdle();
    // As with 46 for article 45 above, the store is asked with one above the id.
    auto stored = NewsLocalServices::shareInstance()->getNewsFrom(4, 1);
    ASSERT_EQ(stored.size(), 1u);
    // Introduction and releaseDate come from the earlier insert, since the single article's reply
    // lacks them.
    EXPECT_EQ(stored[0]->introduction(), newstest::article(*news, 3)->introduction());
    EXPECT_EQ(stored[0]->releaseDate(), newstest::article(*news, 3)->releaseDate());
}

// Shows the reload button after a failed page load and after a failed fetch by id, and checks that
// a tap on it tries again.
TEST_F(ArticlePage, a_failed_load_shows_the_reload_button_whose_tap_tries_again)
{
    openList();
    const std::string pagePath = news->basePath() + "news/page/45";
    // The server drops the connection, so the page's load fails and the reload button appears.
    server.reply(pagePath, Reply::closeWithoutAnswer());
    openRow(0);
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return reloadShown(); }, newstest::kNetworkWait));
    // Half-way down the page's view as it was made (the application frame).
    EXPECT_EQ(automation::findByText("点击这里,重新加载...")->frame(),
              ui::Rect(0, ui::Screen::mainScreen()->applicationFrame().size.height / 2, 320, 44));
    writeScreen("news-article-reload.png");

    // The reply is changed before the tap, so the retry succeeds.
    server.reply(pagePath, Reply::text("<html><body><h1>重新加载好了</h1></body></html>"));
    ASSERT_TRUE(automation::tapText("点击这里,重新加载..."));
    ASSERT_TRUE(waitForPage());
    EXPECT_FALSE(reloadShown());
    EXPECT_EQ(page->webView()->pageText(), "重新加载好了");
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();

    // An article asked for by id that does not come: the button asks again.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    server.handle(news->path("news_object"), [answer, this](const LoggedRequest&) {
        if (!*answer)
            return Reply::closeWithoutAnswer();
        auto stored = *news->article(30);
        // The reply carries status, title, url, thumbnails and tag, and no summary.
        return Reply::json("{\"status\":0,\"title\":\"" + stored.title + "\",\"url\":\"" +
                           news->baseURL() + "news/page/30\",\"thumbnails\":\"" + news->baseURL() +
                           "news/thumb/30.png\",\"tag\":\"" + stored.tag + "\"}");
    });
    host->openDetailNewsViewWithNewsID(30);
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return reloadShown(); }, newstest::kNetworkWait));
    // A failed fetch leaves the page with no article.
    EXPECT_FALSE(page->aNews());
    *answer = true;
    ASSERT_TRUE(automation::tapText("点击这里,重新加载..."));
    ASSERT_TRUE(waitForPage());
    ASSERT_TRUE(page->aNews());
    EXPECT_EQ(page->aNews()->newsID(), 30);
    EXPECT_NE(page->webView()->pageText().find(news->article(30)->title), std::string::npos);
}

// Pushes the page without handing it a back button and checks that it shows its own, which returns
// to the list.
TEST_F(ArticlePage, without_an_openers_back_button_the_page_has_its_own)
{
    openList();
    // No setBackBtn before the push, so the page falls back to its own news_back_new button.
    page->setANews(row(0));
    navigation->pushViewController(page, true);
    automation::waitForIdle();
    ASSERT_TRUE(waitForPage());
    auto back = barButton("news_back_new");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frame().size, (ui::Size{44, 44}));
    ASSERT_TRUE(automation::tap(back));
    automation::waitForIdle();
    EXPECT_EQ(automation::visibleViewController(), host);
}

// Holds a fetch by id at the server while the user leaves and opens a listed article, and checks
// that the late reply doesn't take over the page.
TEST_F(ArticlePage, an_article_asked_for_by_id_that_comes_after_the_page_moved_on_is_not_shown)
{
    openList();
    auto gate = std::make_shared<newstest::Gate>();
    // The news_object reply waits at the gate until the test has left and opened a listed article.
    server.handle(news->path("news_object"), [gate, this](const LoggedRequest&) {
        gate->pass();
        return Reply::json("{\"status\":0,\"title\":\"迟到的文章\",\"url\":\"" + news->baseURL() +
                           "news/page/30\",\"thumbnails\":\"" + news->baseURL() +
                           "news/thumb/30.png\",\"tag\":\"\"}");
    });
    host->openDetailNewsViewWithNewsID(30);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    openRow(0);
    ASSERT_TRUE(waitForPage());

    gate->release();
    // The late reply's thumbnail is read after its article was handed to the page.
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] {
            auto requested = thumbnailRequests();
            return std::find(requested.begin(), requested.end(), 30) != requested.end();
        },
        newstest::kNetworkWait));
    automation::waitForIdle();
    EXPECT_EQ(page->aNews(), row(0));
    // find returning 0 means the page's address starts with row 0's address, before the appended
    // fields.
    EXPECT_EQ(page->webView()->request()->url.find(row(0)->detailNewsURL()), 0u);
}
