/*
 * Builds the news store lazily behind one shared helper: sharedInstance hands out a single
 * DataHelper, whose model, coordinator and context are each made under m_mutex on first request.
 * The context asks for the coordinator, which opens the SQLite file with the model; if that open
 * fails, makeEmptyStore deletes the file and its side files and opens a fresh one. remakeStore
 * does the same later, after closing the live store and dropping the context. Since makeEmptyStore
 * sets m_madeAnew, remakeStore refuses once any rebuild has happened, so a run rebuilds the store
 * at most once. A null coordinator is cached and stays null.
 */
#include "news/DataHelper.h"

#include "coredata/EntityDescription.h"
#include "coredata/ManagedObjectContext.h"
#include "coredata/ManagedObjectModel.h"
#include "coredata/PersistentStoreCoordinator.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "news/NewsEntity.h"

namespace {

struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<DataHelper> instance;
};

SharedInstance& shared()
{
    static ns::NoDestructor<SharedInstance> holder;
    return *holder;
}

// Each test opens the store of its own sandbox.
[[maybe_unused]] const bool kResetRegistered = (ns::testing::registerPerTestReset([] {
                                                    std::lock_guard lock(shared().mutex);
                                                    // Dropping the helper makes the next sharedInstance
                                                    // call build a new one, which opens the store again.
                                                    shared().instance.reset();
                                                }),
                                                true);

std::shared_ptr<const cd::EntityDescription> newsEntity()
{
    using cd::AttributeType;
    return std::make_shared<cd::EntityDescription>(
        NewsEntity::kEntityName,
        std::vector<cd::AttributeDescription>{
            // Pages are read and inserts checked by id.
            {NewsEntity::kNewsIDKey, AttributeType::Integer32, true},
            {NewsEntity::kTitleKey, AttributeType::String},
            {NewsEntity::kDescKey, AttributeType::String},
            {NewsEntity::kThumbnailsKey, AttributeType::String},
            {NewsEntity::kContentURLKey, AttributeType::String},
            {NewsEntity::kTimestampKey, AttributeType::Double},
            {NewsEntity::kTagKey, AttributeType::String},
            {NewsEntity::kIsReadKey, AttributeType::Boolean},
            {NewsEntity::kShareCountKey, AttributeType::Integer32},
        },
        [] { return std::make_shared<NewsEntity>(); });
}

} // namespace

std::shared_ptr<DataHelper> DataHelper::sharedInstance()
{
    // Holding the lock means concurrent first calls all get the same instance.
    std::lock_guard lock(shared().mutex);
    if (!shared().instance)
        shared().instance = std::make_shared<DataHelper>();
    return shared().instance;
}

std::shared_ptr<const cd::ManagedObjectModel> DataHelper::managedObjectModel()
{
    std::lock_guard lock(m_mutex);
    if (!m_managedObjectModel)
        m_managedObjectModel = std::make_shared<cd::ManagedObjectModel>(
            std::vector<std::shared_ptr<const cd::EntityDescription>>{newsEntity()});
    return m_managedObjectModel;
}

std::shared_ptr<cd::PersistentStoreCoordinator> DataHelper::persistentStoreCoordinator()
{
    std::lock_guard lock(m_mutex);
    // A flag rather than a null check: a failed open leaves a null coordinator, and the flag keeps
    // it from being retried on every call.
    if (!m_coordinatorMade) {
        m_coordinatorMade = true;
        m_persistentStoreCoordinator = openCoordinator();
    }
    return m_persistentStoreCoordinator;
}

ns::URL DataHelper::storeURL() const
{
    return applicationDocumentsDirectory().URLByAppendingPathComponent(kStoreFileName);
}

std::shared_ptr<cd::PersistentStoreCoordinator> DataHelper::openCoordinator()
{
    ns::log("%@", storeURL().description());
    // managedObjectModel locks m_mutex again while persistentStoreCoordinator already holds it on
    // this thread, which only the recursive mutex allows.
    auto coordinator = std::make_shared<cd::PersistentStoreCoordinator>(managedObjectModel());
    std::optional<ns::Error> error;
    if (coordinator->addPersistentStoreWithType(cd::kSQLiteStoreType, storeURL(), {}, &error))
        return coordinator;
    // The store only caches what the server sends: an unreadable one is started afresh.
    ns::log("The news store cannot be opened, so it is made anew: %@",
            error->localizedDescription());
    return makeEmptyStore();
}

std::shared_ptr<cd::PersistentStoreCoordinator> DataHelper::makeEmptyStore()
{
    // Set before anything is removed, so even a rebuild that fails uses up the one allowed in this
    // run.
    m_madeAnew = true;
    auto& files = ns::FileManager::defaultManager();
    const std::string path = storeURL().path();
    // The empty suffix is the database itself; the others are SQLite's journal, write-ahead log
    // and shared-memory files, which the new database would otherwise find beside it.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::optional<ns::Error> error;
        if (files.fileExistsAtPath(path + suffix) &&
            !files.removeItemAtPath(path + suffix, &error)) {
            // Opened again, the old file would fail as before.
            ns::log("The news store cannot be made anew: %@", error->localizedDescription());
            // The coordinator stays null, so no context is made for the rest of the run.
            return nullptr;
        }
    }
    auto coordinator = std::make_shared<cd::PersistentStoreCoordinator>(managedObjectModel());
    std::optional<ns::Error> error;
    if (coordinator->addPersistentStoreWithType(cd::kSQLiteStoreType, storeURL(), {}, &error))
        return coordinator;
    ns::log("The news store cannot be made: %@", error->localizedDescription());
    return nullptr;
}

bool DataHelper::remakeStore(const ns::Error& damage)
{
    std::lock_guard lock(m_mutex);
    if (m_madeAnew)
        return false;
    ns::log("The news store is damaged, so it is made anew: %@", damage.localizedDescription());
    // Closed before its file goes: a connection left open could still write a journal beside
    // the new file.
    if (m_persistentStoreCoordinator)
        m_persistentStoreCoordinator->removePersistentStore();
    // Dropping the context makes the next managedObjectContext call build one on the new
    // coordinator.
    m_managedObjectContext.reset();
    // The flag keeps persistentStoreCoordinator from calling openCoordinator again, so it returns
    // this result even when it is null.
    m_coordinatorMade = true;
    m_persistentStoreCoordinator = makeEmptyStore();
    return true;
}

std::shared_ptr<cd::ManagedObjectContext> DataHelper::managedObjectContext()
{
    std::lock_guard lock(m_mutex);
    if (!m_managedObjectContext) {
        auto coordinator = persistentStoreCoordinator();
        // Nothing is cached here, but the coordinator's null is cached, so every later call also
        // returns null.
        if (!coordinator)
            return nullptr;
        m_managedObjectContext = cd::ManagedObjectContext::make();
        m_managedObjectContext->setPersistentStoreCoordinator(std::move(coordinator));
    }
    return m_managedObjectContext;
}

ns::URL DataHelper::applicationDocumentsDirectory() const
{
    auto directories = ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Document,
                                                             ns::SearchPathDomainMask::User, true);
    return ns::URL::fileURLWithPath(directories.back());
}
