/*
 * Keeps the news articles in a Core Data store behind one shared instance. Every record is first
 * turned into a plain StoredArticle, which is then either copied onto a NewsEntity or turned back
 * into a News or KeyWordsNews record. Each public store operation runs through onSoundStore, which
 * repeats the operation once after the context reports damage and the store is remade. Articles
 * from a batch that failed to commit stay in an id-keyed map in memory. Pages merge them in with
 * the fetched rows, updates change them, and the next insert retries them first. Thumbnails are
 * kept as files named by an MD5 of their server path.
 */
#include "news/NewsLocalServices.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

#include "commoncrypto/Digest.h"
#include "coredata/EntityDescription.h"
#include "coredata/FetchRequest.h"
#include "coredata/ManagedObjectContext.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "news/DBDataContext.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsEntity.h"

namespace {

// The one instance, and the mutex that guards both its creation and its per-test reset.
struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<NewsLocalServices> instance;
};

SharedInstance& shared()
{
    // A function-local static, so it is made thread-safely on the first call from any queue.
    static ns::NoDestructor<SharedInstance> holder;
    return *holder;
}

// Each test opens the store of its own sandbox.
[[maybe_unused]] const bool kResetRegistered = (ns::testing::registerPerTestReset([] {
                                                    // The reset takes the lock that shareInstance takes,
                                                    // so it cannot race a creation; the next
                                                    // shareInstance call opens a fresh store.
                                                    std::lock_guard lock(shared().mutex);
                                                    shared().instance.reset();
                                                }),
                                                true);

// An empty text is stored as none. recordFrom turns none back into "", so "" survives a round
// trip.
std::optional<std::string> storedText(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// An article as the store keeps it: the attributes of "NewsEntity".
struct StoredArticle {
    // The field order matters: storedForm(const NewsEntity&) fills this struct by position.
    int32_t newsID = 0;
    std::optional<std::string> tag;
    std::optional<std::string> thumbnails;
    std::optional<std::string> title;
    std::optional<std::string> desc;
    double timestamp = 0;
    std::optional<std::string> contentURL;
    bool isRead = false;
    int32_t shareCount = 0;
};

// A record without an image leaves thumbnails as none. A record without a release date is stored
// with timestamp 0, and recordFrom reads that back as a date 0 seconds after 1970, not as none.
StoredArticle storedForm(const ArticleRecord& record)
{
    StoredArticle article;
    article.newsID = record.newsID();
    article.tag = storedText(record.tag());
    if (record.imgURL())
        article.thumbnails = record.imgURL()->absoluteString();
    article.title = storedText(record.header());
    article.desc = storedText(record.introduction());
    article.timestamp = record.releaseDate() ? record.releaseDate()->timeIntervalSince1970() : 0;
    article.contentURL = storedText(record.detailNewsURL());
    article.isRead = record.isRead();
    article.shareCount = record.numOfShared();
    return article;
}

// The braces follow StoredArticle's field order: id, tag, thumbnails, title, desc, timestamp,
// contentURL, isRead, shareCount.
StoredArticle storedForm(const NewsEntity& entity)
{
    return {entity.news_id(),     entity.tag(),     entity.thumbnails(),
            entity.title(),       entity.desc(),    entity.timestamp(),
            entity.content_url(), entity.is_read(), entity.shareCount()};
}

// Every field of the article but the id.
void copyFields(const StoredArticle& article, NewsEntity& entity)
{
    // The id is not set here. insert sets it on new entities, and update finds its entity by that
    // id.
    entity.setTag(article.tag);
    entity.setThumbnails(article.thumbnails);
    entity.setTitle(article.title);
    entity.setDesc(article.desc);
    entity.setTimestamp(article.timestamp);
    entity.setContent_url(article.contentURL);
    entity.setIs_read(article.isRead);
    entity.setShareCount(article.shareCount);
}

// Takes the article by value so its strings can be moved out. Every record read from the store or
// from memory starts with isLoaded false.
template <class Record> std::shared_ptr<Record> recordFrom(StoredArticle article)
{
    auto record = std::make_shared<Record>();
    record->setNewsID(article.newsID);
    record->setTag(std::move(article.tag).value_or(""));
    record->setHeader(std::move(article.title).value_or(""));
    record->setIntroduction(std::move(article.desc).value_or(""));
    record->setDetailNewsURL(std::move(article.contentURL).value_or(""));
    record->setIsRead(article.isRead);
    record->setNumOfShared(article.shareCount);
    if (article.thumbnails)
        record->setImgURL(ns::URL::URLWithString(*article.thumbnails));
    record->setReleaseDate(ns::Date::fromTimeIntervalSince1970(article.timestamp));
    record->setIsLoaded(false);
    return record;
}

} // namespace

