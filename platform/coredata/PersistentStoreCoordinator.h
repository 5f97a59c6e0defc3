#pragma once

// cd::PersistentStoreCoordinator joins a model to its one store, an SQLite file. A coordinator
// serves one context (ManagedObjectContext), whose unsaved changes wait in the store's open
// transaction. Used by one thread at a time.

#include <memory>
#include <optional>
#include <string_view>

#include "foundation/URL.h"
#include "foundation/Value.h"

namespace ns {
class Error;
}

namespace cd {

class ManagedObjectModel;
namespace detail {
class SQLiteStore;
}

/// The one store type there is.
inline constexpr const char* kSQLiteStoreType = "SQLite";

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return m_model; }

    /// Opens the SQLite file of the "file" URL as the store, making it (with the model's
    /// tables) when it does not exist or is empty. Fails, with the error, for another store
    /// type, a URL that is not a file's, a second store, a file that is not a database
    /// (kFileReadCorruptFileError), a file made for another model
    /// (kPersistentStoreIncompatibleVersionHashError) and a file that cannot be opened
    /// (kPersistentStoreOpenError). No option is read.
    bool addPersistentStoreWithType(std::string_view storeType, const ns::URL& storeURL,
                                    const ns::Dictionary& options,
                                    std::optional<ns::Error>* error = nullptr);
    /// Closes the store's file, dropping the changes not saved; the coordinator then has no
    /// store, and contexts bound to it find and keep nothing. False, with the error, when it has
    /// no store.
    bool removePersistentStore(std::optional<ns::Error>* error = nullptr);
    /// The URL of the store, or none before one was added.
    const std::optional<ns::URL>& storeURL() const { return m_storeURL; }

    /// The store's file (internal to the object store); null before one was added.
    detail::SQLiteStore* store() const { return m_store.get(); }

private:
    std::shared_ptr<const ManagedObjectModel> m_model;
    std::unique_ptr<detail::SQLiteStore> m_store;
    std::optional<ns::URL> m_storeURL;
};

} // namespace cd
