#include "news/NewsLocalServices.h"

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

struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<NewsLocalServices> instance;
};

SharedInstance& shared()
{
    static ns::NoDestructor<SharedInstance> holder;
    return *holder;
}

// Each test opens the store of its own sandbox.
[[maybe_unused]] const bool kResetRegistered = (ns::testing::registerPerTestReset([] {
                                                    std::lock_guard lock(shared().mutex);
                                                    shared().instance.reset();
                                                }),
                                                true);

std::optional<std::string> storedText(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Every field of the record but the id, as the store keeps it.
void copyFields(const ArticleRecord& record, NewsEntity& entity)
{
    entity.setTag(storedText(record.tag()));
    entity.setThumbnails(record.imgURL()
                             ? std::optional<std::string>(record.imgURL()->absoluteString())
                             : std::nullopt);
    entity.setTitle(storedText(record.header()));
    entity.setDesc(storedText(record.introduction()));
    entity.setTimestamp(record.releaseDate() ? record.releaseDate()->timeIntervalSince1970() : 0);
    entity.setContent_url(storedText(record.detailNewsURL()));
    entity.setIs_read(record.isRead());
    entity.setShareCount(record.numOfShared());
}

template <class Record> std::shared_ptr<Record> recordFrom(const NewsEntity& entity)
{
    auto record = std::make_shared<Record>();
    record->setNewsID(entity.news_id());
    record->setTag(entity.tag().value_or(""));
    record->setHeader(entity.title().value_or(""));
    record->setIntroduction(entity.desc().value_or(""));
    record->setDetailNewsURL(entity.content_url().value_or(""));
    record->setIsRead(entity.is_read());
    record->setNumOfShared(entity.shareCount());
    if (auto thumbnails = entity.thumbnails())
        record->setImgURL(ns::URL::URLWithString(*thumbnails));
    record->setReleaseDate(ns::Date::fromTimeIntervalSince1970(entity.timestamp()));
    record->setIsLoaded(false);
    return record;
}

} // namespace

std::shared_ptr<NewsLocalServices> NewsLocalServices::shareInstance()
{
    // Made under a lock: thumbnails are saved from background queues.
    std::lock_guard lock(shared().mutex);
    if (!shared().instance)
        shared().instance = std::make_shared<NewsLocalServices>();
    return shared().instance;
}

void NewsLocalServices::deleteNewsData()
{
    shareInstance()->deleteAllNewsData();
}

NewsLocalServices::NewsLocalServices() : m_dbDataContext(DBDataContext::sharedInstance()) {}

template <class Operation> auto NewsLocalServices::onSoundStore(Operation operation)
{
    auto result = operation();
    if (std::optional<ns::Error> damage = m_dbDataContext->takeDamage()) {
        // The store only caches what the server sends: a damaged file would fail every read and
        // save from now on, so it is replaced, and the operation meets the new, empty store.
        m_dbDataContext->remakeStore(*damage);
        result = operation();
        // A new file damaged at once is not made again: the next operation will find it.
        m_dbDataContext->takeDamage();
    }
    return result;
}

void NewsLocalServices::deleteAllNewsData()
{
    ns::assertMainThread();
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
        for (const auto& object : *objects)
            context->deleteObject(object);
        error.reset();
        if (context->save(&error))
            return true;
        m_dbDataContext->noteStoreError(error);
        context->rollback();
        return false;
    });
}

template <class Record>
bool NewsLocalServices::insert(const std::vector<std::shared_ptr<Record>>& list)
{
    ns::assertMainThread();
    try {
        m_dbDataContext->beginTransaction();
        for (const auto& record : list) {
            if (!record || !findByID(record->newsID()).empty())
                continue;
            auto entity = std::dynamic_pointer_cast<NewsEntity>(
                cd::EntityDescription::insertNewObjectForEntityForName(
                    NewsEntity::kEntityName, m_dbDataContext->managedObjectContext()));
            entity->setNews_id(record->newsID());
            copyFields(*record, *entity);
        }
        m_dbDataContext->commit();
        return true;
    } catch (const std::exception& exception) {
        ns::log("The news store did not keep the articles: %@", std::string(exception.what()));
        m_dbDataContext->rollback();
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
    std::lock_guard lock(m_mutex);
    try {
        m_dbDataContext->beginTransaction();
        auto found = findByID(record.newsID());
        if (!found.empty())
            copyFields(record, *found.front());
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
                                                             std::optional<std::string> tag)
{
    ns::assertMainThread();
    std::vector<std::shared_ptr<Record>> records;
    const auto& context = m_dbDataContext->managedObjectContext();
    if (!context)
        return records;
    cd::FetchRequest request(NewsEntity::kEntityName);
    request.setSortDescriptors({{NewsEntity::kNewsIDKey, false}});
    request.setFetchLimit(count > 0 ? static_cast<size_t>(count) : 0);
    if (belowID && tag)
        request.setPredicate(
            cd::Predicate::predicateWithFormat("news_id<%d and tag contains %@", {*belowID, *tag}));
    else if (belowID)
        request.setPredicate(cd::Predicate::predicateWithFormat("news_id<%d", {*belowID}));
    else if (tag)
        request.setPredicate(cd::Predicate::predicateWithFormat("tag contains %@", {*tag}));
    std::optional<ns::Error> error;
    auto objects = context->executeFetchRequest(request, &error);
    m_dbDataContext->noteStoreError(error);
    if (!objects)
        return records;
    for (const auto& object : *objects) {
        if (auto entity = std::dynamic_pointer_cast<NewsEntity>(object))
            records.push_back(recordFrom<Record>(*entity));
    }
    return records;
}

std::vector<std::shared_ptr<News>> NewsLocalServices::getLatestNews(int32_t count)
{
    return onSoundStore([&] { return page<News>(count, std::nullopt, std::nullopt); });
}

std::vector<std::shared_ptr<KeyWordsNews>>
NewsLocalServices::getLatestNews(int32_t count, std::string_view withTag)
{
    ns::log("tag:%@", std::string(withTag));
    return onSoundStore([&] {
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
    std::lock_guard lock(m_mutex);
    try {
        auto& files = ns::FileManager::defaultManager();
        std::string directory = ns::path::appendingPathComponent(
            ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Document,
                                                  ns::SearchPathDomainMask::User, true)
                .front(),
            kImageDirectoryName);
        files.createDirectoryAtPath(directory, true);
        std::string path = ns::path::appendingPathComponent(directory, md5(withName) + ".jpg");
        // A thumbnail saved before stays: the write fails when the file exists.
        ns::writeDataToFile(data, path, ns::DataWritingOptions::WithoutOverwriting);
        // Only a file that is there may be named, or the list would keep a dead address.
        bool isDirectory = false;
        if (!files.fileExistsAtPath(path, &isDirectory) || isDirectory)
            return std::nullopt;
        return ns::URL::fileURLWithPath(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string NewsLocalServices::md5(std::string_view text) const
{
    return cc::md5Hex(text, cc::HexCase::Upper);
}