std::shared_ptr<NewsLocalServices> NewsLocalServices::shareInstance()
{
    // Made under a lock: thumbnails are saved from background queues.
    std::lock_guard lock(shared().mutex);
    // shareInstance hands out shared ownership, so a caller keeps its instance alive even after a
    // test reset drops the stored one.
    if (!shared().instance)
        shared().instance = std::make_shared<NewsLocalServices>();
    return shared().instance;
}

void NewsLocalServices::deleteNewsData()
{
    shareInstance()->deleteAllNewsData();
}

// The articles the store could not keep, by id, highest first.
struct NewsLocalServices::HeldArticles {
    // With std::greater, iteration runs from the highest id down, the same order as a page.
    std::map<int32_t, StoredArticle, std::greater<>> articles;
};

NewsLocalServices::NewsLocalServices()
    : m_dbDataContext(DBDataContext::sharedInstance()), m_held(std::make_unique<HeldArticles>())
{}

NewsLocalServices::~NewsLocalServices() = default;

// The damage check runs only after the operation. If remakeStore answers false, the first result
// stands.
template <class Operation> auto NewsLocalServices::onSoundStore(Operation operation)
{
    auto result = operation();
    // The store only caches what the server sends: a damaged file would fail every read and
    // save from now on, so it is replaced, and the operation meets the new, empty store. Only
    // once a launch: a file that cannot be replaced (its folder is read-only) would otherwise be
    // "made anew" by every operation.
    if (std::optional<ns::Error> damage = m_dbDataContext->takeDamage();
        damage && m_dbDataContext->remakeStore(*damage)) {
        // The second takeDamage discards anything the rerun noted, so later operations do not
        // remake the store again.
        result = operation();
        // A new file damaged at once is not made again this launch.
        m_dbDataContext->takeDamage();
    }
    return result;
}

void NewsLocalServices::deleteAllNewsData()
{
    ns::assertMainThread();
    // The held articles are cleared before the store is touched, so they go even when the deletion
    // fails.
    m_held->articles.clear();
    onSoundStore([this] {
        const auto& context = m_dbDataContext->managedObjectContext();
        if (!context)
            return false;
        std::optional<ns::Error> error;
        auto objects =
            context->executeFetchRequest(cd::FetchRequest(NewsEntity::kEntityName), &error);
        m_dbDataContext->noteStoreError(error);
        if (!objects)
            return false;
        // Each fetched object is deleted, and a single save then writes all the deletions.
        for (const auto& object : *objects)
            context->deleteObject(object);
        error.reset();
        if (context->save(&error))
            return true;
        m_dbDataContext->noteStoreError(error);
        // The rollback undoes the unsaved deletions in the context, so the context matches the
        // file again. The bool only matters for onSoundStore; callers never see it.
        context->rollback();
        return false;
    });
}

template <class Record>
bool NewsLocalServices::insert(const std::vector<std::shared_ptr<Record>>& list)
{
    ns::assertMainThread();
    // What an earlier batch could not store is tried again, first: it came first, and of two
    // articles with one id the store keeps the first.
    std::vector<StoredArticle> batch;
    // The held articles go first, in descending id order, then the new records in list order.
    batch.reserve(m_held->articles.size() + list.size());
    for (const auto& [id, article] : m_held->articles)
        batch.push_back(article);
    for (const auto& record : list) {
        // Null records are skipped.
        if (record)
            batch.push_back(storedForm(*record));
    }
    try {
        m_dbDataContext->beginTransaction();
        for (const StoredArticle& article : batch) {
            // An id that findByID already finds is skipped. Because the held copies come first,
            // they win over a later copy of the same id.
            if (!findByID(article.newsID).empty())
                continue;
            auto entity = std::dynamic_pointer_cast<NewsEntity>(
                cd::EntityDescription::insertNewObjectForEntityForName(
                    NewsEntity::kEntityName, m_dbDataContext->managedObjectContext()));
            entity->setNews_id(article.newsID);
            copyFields(article, *entity);
        }
        m_dbDataContext->commit();
        // The held map is emptied only after a successful commit, since the whole batch, held
        // articles included, is now in the file.
        m_held->articles.clear();
        return true;
    } catch (const std::exception& exception) {
        ns::log("The news store did not keep the articles: %@", std::string(exception.what()));
        m_dbDataContext->rollback();
        // Read from memory until a later batch stores them: on a full disk, or with a store
        // file or folder that cannot be written, the lists still show the server's newest.
        for (StoredArticle& article : batch)
            m_held->articles.try_emplace(article.newsID, std::move(article));
        return false;
    }
}

