/*
 * Tests the shared article store against its SQLite file in the app's Documents folder. The tests
 * cover what inserts keep, what updates overwrite, how pages are ordered, cut below an id and
 * filtered by tag, and how the store behaves across relaunches, clearing, a file without the id
 * index, unreadable or damaged files, commits blocked by another connection, and a disk that
 * refuses writes. Every step goes through the one instance that store() returns. relaunch() runs
 * the per-test resets so the next call opens the same files afresh, and this is how the tests
 * observe what was persisted. Articles are built so that every field follows from the id, so a
 * stored record can be checked field by field against a freshly built one. Thumbnail saving is
 * tested for md5 naming, for never overwriting a file, and for several threads writing at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsEntity.h"
#include "news/NewsLocalServices.h"
#include "support/DamagedStore.h"
#include "support/FullDisk.h"
#include "support/StoreFile.h"
#include "testmain/LogCapture.h"

namespace {

// Builds a News or KeyWordsNews whose header, introduction, thumbnail URL, release date and page
// URL all follow from the id. Two calls with the same id, tag and share count therefore give equal
// fields. For example, id 2 is released at 1420070400 + 2 * 86400 = 1420243200.
template <class Record = News>
std::shared_ptr<Record> article(int32_t id, std::string tag = "痛经", int32_t shares = 0)
{
    auto news = std::make_shared<Record>();
    news->setNewsID(id);
    news->setTag(std::move(tag));
    news->setHeader("标题 " + std::to_string(id));
    news->setIntroduction("摘要 " + std::to_string(id));
    news->setImgURL(
        ns::URL::URLWithString("http://127.0.0.1/news/thumb/" + std::to_string(id) + ".png"));
    news->setReleaseDate(ns::Date::fromTimeIntervalSince1970(1420070400 + id * 86400));
    news->setDetailNewsURL("http://127.0.0.1/news/page/" + std::to_string(id) + "?lang=en");
    news->setNumOfShared(shares);
    return news;
}

// Joins the ids in the order given, separated by commas with no spaces, so "8,7" means 8 came
// first; an empty vector gives "".
template <class Record> std::string idsOf(const std::vector<std::shared_ptr<Record>>& records)
{
    std::string text;
    for (const auto& record : records)
        text += (text.empty() ? "" : ",") + std::to_string(record->newsID());
    return text;
}

// Compares every field the store keeps, and also requires that a record read from the store has
// isLoaded false and no image, whatever the expected record holds.
void expectSameFields(const ArticleRecord& stored, const ArticleRecord& expected)
{
    EXPECT_EQ(stored.newsID(), expected.newsID());
    EXPECT_EQ(stored.tag(), expected.tag());
    EXPECT_EQ(stored.header(), expected.header());
    EXPECT_EQ(stored.introduction(), expected.introduction());
    EXPECT_EQ(stored.imgURL(), expected.imgURL());
    EXPECT_EQ(stored.releaseDate(), expected.releaseDate());
    EXPECT_EQ(stored.detailNewsURL(), expected.detailNewsURL());
    EXPECT_EQ(stored.isRead(), expected.isRead());
    EXPECT_EQ(stored.numOfShared(), expected.numOfShared());
    EXPECT_FALSE(stored.isLoaded());
    EXPECT_FALSE(stored.img());
}

class NewsLocalServicesTest : public ::testing::Test {
protected:
    static NewsLocalServices& store() { return *NewsLocalServices::shareInstance(); }
    // What the next launch of the app finds: the store opened afresh on the same files.
    static void relaunch() { ns::testing::runPerTestResets(); }
    static std::string documents(std::string_view name)
    {
        return ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), name);
    }
    // Reads the one-article page below id + 1, which starts with the article itself when it is
    // stored. For example, stored(7) asks getNewsFrom(8, 1) and accepts only a first record whose
    // id is 7; any other record, or an empty page, gives nullptr.
    static std::shared_ptr<News> stored(int32_t id)
    {
        auto page = store().getNewsFrom(id + 1, 1);
        return page.empty() || page[0]->newsID() != id ? nullptr : page[0];
    }

    // The store logs its address and the tags it is asked for.
    ns::testing::LogCapture m_quiet;
};

} // namespace

TEST_F(NewsLocalServicesTest, inserts_keep_stored_articles_and_updates_overwrite_them)
{
    auto original = article(7, "痛经", 3);
    original->setIsRead(true);
    ASSERT_TRUE(store().insertNews({original}));

    // The same id again, from the server: the stored article keeps every field.
    auto fromServer = article(7, "叶酸", 0);
    fromServer->setHeader("新标题");
    ASSERT_TRUE(store().insertNews({fromServer}));
    ASSERT_TRUE(stored(7));
    // The second copy differs in tag, header and share count, and the original is marked read, yet
    // the stored fields all match the original.
    expectSameFields(*stored(7), *original);

    // Twice in one batch: the first is stored.
    auto first = article<KeyWordsNews>(8, "first");
    // Both records carry id 8; the one tagged "first" is the one stored, and a search by id finds
    // a single row.
    ASSERT_TRUE(store().insertKeyWordNews({first, article<KeyWordsNews>(8, "second")}));
    expectSameFields(*stored(8), *first);
    EXPECT_EQ(store().searchNewsByNews_id(8).size(), 1u);

    // An update overwrites every field but the id; either class does.
    auto changed = article(7, "经期护理", 11);
    changed->setHeader("改过的标题");
    changed->setImgURL(ns::URL::fileURLWithPath(documents("Image/ABC.jpg")));
    changed->setReleaseDate(std::nullopt);
    changed->setIsRead(false);
    ASSERT_TRUE(store().updateNews(*changed));
    // The update carried no date; the store reads it back as the epoch, so the expected record is
    // adjusted before comparing.
    changed->setReleaseDate(ns::Date::fromTimeIntervalSince1970(0)); // no date is stored as 0
    expectSameFields(*stored(7), *changed);
    // Only the id, tag and share count are set here, so updating through the keyword class blanks
    // article 8's header and thumbnail URL.
    auto asKeyword = std::make_shared<KeyWordsNews>();
    asKeyword->setNewsID(8);
    asKeyword->setTag("second");
    asKeyword->setNumOfShared(2);
    ASSERT_TRUE(store().updateKeyWordNews(*asKeyword));
    EXPECT_EQ(stored(8)->tag(), "second");
    EXPECT_EQ(stored(8)->numOfShared(), 2);
    EXPECT_EQ(stored(8)->header(), "") << "an update writes the empty fields too";
    EXPECT_FALSE(stored(8)->imgURL());

    // An id that is not stored: answered YES, nothing stored.
    EXPECT_TRUE(store().updateNews(*article(99)));
    EXPECT_TRUE(store().searchNewsByNews_id(99).empty());
    // The update of the unknown id 99 added nothing, so the store still holds only 8 and 7, higher
    // id first.
    EXPECT_EQ(idsOf(store().getLatestNews(20)), "8,7");
}

TEST_F(NewsLocalServicesTest, pages_run_newest_first_below_an_id_and_by_tag)
{
    // Tags are comma-separated lists: article 2 holds "Yoga" and "饮食", article 3 holds lowercase
    // "yoga", and article 6 has none. Each share count equals the id.
    ASSERT_TRUE(store().insertNews({article(1, "痛经", 1), article(2, "Yoga,饮食", 2),
                                    article(3, "yoga", 3), article(4, "痛经,叶酸", 4),
                                    article(5, "叶酸", 5), article(6, "", 6)}));
    struct Case {
        const char* what;
        std::string ids;
        std::function<std::string()> page;
    };
    auto& s = store();
    // A limit of 0 means no limit. getNewsFrom returns only ids strictly below the one given, so 4
    // gives "3,2,1" and 1 gives nothing. A tag is trimmed of blanks and then matched
    // case-sensitively against each element of the list: "痛经" finds 4 ("痛经,叶酸") and 1, "Yoga"
    // finds only 2, and "叶酸" below 5 finds just 4.
    const Case cases[] = {
        {"newest", "6,5,4,3,2,1", [&] { return idsOf(s.getLatestNews(20)); }},
        {"newest two", "6,5", [&] { return idsOf(s.getLatestNews(2)); }},
        {"no limit", "6,5,4,3,2,1", [&] { return idsOf(s.getLatestNews(0)); }},
        {"below an id", "3,2,1", [&] { return idsOf(s.getNewsFrom(4, 20)); }},
        {"below an id, one", "3", [&] { return idsOf(s.getNewsFrom(4, 1)); }},
        {"below the lowest", "", [&] { return idsOf(s.getNewsFrom(1, 20)); }},
        {"a tag", "4,1", [&] { return idsOf(s.getLatestNews(20, "痛经")); }},
        {"a tag with blanks", "4,1", [&] { return idsOf(s.getLatestNews(20, " 痛经\n")); }},
        {"case counts", "2", [&] { return idsOf(s.getLatestNews(20, "Yoga")); }},
        {"a tag below an id", "1", [&] { return idsOf(s.getNewsFrom(4, 20, "痛经")); }},
        {"a tag with blanks below an id", "4",
         [&] { return idsOf(s.getNewsFrom(5, 20, "\t叶酸 \n")); }},
        {"an unknown tag", "", [&] { return idsOf(s.getLatestNews(20, "不存在")); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.page(), c.ids) << c.what;

    // Every record carries what was stored for it, share count included.
    for (const auto& record : s.getLatestNews(20, "叶酸")) {
        EXPECT_TRUE(std::dynamic_pointer_cast<KeyWordsNews>(record));
        expectSameFields(*record, *article(record->newsID(), record->tag(), record->newsID()));
    }
    // The article without a thumbnail address gets no URL.
    auto bare = article(9, "x");
    bare->setImgURL(std::nullopt);
    ASSERT_TRUE(s.insertNews({bare}));
    // A page of one holds article 9, the highest id.
    EXPECT_FALSE(s.getLatestNews(1)[0]->imgURL());
}

TEST_F(NewsLocalServicesTest, articles_survive_a_relaunch_and_clearing_keeps_the_thumbnails)
{
    // The capture starts before relaunch, so it also sees what the store logs when it reopens.
    ns::testing::LogCapture log;
    ASSERT_TRUE(store().insertNews({article(1), article(2)}));
    auto thumbnail = store().saveImageData(ns::Data::fromString("png"), "/news/thumb/1.png");
    ASSERT_TRUE(thumbnail);
    relaunch();

    EXPECT_EQ(idsOf(store().getLatestNews(20)), "2,1");
    bool loggedStore = false;
    for (const auto& line : log.lines())
        loggedStore |= line.ends_with("/Documents/news.sqlite");
    EXPECT_TRUE(loggedStore) << "the store's address is logged";

    // Clearing removes the articles, and the next relaunch still finds none, but the thumbnail
    // file in the Image folder remains.
    NewsLocalServices::deleteNewsData();
    EXPECT_TRUE(store().getLatestNews(20).empty());
    EXPECT_TRUE(store().getLatestNews(20, "痛经").empty());
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(thumbnail->path()));
    relaunch();
    EXPECT_TRUE(store().getLatestNews(20).empty());
    // After clearing, the store takes new articles as usual.
    ASSERT_TRUE(store().insertNews({article(3)}));
    EXPECT_EQ(idsOf(store().getLatestNews(20)), "3");
}

TEST_F(NewsLocalServicesTest, an_older_store_file_gets_the_id_index_and_keeps_its_articles)
{
    auto read = article(1, "痛经", 4);
    read->setIsRead(true);
    ASSERT_TRUE(store().insertNews({read, article(2, "叶酸", 7)}));
    relaunch();

    // The file as the app left it before ids were indexed: the same tables, no index.
    sqlite3* file = nullptr;
    // A second, independent connection to the store's file, used to inspect and change its schema
    // directly.
    ASSERT_EQ(sqlite3_open(documents("news.sqlite").c_str(), &file), SQLITE_OK);
    // Returns the indexed column names on NewsEntity joined by commas, together with the index
    // names, which are needed to drop them.
    auto indexedColumns = [&] {
        std::string columns;
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(file,
                           "SELECT m.name, info.name FROM sqlite_master AS m, "
                           "pragma_index_info(m.name) AS info "
                           "WHERE m.type = 'index' AND m.tbl_name = 'NewsEntity'",
                           -1, &query, nullptr);
        std::vector<std::string> names;
        while (sqlite3_step(query) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
            columns += (columns.empty() ? "" : ",") +
                       std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
        }
        sqlite3_finalize(query);
        return std::make_pair(columns, names);
    };
    EXPECT_EQ(indexedColumns().first, "news_id");
    // Dropping every index on NewsEntity leaves the tables as they were and makes the file look
    // like the older layout.
    for (const auto& name : indexedColumns().second)
        ASSERT_EQ(
            sqlite3_exec(file, ("DROP INDEX \"" + name + "\"").c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
    ASSERT_EQ(indexedColumns().first, "");

    // This read opens the store on the altered file; the index on news_id comes back and the read
    // mark and share counts survive.
    EXPECT_EQ(idsOf(store().getLatestNews(20)), "2,1");
    EXPECT_EQ(indexedColumns().first, "news_id") << "made when the store opened";
    expectSameFields(*stored(1), *read);
    EXPECT_FALSE(stored(2)->isRead());
    EXPECT_EQ(stored(2)->numOfShared(), 7);
    sqlite3_close(file);
}

TEST_F(NewsLocalServicesTest, a_store_file_that_cannot_be_read_is_replaced_by_an_empty_one)
{
    auto& files = ns::FileManager::defaultManager();
    // 4096 bytes of 'x' are not a SQLite file; the store answers an empty page, takes an insert,
    // and the new file persists across a relaunch.
    ASSERT_TRUE(files.createFileAtPath(documents("news.sqlite"),
                                       ns::Data::fromString(std::string(4096, 'x'))));
    EXPECT_TRUE(store().getLatestNews(20).empty());
    ASSERT_TRUE(store().insertNews({article(1)}));
    relaunch();
    EXPECT_EQ(idsOf(store().getLatestNews(20)), "1");
}

// A file damaged inside still opens; its first read or write finds it malformed. The store only
// caches the server's articles, so it is made anew there and the operation goes on with the new,
// empty one: read marks and share counts go only with the damaged file.
TEST_F(NewsLocalServicesTest, a_store_damaged_inside_is_made_anew_by_the_first_operation_to_meet_it)
{
    struct Case {
        const char* what;
        std::function<bool()> operation; // answers whether it gave what a new store gives
        std::string idsAfter;
    };
    // Each operation reports whether it gave what a new, empty store gives. Reads and a search
    // come back empty, and both batches succeed and leave 3 stored. The update of id 1 answers
    // true but stores nothing, as with any unknown id. Clearing simply counts as done.
    const Case cases[] = {
        {"a page read", [] { return store().getLatestNews(20).empty(); }, ""},
        {"a page of a tag", [] { return store().getNewsFrom(9, 20, "痛经").empty(); }, ""},
        {"a batch", [] { return store().insertNews({article(3)}); }, "3"},
        {"a keyword batch",
         [] { return store().insertKeyWordNews({article<KeyWordsNews>(3, "叶酸")}); }, "3"},
        {"an update", [] { return store().updateNews(*article(1, "叶酸", 9)); }, ""},
        {"a search", [] { return store().searchNewsByNews_id(1).empty(); }, ""},
        {"clearing",
         [] {
             NewsLocalServices::deleteNewsData();
             return true;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A healthy store from earlier launches keeps its marks.
        auto read = article(1, "痛经", 4);
        read->setIsRead(true);
        ASSERT_TRUE(store().insertNews({read, article(2, "痛经", 7)}));
        relaunch();
        ns::testing::LogCapture healthy;
        ASSERT_TRUE(stored(1));
        EXPECT_TRUE(stored(1)->isRead());
        EXPECT_EQ(stored(2)->numOfShared(), 7);
        EXPECT_EQ(newstest::storeMadeAnewNotes(healthy), 0);
        relaunch();

        // Damages the pages holding the articles while leaving the file openable, so only the next
        // operation finds it malformed.
        ASSERT_TRUE(newstest::overwriteArticlePages(documents("news.sqlite")));
        ns::testing::LogCapture log;
        EXPECT_TRUE(c.operation());
        // Exactly one remake is logged, and the remake happens inside the operation rather than
        // failing it.
        EXPECT_EQ(newstest::storeMadeAnewNotes(log), 1);
        EXPECT_EQ(idsOf(store().getLatestNews(20)), c.idsAfter);
        // The replacement file persists, so after a relaunch it holds article 4 plus whatever the
        // operation stored.
        ASSERT_TRUE(store().insertNews({article(4)}));
        relaunch();
        EXPECT_EQ(idsOf(store().getLatestNews(20)),
                  c.idsAfter.empty() ? std::string("4") : "4," + c.idsAfter);
        // The capture still spans the whole case, so a count that is still 1 shows that reopening
        // the new file made no second remake.
        EXPECT_EQ(newstest::storeMadeAnewNotes(log), 1) << "the new store is sound";
        // Clearing and relaunching leave the next case with an empty, healthy store.
        NewsLocalServices::deleteNewsData();
        relaunch();
    }
}

TEST_F(NewsLocalServicesTest, a_batch_the_store_cannot_save_leaves_nothing_in_the_file)
{
    ASSERT_TRUE(store().insertNews({article(1)}));
    // Another connection reading the file keeps any commit from finishing.
    sqlite3* other = nullptr;
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(sqlite3_open(documents("news.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT * FROM NewsEntity", -1, &reading, nullptr),
              SQLITE_OK);
    // Stepping the statement to a row keeps the read open, so this connection holds its read lock
    // until finalize.
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);

    // The batch of 2 and 3 and the update of 1 both answer false while the lock is held.
    EXPECT_FALSE(store().insertNews({article(2), article(3)}));
    auto changed = article(1, "叶酸", 9);
    EXPECT_FALSE(store().updateNews(*changed));
    sqlite3_finalize(reading);
    sqlite3_close(other);

    // storedIDs reads the file directly: only article 1 is there, so no part of the refused batch
    // was written, and the tag shows the update was not applied.
    EXPECT_EQ(newstest::storedIDs(documents("news.sqlite")), "1");
    EXPECT_EQ(stored(1)->tag(), "痛经");
    ASSERT_TRUE(store().insertNews({article(4)}));
    relaunch();
    // After the lock is gone, the next batch also writes the held articles 2 and 3.
    EXPECT_EQ(idsOf(store().getLatestNews(20)), "4,3,2,1") << "the failed batch went with the next";
}

// A full disk (or a file or folder that cannot be written) fails every save: the articles of
// the batches it refused are read from memory as if stored, until a batch can be saved.
TEST_F(NewsLocalServicesTest, articles_the_store_cannot_keep_are_read_from_memory_until_it_can)
{
    ASSERT_TRUE(store().insertNews({article(5, "痛经", 2), article(4, "叶酸")}));
    relaunch();
    // Writes under the Documents folder fail while this object lives; reset() gives the room back.
    auto disk = std::make_unique<newstest::FullDisk>(ns::Sandbox::documentsDirectory());

    EXPECT_FALSE(store().insertKeyWordNews(
        {article<KeyWordsNews>(9, "叶酸,痛经"), article<KeyWordsNews>(7, "经期")}));
    // Both batches fail. Article 5 in the second batch duplicates a stored article, and article 7
    // was in the refused keyword batch.
    EXPECT_FALSE(store().insertNews({article(8), article(5, "经期", 30)}));
    EXPECT_EQ(newstest::storedIDs(documents("news.sqlite")), "5,4");
    struct Page {
        const char* what;
        std::function<std::string()> ids;
        std::string expected;
    };
    // Pages merge the held articles with the stored ones in id order. For the tag "叶酸" the page
    // gives 9 (tagged "叶酸,痛经") and 4. For "痛经" below 9 it gives 8 (the default tag) and 5.
    const Page pages[] = {
        {"newest", [] { return idsOf(store().getLatestNews(20)); }, "9,8,7,5,4"},
        {"newest two", [] { return idsOf(store().getLatestNews(2)); }, "9,8"},
        {"below 8", [] { return idsOf(store().getNewsFrom(8, 2)); }, "7,5"},
        {"a tag", [] { return idsOf(store().getLatestNews(20, " 叶酸\n")); }, "9,4"},
        {"a tag below 9", [] { return idsOf(store().getNewsFrom(9, 20, "痛经")); }, "8,5"},
    };
    for (const Page& page : pages)
        EXPECT_EQ(page.ids(), page.expected) << page.what;
    ASSERT_TRUE(stored(5));
    // The held copy of 5, with 30 shares, does not replace the stored one, just as an insert keeps
    // a stored article.
    EXPECT_EQ(stored(5)->numOfShared(), 2) << "a stored article is read as the file has it";

    auto read = article(7, "经期", 3);
    read->setIsRead(true);
    // Updating held article 7 answers true, and later reads return the updated copy.
    EXPECT_TRUE(store().updateNews(*read));
    ASSERT_TRUE(stored(7));
    expectSameFields(*stored(7), *read);

    // Room again: the next batch stores the held articles too, the update included.
    disk.reset();
    ASSERT_TRUE(store().insertNews({article(10)}));
    // The first batch that can be saved writes 10 together with every held article, and the update
    // of 7 is kept.
    EXPECT_EQ(newstest::storedIDs(documents("news.sqlite")), "10,9,8,7,5,4");
    relaunch();
    ASSERT_TRUE(stored(7));
    expectSameFields(*stored(7), *read);
    EXPECT_EQ(stored(5)->numOfShared(), 2);
}

TEST_F(NewsLocalServicesTest, thumbnails_are_named_by_md5_and_never_overwritten)
{
    // The digest is uppercase hex and depends on the case of the input.
    EXPECT_EQ(store().md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_NE(store().md5("/news/thumb/A.png"), store().md5("/news/thumb/a.png"));

    // The second save under the same address answers the same file URL and leaves the first data
    // in place.
    auto first = store().saveImageData(ns::Data::fromString("first"), "/news/thumb/7.png");
    auto second = store().saveImageData(ns::Data::fromString("second"), "/news/thumb/7.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->path(), documents("Image/" + store().md5("/news/thumb/7.png") + ".jpg"));
    EXPECT_EQ(ns::FileManager::defaultManager().contentsAtPath(first->path()),
              ns::Data::fromString("first"));

    // Saved from several threads at once: one file, the same address for all.
    std::vector<std::optional<ns::URL>> answers(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i) {
        threads.emplace_back([&answers, i] {
            answers[i] = NewsLocalServices::shareInstance()->saveImageData(
                ns::Data::fromString("thread " + std::to_string(i)), "/news/thumb/8.png");
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& answer : answers)
        EXPECT_EQ(answer, answers[0]);
    ASSERT_TRUE(answers[0]);
    auto names = *ns::FileManager::defaultManager().contentsOfDirectoryAtPath(documents("Image"));
    // The Image folder now holds two files: the thumbnail saved for 7 and the one saved for 8.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_NE(std::find(names.begin(), names.end(), answers[0]->lastPathComponent()), names.end());
}

TEST_F(NewsLocalServicesTest, no_thumbnail_address_is_answered_when_no_file_could_be_written)
{
    // "Image" is taken by a file: neither the directory nor the thumbnail can be made.
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(documents("Image"),
                                                                   ns::Data::fromString("x")));
    // With "Image" occupied by a plain file, saving answers no URL.
    EXPECT_FALSE(store().saveImageData(ns::Data::fromString("png"), "/news/thumb/1.png"));
}
