// The news module's article store on a real SQLite file in the sandbox's Documents folder:
//
// - the newest page (getLatestNews: 20 of 10,000 articles) against one prepared sqlite3
//   statement on the same file that reads the same 20 rows and nine columns;
// - the main thread's work for a list's first reply: the reply's 20 articles, already stored
//   above the 20 rows shown, go through insertNews (20 look-ups by id) and the rows are merged
//   from the store a page at a time, as the list by date does; at 1,000 and at 10,000 articles,
//   which should cost about the same.
//
// The store only grows: the cases run smallest first, as registered.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/MainThread.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "news/ArticleRows.h"
#include "news/News.h"
#include "news/NewsLocalServices.h"

namespace {

constexpr int32_t kPage = 20;
constexpr int32_t kBatch = 500;

NewsLocalServices& store()
{
    return *NewsLocalServices::shareInstance();
}

std::shared_ptr<News> article(int32_t id)
{
    auto news = std::make_shared<News>();
    news->setNewsID(id);
    news->setTag(id % 3 ? "痛经,经期护理" : "叶酸");
    news->setHeader("经期里的饮食和运动 " + std::to_string(id));
    news->setIntroduction("月经前后的一周里，怎样吃、怎样动，才能让身体舒服一些。第 " +
                          std::to_string(id) + " 篇");
    news->setImgURL(ns::URL::URLWithString("http://news.example.com/thumbnails/2015/" +
                                           std::to_string(id) + ".jpg"));
    news->setDetailNewsURL("http://news.example.com/news/page/" + std::to_string(id) + ".html");
    news->setReleaseDate(ns::Date::fromTimeIntervalSince1970(1420070400 + id * 3600.0));
    news->setIsRead(id % 7 == 0);
    news->setNumOfShared(id % 11);
    return news;
}

int32_t storedCount = 0;

// Stores the articles up to `size`; false when the store holds more already.
bool growStoreTo(int32_t size)
{
    if (storedCount > size)
        return false;
    while (storedCount < size) {
        std::vector<std::shared_ptr<News>> batch;
        for (int32_t id = storedCount + 1; id <= std::min(size, storedCount + kBatch); ++id)
            batch.push_back(article(id));
        if (!store().insertNews(batch))
            return false;
        storedCount += static_cast<int32_t>(batch.size());
    }
    return true;
}

void BM_FirstReplyOnTheMainThread(benchmark::State& state)
{
    const auto size = static_cast<int32_t>(state.range(0));
    if (!growStoreTo(size)) {
        state.SkipWithError("the store holds more articles already: run the sizes in order");
        return;
    }
    // The list shows the 20 articles below the newest 20; the reply brings those 20.
    const std::vector<std::shared_ptr<News>> shown = store().getNewsFrom(size - kPage + 1, kPage);
    std::vector<std::shared_ptr<News>> reply;
    for (int32_t id = size; id > size - kPage; --id)
        reply.push_back(article(id));
    size_t rows = 0;
    for (auto _ : state) {
        store().insertNews(reply);
        auto merged = articlerows::mergeNewest(
            shown, kPage, [](int32_t count) { return store().getLatestNews(count); },
            [](int32_t below, int32_t count) { return store().getNewsFrom(below, count); });
        rows = merged.size();
        benchmark::DoNotOptimize(merged);
    }
    if (rows != 2 * kPage)
        state.SkipWithError("the merge did not give the 40 rows expected");
    state.counters["articles"] = size;
}
BENCHMARK(BM_FirstReplyOnTheMainThread)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LatestPageFromTheStore(benchmark::State& state)
{
    if (!growStoreTo(10000)) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    for (auto _ : state) {
        auto page = store().getLatestNews(kPage);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_LatestPageFromTheStore)->Unit(benchmark::kMicrosecond);

// The same 20 rows and nine columns through one statement prepared once on the same file.
void BM_LatestPagePreparedStatement(benchmark::State& state)
{
    if (!growStoreTo(10000)) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    const std::string path = ns::Sandbox::documentsDirectory() + "/news.sqlite";
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database,
                           "SELECT news_id, title, desc, thumbnails, content_url, timestamp, tag, "
                           "is_read, shareCount FROM NewsEntity ORDER BY news_id DESC LIMIT 20",
                           -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError("the store file cannot be read");
        sqlite3_close(database);
        return;
    }
    struct Row {
        int32_t id;
        std::string title, desc, thumbnails, contentURL, tag;
        double timestamp;
        bool isRead;
        int32_t shares;
    };
    auto text = [&](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return bytes ? std::string(bytes,
                                   static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                     : std::string();
    };
    for (auto _ : state) {
        std::vector<Row> rows;
        rows.reserve(kPage);
        sqlite3_reset(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows.push_back(Row{sqlite3_column_int(statement, 0), text(1), text(2), text(3), text(4),
                               text(6), sqlite3_column_double(statement, 5),
                               sqlite3_column_int(statement, 7) != 0,
                               sqlite3_column_int(statement, 8)});
        }
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
}
BENCHMARK(BM_LatestPagePreparedStatement)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // This thread is the platform's main thread, where the store is used.
    ns::isMainThread();
    ns::Sandbox::setUpTemporary();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ns::Sandbox::tearDown();
    return 0;
}