bool NewsLocalServices::insertNews(const std::vector<std::shared_ptr<News>>& list)
{
    return onSoundStore([&] { return insert(list); });
}

bool NewsLocalServices::insertKeyWordNews(const std::vector<std::shared_ptr<KeyWordsNews>>& list)
{
    return onSoundStore([&] { return insert(list); });
}

bool NewsLocalServices::update(const ArticleRecord& record)
{
    ns::assertMainThread();
    // This lock serializes updates with saveImageData.
    std::lock_guard lock(m_mutex);
    const StoredArticle article = storedForm(record);
    // The held copy is changed before the store, so pages show the change even if the commit
    // fails. An article that is not held is not added here.
    if (auto held = m_held->articles.find(article.newsID); held != m_held->articles.end())
        held->second = article;
    try {
        m_dbDataContext->beginTransaction();
        auto found = findByID(article.newsID);
        // Only the first entity with the id is changed. When none is found, the empty transaction
        // still commits and the answer is true.
        if (!found.empty())
            copyFields(article, *found.front());
        m_dbDataContext->commit();
        return true;
    } catch (const std::exception& exception) {
        ns::log("The news store did not keep the article: %@", std::string(exception.what()));
        m_dbDataContext->rollback();
        return false;
    }
}

bool NewsLocalServices::updateNews(const News& news)
{
    return onSoundStore([&] { return update(news); });
}

bool NewsLocalServices::updateKeyWordNews(const KeyWordsNews& news)
{
    return onSoundStore([&] { return update(news); });
}

template <class Record>
std::vector<std::shared_ptr<Record>> NewsLocalServices::page(int32_t count,
                                                             std::optional<int32_t> belowID,
                                                             const std::optional<std::string>& tag)
{
    ns::assertMainThread();
    std::vector<std::shared_ptr<Record>> records;
    // Without a context, the page is built from the held articles alone.
    if (const auto& context = m_dbDataContext->managedObjectContext()) {
        cd::FetchRequest request(NewsEntity::kEntityName);
        // Sorted by news_id, highest first. A count of 0 or less becomes fetch limit 0, which
        // means no limit.
        request.setSortDescriptors({{NewsEntity::kNewsIDKey, false}});
        request.setFetchLimit(count > 0 ? static_cast<size_t>(count) : 0);
        // Exactly one of the four filters applies: both, below the id only, tag only, or none.
        if (belowID && tag)
            request.setPredicate(cd::Predicate::predicateWithFormat(
                "news_id<%d and tag contains %@", {*belowID, *tag}));
        else if (belowID)
            request.setPredicate(cd::Predicate::predicateWithFormat("news_id<%d", {*belowID}));
        else if (tag)
            request.setPredicate(cd::Predicate::predicateWithFormat("tag contains %@", {*tag}));
        std::optional<ns::Error> error;
        auto objects = context->executeFetchRequest(request, &error);
        m_dbDataContext->noteStoreError(error);
        if (objects) {
            for (const auto& object : *objects) {
                if (auto entity = std::dynamic_pointer_cast<NewsEntity>(object))
                    records.push_back(recordFrom<Record>(storedForm(*entity)));
            }
        }
    }
    if (!m_held->articles.empty())
        addHeldArticles(records, count, belowID, tag);
    return records;
}

template <class Record>
void NewsLocalServices::addHeldArticles(std::vector<std::shared_ptr<Record>>& records,
                                        int32_t count, std::optional<int32_t> belowID,
                                        const std::optional<std::string>& tag)
{
    // These are ids already read from the store. A held copy of a stored article is skipped, so
    // the stored version shows.
    std::unordered_set<int32_t> read;
    for (const auto& record : records)
        read.insert(record->newsID());
    const auto& held = m_held->articles;
    // The held articles can add up to count rows, or all of them when count is 0 or less.
    const size_t limit = count > 0 ? static_cast<size_t>(count) : held.size();
    // The same filter as the store's query: below the id, the tag within the keywords.
    size_t added = 0;
    // In the descending map, upper_bound(belowID) is the first id below it. For held ids 30, 25
    // and 10 with belowID 25, iteration starts at 10.
    for (auto it = belowID ? held.upper_bound(*belowID) : held.begin();
         it != held.end() && added < limit; ++it) {
        const StoredArticle& article = it->second;
        // The filter is a case-sensitive substring match. A held article with no tag never passes
        // a tag filter.
        if (tag && !(article.tag && article.tag->find(*tag) != std::string::npos))
            continue;
        // An article the file holds is read as the file has it, read mark and all.
        if (read.contains(article.newsID))
            continue;
        records.push_back(recordFrom<Record>(article));
        ++added;
    }
    // The merged rows are re-sorted and then trimmed to count. For count 3, a store page of 30,
    // 20, 10 plus held 25 becomes 30, 25, 20, 10, then 30, 25, 20.
    std::stable_sort(records.begin(), records.end(), [](const auto& left, const auto& right) {
        return left->newsID() > right->newsID();
    });
    if (count > 0 && records.size() > static_cast<size_t>(count))
        records.resize(static_cast<size_t>(count));
}

