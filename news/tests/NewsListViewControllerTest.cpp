// The list of articles by date against the news stand-in, driven as a person would: first
// start, pulls, merges into the store, share counts, taps, thumbnails and memory warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "framework/PullRefreshTableView.h"
#include "framework/StatusHUD.h"
#include "news/Common.h"
#include "news/DetailNewsViewController.h"
#include "news/News.h"
#include "news/NewsListCell.h"
#include "news/NewsListViewController.h"
#include "news/NewsLocalServices.h"
#include "support/DamagedStore.h"
#include "support/FullDisk.h"
#include "support/ModesBindingUser.h"
#include "support/NewsScreenTesting.h"
#include "support/StoreFile.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using devserver::LoggedRequest;
using devserver::Reply;
using newstest::NewsScreenTest;

namespace automation = ui::testing;

namespace {

// The helpers reach the list controller through `host`. `row` reads the controller's model array,
// not the table, and `at()` throws on an index past its end.
class NewsList : public NewsScreenTest {
protected:
    NewsListViewController& list() { return *host->list; }
    PullRefreshTableView& table() { return *host->list->newsTableView(); }
    std::shared_ptr<News> row(int index) { return list().newsArray().at(size_t(index)); }

    // The server holds only articles 1 to 40; publish() brings 41 to 45.
    void holdBackNewest()
    {
        // Copies articles above 40 into `unpublished` and then deletes them from `articles`.
        // `publish` copies them back, so it needs this to have run first.
        serverSQL("CREATE TABLE unpublished AS SELECT * FROM articles WHERE id > 40;"
                  "DELETE FROM articles WHERE id > 40;");
    }
    void publish() { serverSQL("INSERT INTO articles SELECT * FROM unpublished;"); }

    // The list scrolled by a drag to its end and 90 points beyond: the footer fires.
    void pullUpAtTheEnd()
    {
        // `end` is the largest scroll offset, and `max` keeps it at 0 when the content is shorter
        // than the view. For example, 20 rows of 83 in a 480-point view give end = 1180, so from
        // offset 0 the drag is −1270.
        double end = std::max(0.0, table().contentSize().height - table().bounds().size.height);
        dragList(-(end - table().contentOffset().y + 90));
    }
    // Dragged back to the top and 90 points beyond: the header fires.
    void pullDownAtTheTop() { dragList(table().contentOffset().y + 90); }

    // The news requests carry their form without a content type: read the body.
    static std::string field(const LoggedRequest& request, const std::string& name)
    {
        for (const auto& [key, value] : devserver::parseFormFields(request.body)) {
            if (key == name)
                return value;
        }
        return "<none>";
    }

    // The cell of the row shows the row's own thumbnail.
    bool showsOwnThumbnail(int index)
    {
        auto cell = cellAt(index);
        // False when the row has no cell or no image yet. Otherwise it compares the image objects
        // themselves.
        return cell && row(index)->img() && cell->img()->image() == row(index)->img();
    }
    bool visibleRowsShowTheirThumbnails()
    {
        auto rows = table().indexPathsForVisibleRows();
        // An empty table counts as not showing, so waits on this cannot pass on a list with no
        // rows.
        return !rows.empty() &&
               std::all_of(rows.begin(), rows.end(),
                           [&](const ui::IndexPath& path) { return showsOwnThumbnail(path.row); });
    }
};

// A PNG of one colour, as a thumbnail reply.
Reply thumbnailReply(const ui::Color& color)
{
    // A 40×40 opaque context at scale 1, filled with the colour and encoded as the PNG body of the
    // reply.
    auto context = cg::Context::imageContext(ui::Size{40, 40}, true, 1);
    context->setFillColor(color);
    context->fillRect(ui::Rect(0, 0, 40, 40));
    Reply reply = Reply::text(
        cg::pngRepresentation(cg::Image::withBitmap(context->makeBitmap(), 1)).toString());
    reply.contentType = "image/png";
    return reply;
}

} // namespace

