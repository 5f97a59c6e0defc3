/*
 * Writes articles into a news store file and reads back their ids, each side with objects of its
 * own. storeArticles builds a fresh coordinator and context over the store's model, then saves one
 * entity per article, copied field by field from News. storedIDs bypasses the object layer and
 * queries the NewsEntity table directly through SQLite, opened read-only.
 */
#include "support/StoreFile.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "coredata/EntityDescription.h"
#include "coredata/ManagedObjectContext.h"
#include "coredata/PersistentStoreCoordinator.h"
#include "foundation/Error.h"
#include "news/DataHelper.h"
#include "news/News.h"
#include "news/NewsEntity.h"

namespace newstest {

void storeArticles(const std::string& path, const std::vector<std::shared_ptr<News>>& articles)
{
    auto coordinator = std::make_shared<cd::PersistentStoreCoordinator>(
        DataHelper::sharedInstance()->managedObjectModel());
    std::optional<ns::Error> error;
    // ASSERT_TRUE returns from this void function when it fails, so no entity is ever inserted
    // into a store that did not open.
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(cd::kSQLiteStoreType,
                                                        ns::URL::fileURLWithPath(path), {}, &error))
        << error->localizedDescription();
    auto context = cd::ManagedObjectContext::make();
    context->setPersistentStoreCoordinator(coordinator);
    for (const auto& article : articles) {
        auto entity = std::dynamic_pointer_cast<NewsEntity>(
            cd::EntityDescription::insertNewObjectForEntityForName(NewsEntity::kEntityName,
                                                                   context));
        entity->setNews_id(article->newsID());
        entity->setTitle(article->header());
        entity->setDesc(article->introduction());
        entity->setTag(article->tag());
        // Optional fields the article lacks are left unset on the entity rather than written as
        // empty values.
        if (article->imgURL())
            entity->setThumbnails(article->imgURL()->absoluteString());
        entity->setContent_url(article->detailNewsURL());
        if (article->releaseDate())
            entity->setTimestamp(article->releaseDate()->timeIntervalSince1970());
        entity->setIs_read(article->isRead());
        entity->setShareCount(article->numOfShared());
    }
    // Nothing reaches the file before this save; until then the inserted entities exist only in
    // the context.
    ASSERT_TRUE(context->save(&error)) << error->localizedDescription();
}

std::string storedIDs(const std::string& path)
{
    sqlite3* database = nullptr;
    std::string ids;
    // Opened read-only, so a missing file fails here instead of being created, and the result
    // stays "".
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT news_id FROM NewsEntity ORDER BY news_id DESC", -1,
                               &query, nullptr) == SQLITE_OK) {
            // Rows arrive highest id first, so ids 3, 45 and 7 in the table give "45,7,3".
            while (sqlite3_step(query) == SQLITE_ROW)
                ids += (ids.empty() ? "" : ",") + std::to_string(sqlite3_column_int(query, 0));
        }
        sqlite3_finalize(query);
    }
    // SQLite may hand back a handle even when opening fails, and closing a null handle does
    // nothing, so this runs on every path.
    sqlite3_close(database);
    return ids;
}

} // namespace newstest
