#pragma once

// DataHelper opens the news module's local store: the model with its one entity "NewsEntity",
// a coordinator with the SQLite file "news.sqlite" in Documents, and the one context on it, each
// made on first use and kept for the process. The store is a cache of server data: a file that
// cannot be opened or was made for another model is replaced by an empty store, and so is one
// found damaged inside later (remakeStore), once a run at most. When that fails (the folder
// cannot be written, so the old file cannot go or no new one be made) there is no coordinator
// and no context for the rest of the run, and the store's operations find nothing.

#include <memory>
#include <mutex>

#include "foundation/URL.h"

namespace ns {
class Error;
}

namespace cd {
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
} // namespace cd

class DataHelper {
public:
    static constexpr const char* kModelName = "NewsEntity";
    static constexpr const char* kStoreFileName = "news.sqlite";

    /// The one instance, made on first use.
    static std::shared_ptr<DataHelper> sharedInstance();

    std::shared_ptr<const cd::ManagedObjectModel> managedObjectModel();
    /// None when the store could not be opened, not even as a new file.
    std::shared_ptr<cd::PersistentStoreCoordinator> persistentStoreCoordinator();
    /// None when there is no coordinator.
    std::shared_ptr<cd::ManagedObjectContext> managedObjectContext();

    /// The sandbox's Documents directory.
    ns::URL applicationDocumentsDirectory() const;

    /// For a store whose file turned out damaged (`damage` says how): closes it, removes the
    /// file and puts a new, empty store and a new context in its place. The old context is left
    /// without a store; callers take the new one from managedObjectContext(). False, with
    /// nothing done, when the store was made anew once already in this run.
    bool remakeStore(const ns::Error& damage);

private:
    std::shared_ptr<cd::PersistentStoreCoordinator> openCoordinator();
    // Removes the store's file and makes an empty one in its place; none when either fails.
    std::shared_ptr<cd::PersistentStoreCoordinator> makeEmptyStore();
    ns::URL storeURL() const;

    // The parts are made on first use, from whichever thread asks first.
    std::recursive_mutex m_mutex;
    std::shared_ptr<const cd::ManagedObjectModel> m_managedObjectModel;
    bool m_coordinatorMade = false;
    bool m_madeAnew = false;
    std::shared_ptr<cd::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::shared_ptr<cd::ManagedObjectContext> m_managedObjectContext;
};
