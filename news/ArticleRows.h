#pragma once

// What both article lists do with their rows of records (News or KeyWordsNews): the id bounds
// and id string their requests carry, the merge of a "forward" page, and the trimming of
// thumbnails on a memory warning. Main thread only.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uikit/IndexPath.h"

namespace articlerows {

template <class Record> using Rows = std::vector<std::shared_ptr<Record>>;

/// The highest and the lowest id of the rows; 0 and 0 for none.
template <class Record> std::pair<int32_t, int32_t> idBounds(const Rows<Record>& rows)
{
    if (rows.empty())
        return {0, 0};
    int32_t highest = rows.front()->newsID();
    int32_t lowest = highest;
    for (const auto& record : rows) {
        highest = std::max(highest, record->newsID());
        lowest = std::min(lowest, record->newsID());
    }
    return {highest, lowest};
}

/// The ids of the first `limit` rows (0: all), in row order, joined by ","; "" for no rows.
template <class Record> std::string idString(const Rows<Record>& rows, size_t limit)
{
    std::string ids;
    const size_t count = limit == 0 ? rows.size() : std::min(rows.size(), limit);
    for (size_t i = 0; i < count; ++i)
        ids += (i == 0 ? "" : ",") + std::to_string(rows[i]->newsID());
    return ids;
}

/// The rows once a "forward" page is in the store: the store's articles from the newest down
/// to the lowest one shown (the `count` newest when there are no rows), so that new articles
/// push no row out of the list. Rows that stay keep their record, and with it the decoded
/// thumbnail. The store is read in pages of `count`, newest first: `latest(count)` gives the
/// first, `below(id, count)` each next one below the last id read, until a page reaches the
/// lowest row shown or the store has no more, so the cost follows the rows shown and not the
/// size of the store.
template <class Record, class Latest, class Below>
Rows<Record> mergeNewest(const Rows<Record>& rows, int32_t count, Latest latest, Below below)
{
    Rows<Record> merged = latest(count);
    if (!rows.empty() && count > 0) {
        const int32_t lowest = idBounds(rows).second;
        size_t pageSize = merged.size();
        while (pageSize == static_cast<size_t>(count) && merged.back()->newsID() > lowest) {
            const int32_t lastRead = merged.back()->newsID();
            Rows<Record> page = below(lastRead, count);
            pageSize = page.size();
            for (auto& record : page) {
                // A page runs below the last id read; anything else would never end.
                if (record->newsID() >= lastRead) {
                    pageSize = 0;
                    break;
                }
                merged.push_back(std::move(record));
            }
        }
        while (!merged.empty() && merged.back()->newsID() < lowest)
            merged.pop_back();
    }
    std::unordered_map<int32_t, std::shared_ptr<Record>> shown;
    for (const auto& record : rows)
        shown.emplace(record->newsID(), record);
    for (auto& record : merged) {
        if (auto found = shown.find(record->newsID()); found != shown.end())
            record = found->second;
    }
    return merged;
}

/// A memory warning: the records `keepDistance` rows or more from the middle visible row lose
/// their decoded thumbnail and count as never fetched. Nothing without visible rows.
template <class Record>
void trimThumbnails(const Rows<Record>& rows, std::vector<ui::IndexPath> visible, int keepDistance)
{
    if (visible.empty())
        return;
    std::sort(visible.begin(), visible.end());
    const int middle = visible[visible.size() / 2].row;
    for (size_t row = 0; row < rows.size(); ++row) {
        if (std::abs(static_cast<int>(row) - middle) >= keepDistance) {
            rows[row]->setImg(nullptr);
            rows[row]->setIsLoaded(false);
        }
    }
}

} // namespace articlerows