TEST_F(NewsList, first_start_without_network_waits_under_the_hud_then_shows_an_empty_list)
{
    auto gate = std::make_shared<newstest::Gate>();
    // Each request waits at the gate until it is released, then closes with no answer, as a
    // dropped connection would.
    server.handle(news->path("news_list"), [gate](const LoggedRequest&) {
        gate->pass();
        return Reply::closeWithoutAnswer();
    });
    open();
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_EQ(StatusHUD::sharedView()->stringLabel()->text(), "正在加载...");
    EXPECT_TRUE(table().isHidden()) << "the rows show once the reply or the failure came";
    // The HUD state is read before this, while the request is still held.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));
    gate->release();

    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return !table().isHidden(); }, newstest::kNetworkWait));
    automation::waitForIdle();
    EXPECT_FALSE(StatusHUD::isVisible());
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    // The only request is the first page: forward from id 0, no cached ids, 20 articles, with the
    // login token.
    auto requests = newsRequests("news_list");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(field(requests[0], "request_type"), "forward");
    EXPECT_EQ(field(requests[0], "start_news_id"), "0");
    EXPECT_EQ(field(requests[0], "cache_news_id"), "");
    EXPECT_EQ(field(requests[0], "request_count"), "20");
    EXPECT_EQ(field(requests[0], "token"), newstest::kLoginToken);
    writeScreen("news-list-empty.png");
    expectNoMisses();
}

TEST_F(NewsList, pulls_merge_each_reply_into_the_store_and_the_rows_without_a_gap)
{
    holdBackNewest();
    open();
    // The first page is the newest 20 of the 40 held: 40 down to 21.
    ASSERT_TRUE(waitForRows(idRange(40, 21)));
    EXPECT_EQ(list().currentMaxNews_id(), 40);
    EXPECT_EQ(list().currentMinNews_id(), 21);
    // Rows are 83 points tall, so row 3 starts at 3 × 83 = 249 and spans the 320-point width.
    EXPECT_EQ(table().rectForRowAtIndexPath(ui::IndexPath::forRow(3, 0)),
              ui::Rect(0, 3 * 83, 320, 83));

    // Load more: the stored batch below the lowest row.
    pullUpAtTheEnd();
    ASSERT_TRUE(table().pullRefreshTableIsLoadingMore());
    ASSERT_TRUE(waitForRows(idRange(40, 1)));
    auto back = newsRequests("news_list").back();
    EXPECT_EQ(field(back, "request_type"), "back");
    // Load more starts from the lowest id shown, and `cache_news_id` lists every id shown.
    EXPECT_EQ(field(back, "start_news_id"), "21");
    EXPECT_EQ(field(back, "cache_news_id"), idRange(40, 21)) << "the first 20 rows";
    // The spinner lasts until this duration passes on the test clock, and the next pull needs it
    // ended.
    advance(NewsListViewController::kPullSpinnerDuration);
    EXPECT_FALSE(table().pullRefreshTableIsLoadingMore());

    // Five new articles: every row stays, the new ones on top.
    publish();
    pullDownAtTheTop();
    ASSERT_TRUE(table().pullRefreshTableIsRefreshing());
    ASSERT_TRUE(waitForRows(idRange(45, 1)));
    auto forward = newsRequests("news_list").back();
    EXPECT_EQ(field(forward, "request_type"), "forward");
    // Refresh starts from the highest id shown, which is 40.
    EXPECT_EQ(field(forward, "start_news_id"), "40");
    // Reading the store back through `getLatestNews(0)` must give all 45 ids in descending order.
    EXPECT_EQ(idRange(45, 1), [] {
        std::string ids;
        for (const auto& stored : NewsLocalServices::shareInstance()->getLatestNews(0))
            ids += (ids.empty() ? "" : ",") + std::to_string(stored->newsID());
        return ids;
    }()) << "every article of the replies is stored";

    // A load-more reply whose articles are all stored appends nothing more than the store
    // holds below the lowest row; one without articles appends nothing.
    advance(NewsListViewController::kPullSpinnerDuration);
    // The next `news_list` request gets an empty article list.
    server.reply(news->path("news_list"), Reply::json("{\"status\":0,\"news_list\":[]}"));
    size_t before = newsRequests("news_list").size();
    pullUpAtTheEnd();
    // Waits until the server has logged the new request before the spinner time runs out.
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return server.requests(news->path("news_list")).size() > before; },
        newstest::kNetworkWait));
    advance(NewsListViewController::kPullSpinnerDuration);
    automation::waitForIdle();
    EXPECT_EQ(rowIDs(), idRange(45, 1));
}

