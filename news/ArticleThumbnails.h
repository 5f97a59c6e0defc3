#pragma once

// The thumbnail loads of the article lists. A load reads the record's thumbnail address off the
// main thread, from an in-memory cache of fetched bytes or else from the address itself (a
// server or a local file), decodes the picture once into an opaque bitmap at the screen's
// scale, and keeps an "http" thumbnail as a file of the store, whose address then replaces the
// server's. The result comes back on the main queue; the record itself is not touched off the
// main thread. One load runs per record at a time.
//
// Owned by one list screen; made and used on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "foundation/URL.h"
#include "uikit/Types.h"

namespace ns {
class Cache;
}

class ArticleRecord;
class NewsLocalServices;

class ArticleThumbnails {
public:
    /// What a load brings back to the main thread.
    struct Result {
        /// The bytes were read from the address (not found in the cache).
        bool fetched = false;
        /// The picture, decoded; none when the bytes were missing or not a picture.
        ui::ImageRef decoded;
        /// The local file the "http" thumbnail was written to.
        std::optional<ns::URL> localURL;
    };
    using Completion = std::function<void(const Result& result)>;

    explicit ArticleThumbnails(std::shared_ptr<NewsLocalServices> store);
    ~ArticleThumbnails();
    ArticleThumbnails(const ArticleThumbnails&) = delete;
    ArticleThumbnails& operator=(const ArticleThumbnails&) = delete;

    /// The picture drawn once into an opaque bitmap of its own size at `scale`, so that showing
    /// it never decodes again; transparent parts come out white, the colour of the rows.
    static ui::ImageRef decodedOpaque(const ui::ImageRef& picture, double scale);

    /// Starts loading the record's thumbnail unless a load of it runs; `completion` runs on the
    /// main queue when it ends, also when this object is gone by then.
    void load(const std::shared_ptr<ArticleRecord>& record, Completion completion);
    /// Loads of this object running now.
    size_t inFlight() const { return m_loading->size(); }
    /// Loads of every list running now, also of lists that are gone: a load ends when its
    /// result has reached the main queue.
    static size_t inFlightEverywhere();
    /// Forgets the fetched bytes (a memory warning).
    void emptyCache();

private:
    std::shared_ptr<NewsLocalServices> m_store;
    std::shared_ptr<ns::Cache> m_cache;
    // The records whose load runs, shared with the loads' main-queue ends.
    std::shared_ptr<std::unordered_set<const ArticleRecord*>> m_loading;
};