std::vector<std::shared_ptr<News>> NewsLocalServices::getLatestNews(int32_t count)
{
    return onSoundStore([&] { return page<News>(count, std::nullopt, std::nullopt); });
}

std::vector<std::shared_ptr<KeyWordsNews>>
NewsLocalServices::getLatestNews(int32_t count, std::string_view withTag)
{
    // The tag is logged untrimmed. Only the query uses the trimmed tag.
    ns::log("tag:%@", std::string(withTag));
    return onSoundStore([&] {
        // The trimmed tag may be empty, and an empty tag is still passed as a filter, not as none.
        return page<KeyWordsNews>(count, std::nullopt,
                                  ns::text::trimWhitespaceAndNewlines(withTag));
    });
}

std::vector<std::shared_ptr<News>> NewsLocalServices::getNewsFrom(int32_t newsID,
                                                                  int32_t request_count)
{
    return onSoundStore([&] { return page<News>(request_count, newsID, std::nullopt); });
}

std::vector<std::shared_ptr<KeyWordsNews>>
NewsLocalServices::getNewsFrom(int32_t newsID, int32_t request_count, std::string_view withTag)
{
    // Trimmed as for the first page, so that later pages of a keyword match the same articles.
    return onSoundStore([&] {
        return page<KeyWordsNews>(request_count, newsID,
                                  ns::text::trimWhitespaceAndNewlines(withTag));
    });
}

std::vector<std::shared_ptr<NewsEntity>> NewsLocalServices::searchNewsByNews_id(int32_t newsID)
{
    // findByID itself is not wrapped, because insert and update call it while already inside
    // onSoundStore.
    return onSoundStore([&] { return findByID(newsID); });
}

std::vector<std::shared_ptr<NewsEntity>> NewsLocalServices::findByID(int32_t newsID)
{
    std::vector<std::shared_ptr<NewsEntity>> found;
    const auto& context = m_dbDataContext->managedObjectContext();
    if (!context)
        return found;
    cd::FetchRequest request(NewsEntity::kEntityName);
    request.setPredicate(cd::Predicate::predicateWithFormat("news_id=%d", {newsID}));
    // At most kSearchLimit objects are fetched; the order is not set.
    request.setFetchLimit(kSearchLimit);
    std::optional<ns::Error> error;
    auto objects = context->executeFetchRequest(request, &error);
    m_dbDataContext->noteStoreError(error);
    if (!objects)
        return found;
    for (const auto& object : *objects) {
        if (auto entity = std::dynamic_pointer_cast<NewsEntity>(object))
            found.push_back(std::move(entity));
    }
    return found;
}

std::optional<ns::URL> NewsLocalServices::saveImageData(const ns::Data& data,
                                                        std::string_view withName)
{
    // The lock keeps two saves from racing over the same directory and file, and keeps a save from
    // overlapping an update.
    std::lock_guard lock(m_mutex);
    try {
        auto& files = ns::FileManager::defaultManager();
        std::string directory = ns::path::appendingPathComponent(
            ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Document,
                                                  ns::SearchPathDomainMask::User, true)
                .front(),
            kImageDirectoryName);
        // Creates Documents/Image and any missing parents when the directory is absent.
        files.createDirectoryAtPath(directory, true);
        // The file name is the MD5 of the name string, so the same server path always maps to the
        // same file.
        std::string path = ns::path::appendingPathComponent(directory, md5(withName) + ".jpg");
        // A thumbnail saved before stays: the write fails when the file exists.
        ns::writeDataToFile(data, path, ns::DataWritingOptions::WithoutOverwriting);
        // Only a file that is there may be named, or the list would keep a dead address.
        bool isDirectory = false;
        // The answer depends on this check, not on the write's result. A second save of the same
        // name leaves the first file in place and answers that file's URL.
        if (!files.fileExistsAtPath(path, &isDirectory) || isDirectory)
            return std::nullopt;
        return ns::URL::fileURLWithPath(path);
    } catch (const std::exception&) {
        // Any exception, from the directory lookup, the creation or the write, answers none.
        return std::nullopt;
    }
}

std::string NewsLocalServices::md5(std::string_view text) const
{
    // Gives 32 upper-case hexadecimal digits, the form used for the thumbnail file names.
    return cc::md5Hex(text, cc::HexCase::Upper);
}