TEST_F(NewsList, two_load_more_replies_in_flight_append_each_batch_once)
{
    // The store already holds every article: each load-more reply appends what the store
    // holds below the lowest row.
    NewsLocalServices::shareInstance()->insertNews([&] {
        // Articles 45 down to 1 go into the store before the list opens.
        std::vector<std::shared_ptr<News>> all;
        for (int id = 45; id >= 1; --id)
            all.push_back(newstest::article(*news, id));
        return all;
    }());
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));

    auto gate = std::make_shared<newstest::Gate>();
    // Both requests answer with 23 to 25, which are already stored. After the first page of 45 to
    // 26, the first reply appends 25 to 6 and the second appends 5 to 1.
    server.handle(news->path("news_list"), [gate, this](const LoggedRequest&) {
        gate->pass();
        return Reply::json(newstest::pageReply(*news, {25, 24, 23}));
    });
    pullUpAtTheEnd();
    // The spinner ends first, so the second pull can send a request while the first one is still
    // held at the gate.
    advance(NewsListViewController::kPullSpinnerDuration);
    pullUpAtTheEnd();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 2; },
                                              newstest::kNetworkWait));
    gate->release();
    ASSERT_TRUE(waitForRows(idRange(45, 1))) << "the second reply appends the next batch";
    EXPECT_EQ(list().currentMinNews_id(), 1);
}

TEST_F(NewsList, share_counts_are_applied_to_the_ids_they_were_asked_for)
{
    holdBackNewest();
    // Counts of id × 10; the first request waits until the rows have moved and then answers
    // id × 10 + 1, so that its late reply shows where it went.
    auto gate = std::make_shared<newstest::Gate>();
    // `exchange` sets the flag to false and returns the old value in one step, so only the first
    // request is treated as late.
    auto first = std::make_shared<std::atomic<bool>>(true);
    server.handle(news->path("get_share_count"), [gate, first](const LoggedRequest& request) {
        const bool late = first->exchange(false);
        if (late)
            gate->pass();
        std::string counts;
        std::string list = field(request, "news_id_list");
        // Walks the comma-separated ids. `find` returns npos after the last id, and `min` turns
        // that into the end of the string. For example, "40,39" gives 400,390, or 401,391 on the
        // late reply.
        for (size_t start = 0; start < list.size();) {
            size_t comma = std::min(list.find(',', start), list.size());
            int id = std::stoi(list.substr(start, comma - start));
            int count = id > 40 ? 0 : id * 10 + (late ? 1 : 0);
            // Each count is a JSON string, in the order the ids were asked for.
            counts += (counts.empty() ? "\"" : ",\"") + std::to_string(count) + "\"";
            start = comma + 1;
        }
        return Reply::json("{\"status\":0,\"count\":[" + counts + "]}");
    });
    open();
    ASSERT_TRUE(waitForRows(idRange(40, 21)));
    // The late request is held before the refresh, so its reply comes back after the rows have
    // moved.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));

    publish();
    pullDownAtTheTop();
    // After the refresh, id 40 sits at row 5. Its 400 comes from the second, on-time request.
    ASSERT_TRUE(waitForRows(idRange(45, 21)));
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return row(5)->numOfShared() == 400; },
                                              newstest::kNetworkWait));

    // The late reply carries the counts for 40 down to 21, which now sit at rows 5 to 24, and it
    // must reach those ids and not the rows it was asked at.
    gate->release();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] {
            const auto& rows = list().newsArray();
            return std::any_of(rows.begin(), rows.end(),
                               [](const auto& record) { return record->numOfShared() % 10 == 1; });
        },
        newstest::kNetworkWait));
    automation::waitForIdle();
    // Rows 0 to 4 are 45 to 41 with count 0. Every other row gets id × 10 + 1, so the late 401
    // replaced the 400 for id 40.
    for (int index = 0; index < 25; ++index) {
        int id = row(index)->newsID();
        EXPECT_EQ(row(index)->numOfShared(), id > 40 ? 0 : id * 10 + 1) << "article " << id;
    }
    advance(NewsListViewController::kPullSpinnerDuration);
    automation::waitForIdle();
    auto cell = cellAt(5);
    ASSERT_TRUE(cell);
    // The cell for id 40 shows the late count once the spinner has ended.
    EXPECT_EQ(cell->shareCount()->text(), "(401)");
}

