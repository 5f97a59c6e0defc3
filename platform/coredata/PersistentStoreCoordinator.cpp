/*
 * Holds a model and at most one open SQLite store, checking each add request before any file is
 * opened. The coordinator's own refusals use kPersistentStoreOpenError; failures in opening come
 * from SQLiteStore::open through the same out-parameter. Removing the store destroys it, after
 * which bound contexts see no store.
 */
#include "coredata/PersistentStoreCoordinator.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/ManagedObjectModel.h"
#include "coredata/SQLiteStore.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

namespace cd {

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
{
    // A null model is refused, so managedObjectModel() is never null for the contexts that
    // dereference it.
    if (!m_model)
        throw ns::Exception("NSInvalidArgumentException", "a coordinator needs a model");
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::addPersistentStoreWithType(std::string_view storeType,
                                                            const ns::URL& storeURL,
                                                            const ns::Dictionary&,
                                                            std::optional<ns::Error>* error)
{
    // The error is written only when the caller asked for it; the answer is false either way.
    auto refuse = [&](std::string description) {
        if (error)
            *error = ns::Error::withDescription(ns::kCocoaErrorDomain, kPersistentStoreOpenError,
                                                std::move(description));
        return false;
    };
    // The checks run in this order, so a second add with a wrong type reports the type, not the
    // existing store.
    if (storeType != kSQLiteStoreType)
        return refuse("There is no store type \"" + std::string(storeType) + "\"");
    if (!storeURL.isFileURL())
        return refuse("The store URL " + storeURL.absoluteString() + " is not a file's");
    if (m_store)
        return refuse("The coordinator has a store already");
    // On failure open() has filled the error and the coordinator is left unchanged.
    auto store = detail::SQLiteStore::open(storeURL.path(), m_model, error);
    if (!store)
        return false;
    m_store = std::move(store);
    // The URL is kept only after a successful open, so storeURL() stays none when adding fails.
    m_storeURL = storeURL;
    return true;
}

bool PersistentStoreCoordinator::removePersistentStore(std::optional<ns::Error>* error)
{
    if (!m_store) {
        if (error)
            *error = ns::Error::withDescription(ns::kCocoaErrorDomain, kPersistentStoreOpenError,
                                                "The coordinator has no store to remove");
        return false;
    }
    // Contexts with unsaved changes then get storeRemovedError from save().
    m_store.reset();
    m_storeURL.reset();
    return true;
}

} // namespace cd
