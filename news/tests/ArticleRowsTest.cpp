// The merge of a "forward" page into the rows of an article list, against a store of plain ids
// that counts what it is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "news/ArticleRows.h"
#include "news/News.h"

namespace {

using Rows = articlerows::Rows<News>;

std::shared_ptr<News> article(int32_t id)
{
    auto news = std::make_shared<News>();
    news->setNewsID(id);
    return news;
}

// Ids from `highest` down to `lowest`.
Rows range(int32_t highest, int32_t lowest)
{
    Rows rows;
    for (int32_t id = highest; id >= lowest; --id)
        rows.push_back(article(id));
    return rows;
}

std::string idsOf(const Rows& rows)
{
    std::string text;
    for (const auto& record : rows)
        text += (text.empty() ? "" : ",") + std::to_string(record->newsID());
    return text;
}

std::string idRange(int32_t highest, int32_t lowest)
{
    return idsOf(range(highest, lowest));
}

// A store holding the ids 1 to `size`, read as the list's store is: newest first, a page at a
// time; it records the count of every read.
struct CountingStore {
    int32_t size = 0;
    std::vector<int32_t> reads;

    Rows latest(int32_t count)
    {
        reads.push_back(count);
        return count > 0 ? range(size, std::max(1, size - count + 1)) : range(size, 1);
    }
    Rows below(int32_t id, int32_t count)
    {
        reads.push_back(count);
        const int32_t top = std::min(size, id - 1);
        return top < 1 ? Rows() : range(top, std::max(1, top - count + 1));
    }
    Rows merge(const Rows& rows)
    {
        return articlerows::mergeNewest(
            rows, 20, [this](int32_t count) { return latest(count); },
            [this](int32_t id, int32_t count) { return below(id, count); });
    }
};

} // namespace

TEST(ArticleRows, a_forward_merge_reads_pages_of_20_down_to_the_lowest_row_only)
{
    struct Case {
        const char* what;
        int32_t storeSize;
        int32_t shownHighest; // 0: no rows
        int32_t shownLowest;
        std::string merged;
        size_t pages;
    };
    const Case cases[] = {
        {"no rows: the newest page", 10000, 0, 0, idRange(10000, 9981), 1},
        {"nothing new over 20 rows", 10000, 10000, 9981, idRange(10000, 9981), 1},
        {"20 new over 20 rows", 10000, 9980, 9961, idRange(10000, 9961), 2},
        {"5 new over 40 rows", 45, 40, 1, idRange(45, 1), 3},
        {"a store smaller than a page", 7, 5, 1, idRange(7, 1), 1},
        {"six rows of a store of 30", 30, 30, 25, idRange(30, 25), 1},
    };
    for (const Case& c : cases) {
        CountingStore store{c.storeSize, {}};
        const Rows shown = c.shownHighest ? range(c.shownHighest, c.shownLowest) : Rows();
        const Rows merged = store.merge(shown);
        EXPECT_EQ(idsOf(merged), c.merged) << c.what;
        EXPECT_EQ(store.reads.size(), c.pages) << c.what;
        for (int32_t count : store.reads)
            EXPECT_EQ(count, 20) << c.what << ": never the whole store";
        // The rows that stay are the very records shown, thumbnails and all.
        for (const auto& record : shown) {
            for (const auto& kept : merged) {
                if (kept->newsID() == record->newsID()) {
                    EXPECT_EQ(kept, record) << c.what;
                }
            }
        }
    }
}

TEST(ArticleRows, a_store_that_answers_out_of_order_cannot_keep_the_merge_reading)
{
    // Every "below" page answers the newest articles again.
    CountingStore store{100, {}};
    const Rows merged = articlerows::mergeNewest(
        range(50, 41), 20, [&](int32_t count) { return store.latest(count); },
        [&](int32_t, int32_t count) { return store.latest(count); });
    EXPECT_EQ(idsOf(merged), idRange(100, 81));
    EXPECT_EQ(store.reads.size(), 2u);
}