TEST_F(NewsList, a_pull_spinner_ends_after_3_seconds_on_the_clock_reply_or_not)
{
    holdBackNewest();
    open();
    ASSERT_TRUE(waitForRows(idRange(40, 21)));
    publish();

    struct Case {
        const char* pull;
        // A member-function pointer picks which spinner state each case checks.
        bool (PullRefreshTableView::*spinning)() const;
        std::vector<int> reply;
        std::string rowsAfterReply;
    };
    // Refresh adds 45 to 41 on top of 40 to 21, and load more then adds 20 to 1 below. The cases
    // run in order, and the second builds on the rows left by the first.
    const Case cases[] = {
        {"refresh",
         &PullRefreshTableView::pullRefreshTableIsRefreshing,
         {45, 44, 43, 42, 41},
         idRange(45, 21)},
        {"load more",
         &PullRefreshTableView::pullRefreshTableIsLoadingMore,
         {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         idRange(45, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pull);
        auto gate = std::make_shared<newstest::Gate>();
        // Each case installs a new handler that holds its request at its own gate.
        server.handle(news->path("news_list"), [gate, this, reply = c.reply](const LoggedRequest&) {
            gate->pass();
            return Reply::json(newstest::pageReply(*news, reply));
        });
        const std::string rowsBefore = rowIDs();
        if (std::string(c.pull) == "refresh")
            pullDownAtTheTop();
        else
            pullUpAtTheEnd();
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                                  newstest::kNetworkWait));
        EXPECT_TRUE((table().*c.spinning)());
        // Still spinning at 2.9 seconds and stopped at 3.0, while the reply is still held.
        advance(2.9);
        EXPECT_TRUE((table().*c.spinning)());
        advance(0.1);
        EXPECT_FALSE((table().*c.spinning)()) << "no reply yet, and the spinner has ended";
        if (std::string(c.pull) == "refresh") {
            // Only a refresh records the time it ended, and that time is the test clock's current
            // time.
            EXPECT_EQ(table().pullLastRefreshDate(), clock.now());
        }
        EXPECT_EQ(rowIDs(), rowsBefore);

        gate->release();
        // A reply that arrives after the spinner has ended is still merged into the rows.
        ASSERT_TRUE(waitForRows(c.rowsAfterReply));
    }
}

