#pragma once

// cd::ManagedObjectContext is where stored objects are inserted, changed, deleted and fetched,
// and where those changes are saved or dropped together. Changes go to the store at once, inside
// a transaction that stays open while the context has changes: fetches answer unsaved objects
// too (a batch can find what it inserted a moment before), save() commits, rollback() drops
// every change since the last save and puts the objects back as they were. A change the store
// refused is reported by the next save(). One thread at a time uses a context and its objects.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Error.h"

namespace cd {

class EntityDescription;
class FetchRequest;
class ManagedObject;
class PersistentStoreCoordinator;

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    static std::shared_ptr<ManagedObjectContext> make()
    {
        return std::make_shared<ManagedObjectContext>();
    }
    ManagedObjectContext();
    /// Changes never saved are dropped.
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const
    {
        return m_coordinator;
    }
    /// Binds the context to the coordinator (and its store); set it once, before any change.
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);

    /// A new object of the entity, inserted (all attributes unset). Raises ns::Exception
    /// "NSInternalInconsistencyException" without a coordinator or store, and
    /// "NSInvalidArgumentException" for an entity the model lacks.
    std::shared_ptr<ManagedObject> insertNewObjectForEntityForName(std::string_view entityName);
    /// Deletes the object (of this context); fetches no longer answer it.
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    /// The objects the request selects; none and the error when the store's query fails. An
    /// entity the model lacks or a key its entity lacks raises ns::Exception
    /// "NSInvalidArgumentException". Without a store the answer is empty.
    std::optional<std::vector<std::shared_ptr<ManagedObject>>>
    executeFetchRequest(const FetchRequest& request, std::optional<ns::Error>* error = nullptr);

    /// Whether there are changes that were neither saved nor rolled back.
    bool hasChanges() const;
    /// Writes every change since the last save; false, with the error (kPersistentStoreSaveError
    /// or the refused change's), when they cannot be written; the changes then stay until
    /// rollback().
    bool save(std::optional<ns::Error>* error = nullptr);
    /// Drops every change since the last save: inserted objects leave the context, changed and
    /// deleted ones get their saved values back.
    void rollback();

private:
    friend class ManagedObject;
    using RegistryKey = std::pair<std::string, int64_t>;

    void objectDidChange(ManagedObject& object, size_t attribute);
    void noteChanged(ManagedObject& object);
    void noteFailure(std::optional<ns::Error> error);
    void forgetReleasedObjects();
    std::shared_ptr<const EntityDescription> entityNamed(std::string_view name) const;

    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    // One object per stored record while anyone holds it.
    std::map<RegistryKey, std::weak_ptr<ManagedObject>> m_registered;
    // Objects changed since the last save, kept so that a rollback can put them back.
    std::vector<std::shared_ptr<ManagedObject>> m_changed;
    // The first change the store refused since the last save or rollback.
    std::optional<ns::Error> m_failure;
};

} // namespace cd
