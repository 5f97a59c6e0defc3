#pragma once

// NewsLocalServices is the news module's local store as the screens use it: it keeps every
// article received (entity "NewsEntity" in Documents/"news.sqlite"), so that lists show articles
// at once and page through older ones before the server answers, and so that read marks, share
// counts and local thumbnail addresses survive between launches; thumbnails are files in
// Documents/"Image", named by the upper-case MD5 of their server path, never overwritten.
//
// The store's operations are for the main thread. saveImageData touches only files and may be
// called from any thread; it and the updates hold the object's lock. Every operation that changes
// the store saves before it returns; a failed insert or update leaves nothing of its batch in
// the file. The articles of a batch the store could not keep (a full disk, a read-only file or
// folder) are held in memory for the rest of the run: pages read them as if stored, updates
// change them, and every later insert tries to store them again first. The first operation
// that finds the store's file damaged has the store made anew (its articles, read marks and
// share counts go with the damaged file) and runs once more on the new, empty one. The store is
// made anew at most once a run (at open, when it cannot be opened, or at the first damage found),
// so a file that cannot be replaced is not tried again and again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/URL.h"

namespace ns {
class Data;
}

class ArticleRecord;
class DBDataContext;
class KeyWordsNews;
class News;
class NewsEntity;

class NewsLocalServices {
public:
    /// The directory of the thumbnail files in Documents.
    static constexpr const char* kImageDirectoryName = "Image";
    /// At most this many objects answer searchNewsByNews_id.
    static constexpr size_t kSearchLimit = 20;

    /// The one instance, made on first use (it opens the store).
    static std::shared_ptr<NewsLocalServices> shareInstance();
    /// Empties the store (after an upgrade and after a change of language).
    static void deleteNewsData();

    NewsLocalServices();
    ~NewsLocalServices();
    NewsLocalServices(const NewsLocalServices&) = delete;
    NewsLocalServices& operator=(const NewsLocalServices&) = delete;

    const std::shared_ptr<DBDataContext>& dbDataContext() const { return m_dbDataContext; }

    /// Removes every stored article; the thumbnail files stay. A failed save is ignored.
    void deleteAllNewsData();
    /// Stores the records whose id is not stored yet (the first of one id in the batch), after
    /// the articles held since an earlier failure; a stored article keeps everything, its read
    /// mark and share count included. True when saved; false, with nothing of the batch in the
    /// file, when the store failed: the batch is then held in memory.
    bool insertNews(const std::vector<std::shared_ptr<News>>& list);
    bool insertKeyWordNews(const std::vector<std::shared_ptr<KeyWordsNews>>& list);
    /// Overwrites every field of the stored article with the record's id; true also when no
    /// such article is stored (nothing changes then); false only when the store failed.
    bool updateNews(const News& news);
    bool updateKeyWordNews(const KeyWordsNews& news);

    /// The `count` articles with the highest ids (0 or less: all), highest first.
    std::vector<std::shared_ptr<News>> getLatestNews(int32_t count);
    /// The same among the articles whose keywords contain the tag (case-sensitive), the tag
    /// trimmed of white space and line ends.
    std::vector<std::shared_ptr<KeyWordsNews>> getLatestNews(int32_t count,
                                                             std::string_view withTag);
    /// The `request_count` articles below `newsID`, highest first.
    std::vector<std::shared_ptr<News>> getNewsFrom(int32_t newsID, int32_t request_count);
    /// The same among the articles whose keywords contain the trimmed tag.
    std::vector<std::shared_ptr<KeyWordsNews>> getNewsFrom(int32_t newsID, int32_t request_count,
                                                           std::string_view withTag);
    /// The stored objects of the id (saved or not), at most kSearchLimit.
    std::vector<std::shared_ptr<NewsEntity>> searchNewsByNews_id(int32_t newsID);

    /// Writes the thumbnail bytes to Documents/Image/<md5(name)>.jpg unless that file exists;
    /// answers the file's URL, or none when no file is there afterwards.
    std::optional<ns::URL> saveImageData(const ns::Data& data, std::string_view withName);
    /// The MD5 of the text's UTF-8 bytes as 32 upper-case hexadecimal digits.
    std::string md5(std::string_view text) const;

private:
    // Runs `operation`; when it found the store's file damaged, once more on a store made anew
    // (the first time a run).
    template <class Operation> auto onSoundStore(Operation operation);
    std::vector<std::shared_ptr<NewsEntity>> findByID(int32_t newsID);
    template <class Record> bool insert(const std::vector<std::shared_ptr<Record>>& list);
    bool update(const ArticleRecord& record);
    template <class Record>
    std::vector<std::shared_ptr<Record>> page(int32_t count, std::optional<int32_t> belowID,
                                              const std::optional<std::string>& tag);
    // Adds the held articles the page would hold if they were stored.
    template <class Record>
    void addHeldArticles(std::vector<std::shared_ptr<Record>>& records, int32_t count,
                         std::optional<int32_t> belowID, const std::optional<std::string>& tag);

    struct HeldArticles;
    std::shared_ptr<DBDataContext> m_dbDataContext;
    std::unique_ptr<HeldArticles> m_held;
    std::mutex m_mutex;
};