TEST_F(NewsList, a_tap_marks_the_article_read_for_good_and_opens_it)
{
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    // Row 1 is unread before the tap, so it shows the dot.
    ASSERT_TRUE(cellAt(1)->state()->image());
    ASSERT_TRUE(automation::selectRow(host->list->newsTableView(), ui::IndexPath::forRow(1, 0)));
    automation::waitForIdle();
    auto page = DetailNewsViewController::shareInstance();
    EXPECT_EQ(automation::visibleViewController(), page);
    // The detail page gets the same object that the list holds for row 1.
    EXPECT_EQ(page->aNews(), row(1));
    EXPECT_TRUE(row(1)->isRead());

    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_FALSE(cellAt(1)->state()->image()) << "the dot is gone";
    EXPECT_TRUE(cellAt(0)->state()->image());
    EXPECT_EQ(cellAt(1)->header()->text(), row(1)->header()) << "only the dot differs";

    // The next opening of the module reads the mark from the store.
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    EXPECT_TRUE(row(1)->isRead());
    EXPECT_FALSE(cellAt(1)->state()->image());
    EXPECT_TRUE(cellAt(2)->state()->image());
}

TEST_F(NewsList, a_store_damaged_inside_is_made_anew_and_the_list_shows_the_servers_articles)
{
    ns::testing::LogCapture log;
    // Earlier launches kept the newest page and a read mark in a sound store.
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    // The read mark is set on the model and written through `updateNews`, so the reopen can only
    // get it from the file.
    row(1)->setIsRead(true);
    ASSERT_TRUE(NewsLocalServices::shareInstance()->updateNews(*row(1)));
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    EXPECT_TRUE(row(1)->isRead());
    // A sound store leads to no note that it was made anew.
    EXPECT_EQ(newstest::storeMadeAnewNotes(log), 0);

    // Then the store's article pages are overwritten; the file still opens.
    ASSERT_TRUE(newstest::overwriteArticlePages(
        ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), "news.sqlite")));
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    // One damaged file leads to exactly one note that the store was made anew.
    EXPECT_EQ(newstest::storeMadeAnewNotes(log), 1);
    EXPECT_FALSE(row(1)->isRead()) << "the mark went with the damaged file";
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return visibleRowsShowTheirThumbnails(); },
                                              newstest::kNetworkWait));
    writeScreen("news-list-store-made-anew.png");

    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    EXPECT_EQ(newstest::storeMadeAnewNotes(log), 1) << "the new store is sound";
    // The store that was made anew holds the 20 articles from the server's first page.
    EXPECT_EQ(NewsLocalServices::shareInstance()->getLatestNews(20).size(), 20u);
    expectNoMisses();
}

namespace {

// What keeps the store from keeping a reply, and how it is mended (none: not within the run).
struct StoreFault {
    const char* name;
    // Read-only files and folders need a user whom file modes bind.
    bool needsModes;
    // Applies the fault to the documents folder. It returns a function that undoes the fault, or
    // an empty one when the fault stays for the rest of the run.
    std::function<std::function<void()>(const std::string& documents)> apply;
};

std::string documentsPath(const std::string& name = "")
{
    // An empty name gives the documents folder itself.
    return name.empty() ? ns::Sandbox::documentsDirectory()
                        : ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), name);
}

// Sets the mode now and returns a function that sets `mended` later, with each `chmod` expected to
// succeed.
std::function<void()> changeMode(const std::string& path, mode_t mode, mode_t mended)
{
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return [path, mended] { EXPECT_EQ(::chmod(path.c_str(), mended), 0) << path; };
}

const StoreFault kStoreFaults[] = {
    {"full_disk", false,
     [](const std::string& documents) -> std::function<void()> {
         // The full disk lasts as long as the returned function's copy of the pointer. Calling it
         // resets that pointer.
         auto disk = std::make_shared<newstest::FullDisk>(documents);
         return [disk]() mutable { disk.reset(); };
     }},
    // The store opens the file read-only then, and stays so for the run.
    {"read_only_file", true,
     [](const std::string& documents) -> std::function<void()> {
         // The restoring function that `changeMode` returns is discarded, and the empty return
         // ends the test after its first half.
         changeMode(documents + "/news.sqlite", 0444, 0644);
         return nullptr;
     }},
    {"read_only_folder", true,
     [](const std::string& documents) { return changeMode(documents, 0555, 0755); }},
};

// Lets googletest print a parameter by its name.
void PrintTo(const StoreFault& fault, std::ostream* out)
{
    *out << fault.name;
}

// True when any captured log line begins with `start`.
bool logged(const ns::testing::LogCapture& log, std::string_view start)
{
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
}

} // namespace

class NewsListStoreFault : public NewsList, public ::testing::WithParamInterface<StoreFault> {};

TEST_P(NewsListStoreFault, the_list_shows_the_servers_newest_and_stores_them_once_it_can)
{
    if (GetParam().needsModes && newstest::ranAsUserBoundByModes())
        return;
    ns::testing::LogCapture log;
    // An earlier launch kept the newest page of its day; the server has five newer now.
    holdBackNewest();
    std::vector<std::shared_ptr<News>> earlier;
    for (int id = 40; id >= 21; --id)
        earlier.push_back(newstest::article(*news, id));
    newstest::storeArticles(documentsPath("news.sqlite"), earlier);
    publish();
    // The fault is applied after the file is written, so only later writes run into it.
    std::function<void()> mend = GetParam().apply(documentsPath());

    open();
    ASSERT_TRUE(waitForRows(idRange(45, 21))) << "the reply from memory, the stored rows below";
    EXPECT_TRUE(logged(log, "The news store did not keep the articles: "));
    // The stored ids stay 40 to 21 because the reply was not written.
    EXPECT_EQ(newstest::storedIDs(documentsPath("news.sqlite")), idRange(40, 21));
    EXPECT_EQ(newstest::storeMadeAnewNotes(log), 0) << "a store that cannot be written is sound";
    // A fault with no mend ends the test here.
    if (!mend)
        return;

    // Room again: the next reply stores itself and the articles held since.
    mend();
    // Once the fault is undone, a load-more reply must write both itself and the earlier reply
    // that was only held in memory.
    pullUpAtTheEnd();
    ASSERT_TRUE(waitForRows(idRange(45, 1)));
    EXPECT_EQ(newstest::storedIDs(documentsPath("news.sqlite")), idRange(45, 1));
}

INSTANTIATE_TEST_SUITE_P(NewsList, NewsListStoreFault, ::testing::ValuesIn(kStoreFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged file in a folder that cannot be written cannot be made anew: one attempt a run, and
// the list lives on the server's articles held in memory.
TEST_F(NewsList, a_damaged_store_that_cannot_be_replaced_is_tried_once_and_the_list_still_fills)
{
    if (newstest::ranAsUserBoundByModes())
        return;
    ns::testing::LogCapture log;
    std::vector<std::shared_ptr<News>> earlier;
    for (int id = 40; id >= 21; --id)
        earlier.push_back(newstest::article(*news, id));
    newstest::storeArticles(documentsPath("news.sqlite"), earlier);
    ASSERT_TRUE(newstest::overwriteArticlePages(documentsPath("news.sqlite")));
    // The folder is made read-only after the file is damaged, so no new file can be created there.
    auto mend = changeMode(documentsPath(), 0555, 0755);

    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    EXPECT_EQ(newstest::storeMadeAnewNotes(log), 1);
    // Opened again and paged further in the same run: the held articles at once, no new attempt.
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    pullUpAtTheEnd();
    // The next 20 below 26, which are 25 to 6, come from the server, and no second attempt is made
    // at the store.
    ASSERT_TRUE(waitForRows(idRange(45, 6)));
    EXPECT_EQ(newstest::storeMadeAnewNotes(log), 1);
    mend();
}

TEST_F(NewsList, thumbnails_load_when_scrolling_stops_and_stay_as_files)
{
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return visibleRowsShowTheirThumbnails(); },
                                              newstest::kNetworkWait));
    auto requested = thumbnailRequests();
    std::sort(requested.begin(), requested.end());
    // Only the six rows in view, 45 to 40, were fetched, and each exactly once.
    EXPECT_EQ(requested, (std::vector<int>{40, 41, 42, 43, 44, 45})) << "the rows in view, once";
    writeScreen("news-list.png");

    // Each "http" thumbnail became a file named by the MD5 of its path, and the article (in the
    // list and in the store) points at that file.
    const std::string directory =
        ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), "Image");
    auto stored = NewsLocalServices::shareInstance()->getLatestNews(6);
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        // The file name is the MD5 of the thumbnail's path with ".jpg" added, inside
        // Documents/Image.
        const std::string file = ns::path::appendingPathComponent(
            directory, NewsLocalServices::shareInstance()->md5(
                           "/api/news/thumb/" + std::to_string(45 - index) + ".png") +
                           ".jpg");
        EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(file));
        ASSERT_TRUE(row(index)->imgURL());
        // The article's image URL now points to the local file and no longer to the server.
        EXPECT_EQ(*row(index)->imgURL(), ns::URL::fileURLWithPath(file));
        EXPECT_EQ(stored[size_t(index)]->imgURL(), row(index)->imgURL());
    }

    // While a finger drags the list, rows coming into view wait with the loading picture.
    ui::TouchDriver finger(window);
    // The finger drags eight rows (8 × 83 = 664 points) in 16 moves without lifting, so the table
    // is still dragging when it is checked.
    finger.touchDown(ui::Point{160, 440});
    for (int step = 1; step <= 16; ++step)
        finger.touchMove(ui::Point{160, 440 - 83.0 * 8 * step / 16});
    ns::testing::drainMainLoop();
    ASSERT_TRUE(table().isDragging());
    for (const auto& path : table().indexPathsForVisibleRows())
        EXPECT_EQ(cellAt(path.row)->img()->image(), list().loadingImage()) << path.row;
    writeScreen("news-list-dragging.png");
    finger.touchUp();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return visibleRowsShowTheirThumbnails(); },
                                              newstest::kNetworkWait));
    requested = thumbnailRequests();
    // Rows that went by while the finger was down were never fetched.
    EXPECT_EQ(std::count(requested.begin(), requested.end(), 39), 0) << "passed by in the drag";
    EXPECT_EQ(std::count(requested.begin(), requested.end(), 38), 0) << "passed by in the drag";
    const size_t fetched = requested.size();

    // The next opening reads them from their files and writes nothing again.
    auto files = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(directory);
    ASSERT_TRUE(files);
    // One file for each thumbnail fetched.
    EXPECT_EQ(files->size(), fetched);
    open();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return list().newsArray().size() == 20 && visibleRowsShowTheirThumbnails(); },
        newstest::kNetworkWait));
    // The reopen makes no new thumbnail requests and leaves the folder listing unchanged.
    EXPECT_EQ(thumbnailRequests().size(), fetched);
    EXPECT_EQ(ns::FileManager::defaultManager().contentsOfDirectoryAtPath(directory), files);
}

TEST_F(NewsList, a_thumbnail_that_fails_shows_the_failure_picture)
{
    // 45 gets a dropped connection and 44 gets a 404 text body.
    const std::string unreadable = news->basePath() + "news/thumb/45.png";
    const std::string notAPicture = news->basePath() + "news/thumb/44.png";
    server.reply(unreadable, Reply::closeWithoutAnswer());
    server.reply(notAPicture, Reply::text("No such thumbnail\n", 404));
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] {
            return cellAt(0)->img()->image() == list().loadFailImage() &&
                   cellAt(1)->img()->image() == list().loadFailImage() && showsOwnThumbnail(2);
        },
        newstest::kNetworkWait));
    // A dropped read leaves the row not loaded, so it is tried again. A body that is not a picture
    // marks the row loaded, so it is not fetched again.
    EXPECT_FALSE(row(0)->isLoaded()) << "not read: tried again";
    EXPECT_TRUE(row(1)->isLoaded()) << "read, but no picture: not tried again";

    // The server answers again; the next stop of the list tries the unread one again.
    server.reply(unreadable, thumbnailReply(ui::Color::orangeColor()));
    server.reply(notAPicture, thumbnailReply(ui::Color::orangeColor()));
    // A short drag and stop makes the list try again the rows that are not loaded.
    dragList(-20);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return showsOwnThumbnail(0); },
                                              newstest::kNetworkWait));
    EXPECT_TRUE(row(0)->isLoaded());
    automation::waitForIdle();
    // Row 1 keeps the failure picture because it was marked loaded.
    EXPECT_EQ(cellAt(1)->img()->image(), list().loadFailImage());
    writeScreen("news-list-thumbnail-failed.png");
}

TEST_F(NewsList, a_thumbnail_that_arrives_late_goes_only_to_a_cell_showing_its_article)
{
    auto gate = std::make_shared<newstest::Gate>();
    // The thumbnail for 45 is held until the cell that first asked for it shows another article.
    server.handle(news->basePath() + "news/thumb/45.png", [gate](const LoggedRequest&) {
        gate->pass();
        return thumbnailReply(ui::Color::redColor());
    });
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));

    // The first row's cell now shows another article.
    dragList(-83.0 * 8);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return visibleRowsShowTheirThumbnails(); },
                                              newstest::kNetworkWait));
    gate->release();
    // The late image goes to the model of row 0, and the visible cells, one of them reused from
    // row 0, keep their own thumbnails.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return row(0)->img() != nullptr; },
                                              newstest::kNetworkWait));
    automation::waitForIdle();
    EXPECT_TRUE(visibleRowsShowTheirThumbnails());

    // Scrolling back, the cell for row 0 shows the late image taken from its model.
    dragList(83.0 * 8);
    EXPECT_TRUE(showsOwnThumbnail(0));
}

TEST_F(NewsList, a_memory_warning_drops_the_thumbnails_11_rows_or_more_from_the_middle)
{
    open();
    ASSERT_TRUE(waitForRows(idRange(45, 26)));
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return visibleRowsShowTheirThumbnails(); },
                                              newstest::kNetworkWait));
    pullUpAtTheEnd();
    // 40 rows, ids 45 to 6.
    ASSERT_TRUE(waitForRows(idRange(45, 6)));
    advance(NewsListViewController::kPullSpinnerDuration);
    // Rows 20 to 25 in view.
    dragList(table().contentOffset().y - 20 * 83.0);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return visibleRowsShowTheirThumbnails(); },
                                              newstest::kNetworkWait));
    auto visible = table().indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    // The middle is the visible row at half the visible count.
    const int middle = visible[visible.size() / 2].row;
    // Records which rows had a thumbnail before the warning, so the count of dropped ones can be
    // worked out.
    std::vector<bool> hadThumbnail;
    for (const auto& record : list().newsArray())
        hadThumbnail.push_back(record->img() != nullptr);

    ui::ApplicationLifecycle::receiveMemoryWarning();
    ns::testing::drainMainLoop();
    int dropped = 0;
    for (int index = 0; index < 40; ++index) {
        SCOPED_TRACE(index);
        // Rows this far or farther from the middle lose their image and their loaded flag, so they
        // will be fetched again. For example, with the middle at 22 and a distance of 11, rows 0
        // to 11 and 33 to 39 are cleared.
        if (std::abs(index - middle) >= NewsListViewController::kMemoryWarningKeepDistance) {
            EXPECT_FALSE(row(index)->img());
            EXPECT_FALSE(row(index)->isLoaded());
            dropped += hadThumbnail[size_t(index)] ? 1 : 0;
        } else {
            EXPECT_EQ(row(index)->img() != nullptr, hadThumbnail[size_t(index)]);
        }
    }
    // Rows 0 to 5 had their thumbnails from the first view and lie far from the middle, so at
    // least six are dropped.
    EXPECT_GE(dropped, 6) << "the first rows' thumbnails went";
}
