/*
 * Mirrors every insertion, deletion and attribute change into the store at once, and lists each
 * changed object so save() can commit and rollback() can restore. A change the store refuses is
 * kept in m_failure, and save() reports it instead of committing. Fetches turn rows into objects
 * through a weak registry keyed by entity name and primary key, so a record already held comes
 * back as the same object. save() and rollback() both empty the changed list and drop registry
 * entries whose objects are gone.
 */
#include "coredata/ManagedObjectContext.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/EntityDescription.h"
#include "coredata/FetchRequest.h"
#include "coredata/ManagedObject.h"
#include "coredata/ManagedObjectModel.h"
#include "coredata/PersistentStoreCoordinator.h"
#include "coredata/SQLiteStore.h"
#include "foundation/Exception.h"

namespace cd {

namespace {

ns::Error storeRemovedError()
{
    // The same code as a failed save, since the pending changes can no longer be written.
    return ns::Error::withDescription(ns::kCocoaErrorDomain, kPersistentStoreSaveError,
                                      "The context's store was removed: its changes cannot be "
                                      "saved");
}

} // namespace

ManagedObjectContext::ManagedObjectContext() = default;

ManagedObjectContext::~ManagedObjectContext()
{
    // Dropping the store's open transaction keeps unsaved changes out of the file once the context
    // is gone.
    if (m_coordinator && m_coordinator->store())
        m_coordinator->store()->rollback();
}

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    m_coordinator = std::move(coordinator);
}

std::shared_ptr<const EntityDescription>
ManagedObjectContext::entityNamed(std::string_view name) const
{
    auto entity = m_coordinator ? m_coordinator->managedObjectModel()->entityNamed(name) : nullptr;
    if (!entity)
        throw ns::Exception("NSInvalidArgumentException",
                            "the context's model has no entity \"" + std::string(name) + "\"");
    return entity;
}

std::shared_ptr<ManagedObject>
ManagedObjectContext::insertNewObjectForEntityForName(std::string_view entityName)
{
    // The store is checked before the entity, so a context without a store raises this for any
    // entity name.
    if (!m_coordinator || !m_coordinator->store())
        throw ns::Exception("NSInternalInconsistencyException",
                            "the context has no persistent store to insert \"" +
                                std::string(entityName) + "\" into");
    auto entity = entityNamed(entityName);
    std::shared_ptr<ManagedObject> object = entity->makeObject();
    object->m_entity = entity;
    object->m_values.assign(entity->attributes().size(), ns::Value());
    object->m_context = weak_from_this();
    object->m_inserted = true;
    std::optional<ns::Error> error;
    // The row is written at once with every attribute unset; only a row that got a key is
    // registered for fetches.
    if (auto key = m_coordinator->store()->insert(*entity, object->m_values, &error)) {
        object->m_primaryKey = *key;
        m_registered[{entity->name(), *key}] = object;
    } else {
        // A refused insert leaves the object inserted with primary key 0; save() then reports the
        // error.
        noteFailure(std::move(error));
    }
    // Noted even on failure, so rollback() detaches the object.
    noteChanged(*object);
    return object;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object)
{
    // Null objects, objects of another context and ones already deleted are ignored, so a second
    // delete does nothing.
    if (!object || object->managedObjectContext().get() != this || object->m_deleted)
        return;
    object->m_deleted = true;
    noteChanged(*object);
    // An object whose insert was refused has no row to remove; the mark is enough.
    if (object->m_primaryKey == 0)
        return;
    detail::SQLiteStore* store = m_coordinator ? m_coordinator->store() : nullptr;
    if (!store) {
        noteFailure(storeRemovedError());
        return;
    }
    std::optional<ns::Error> error;
    if (!store->remove(*object->m_entity, object->m_primaryKey, &error))
        noteFailure(std::move(error));
}

void ManagedObjectContext::objectDidChange(ManagedObject& object, size_t attribute)
{
    // A deleted object's new value stays in memory only; rollback() restores saved values anyway.
    if (object.m_deleted)
        return;
    noteChanged(object);
    if (object.m_primaryKey == 0)
        return;
    if (!m_coordinator || !m_coordinator->store()) {
        noteFailure(storeRemovedError());
        return;
    }
    std::optional<ns::Error> error;
    // Only the one changed column is written, taking the value setValueForKey() has just stored.
    if (!m_coordinator->store()->update(*object.m_entity, object.m_primaryKey, attribute,
                                        object.m_values[attribute], &error))
        noteFailure(std::move(error));
}

void ManagedObjectContext::noteChanged(ManagedObject& object)
{
    // The flag keeps each object once in m_changed: three changes to one object add one entry.
    if (object.m_changed)
        return;
    object.m_changed = true;
    m_changed.push_back(object.shared_from_this());
}

void ManagedObjectContext::noteFailure(std::optional<ns::Error> error)
{
    // Only the first refusal is kept; with two refused updates save() reports the first.
    if (!m_failure)
        m_failure = std::move(error);
}

std::optional<std::vector<std::shared_ptr<ManagedObject>>>
ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                          std::optional<ns::Error>* error)
{
    std::vector<std::shared_ptr<ManagedObject>> objects;
    // Without a store the answer is an empty list, not a failure.
    if (!m_coordinator || !m_coordinator->store())
        return objects;
    auto entity = entityNamed(request.entityName());
    auto rows = m_coordinator->store()->select(*entity, request, error);
    if (!rows)
        return std::nullopt;
    objects.reserve(rows->size());
    for (auto& row : *rows) {
        RegistryKey key{entity->name(), row.primaryKey};
        // operator[] makes an empty slot for a new key, so lock() gives null there and a new
        // object is built.
        auto& slot = m_registered[key];
        std::shared_ptr<ManagedObject> object = slot.lock();
        // A live object is reused as it stands, its in-memory values kept rather than replaced by
        // the row's.
        if (!object) {
            object = entity->makeObject();
            object->m_entity = entity;
            object->m_values = std::move(row.values);
            object->m_context = weak_from_this();
            object->m_primaryKey = row.primaryKey;
            slot = object;
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

bool ManagedObjectContext::hasChanges() const
{
    return !m_changed.empty();
}

bool ManagedObjectContext::save(std::optional<ns::Error>* error)
{
    // A refusal fails the save without committing; only rollback() clears it.
    if (m_failure) {
        if (error)
            *error = m_failure;
        return false;
    }
    detail::SQLiteStore* store = m_coordinator ? m_coordinator->store() : nullptr;
    // Changes made before the store was removed went with it.
    if (!store && !m_changed.empty()) {
        if (error)
            *error = storeRemovedError();
        return false;
    }
    // With no store and no changes the steps below clear nothing and the save succeeds.
    if (store) {
        std::optional<ns::Error> commitError;
        if (!store->commit(&commitError)) {
            // Some failures end the transaction inside SQLite: the changes are gone from the
            // store, so no later save may report them written.
            if (!store->inTransaction())
                m_failure = commitError;
            if (error)
                *error = std::move(commitError);
            return false;
        }
    }
    // After the commit every flag is cleared; saved deletions leave the registry and the context,
    // so later deletes and changes to them are ignored.
    for (auto& object : m_changed) {
        object->m_changed = false;
        object->m_inserted = false;
        if (object->m_deleted) {
            m_registered.erase({object->m_entity->name(), object->m_primaryKey});
            object->m_context.reset();
            object->m_primaryKey = 0;
        }
    }
    m_changed.clear();
    // Entries whose objects nobody holds are dropped, so the registry does not grow with every
    // fetch.
    forgetReleasedObjects();
    return true;
}

void ManagedObjectContext::rollback()
{
    detail::SQLiteStore* store = m_coordinator ? m_coordinator->store() : nullptr;
    // The store is rolled back first, so row() below reads the saved values rather than the
    // dropped ones.
    if (store)
        store->rollback();
    // The refusal goes with the changes, so the next save() can succeed.
    m_failure.reset();
    for (auto& object : m_changed) {
        object->m_changed = false;
        object->m_deleted = false;
        std::optional<std::vector<ns::Value>> saved;
        // Without a store nothing is read back, so every changed object, even one saved before,
        // leaves the context.
        if (store && object->m_primaryKey != 0)
            saved = store->row(*object->m_entity, object->m_primaryKey);
        // An object inserted since the last save leaves even if a row is found; others keep their
        // context and registry entry.
        if (saved && !object->m_inserted) {
            object->m_values = std::move(*saved);
            continue;
        }
        // An insertion undone: the object leaves the context.
        if (object->m_primaryKey != 0)
            m_registered.erase({object->m_entity->name(), object->m_primaryKey});
        object->m_inserted = false;
        object->m_context.reset();
        object->m_primaryKey = 0;
    }
    m_changed.clear();
    forgetReleasedObjects();
}

void ManagedObjectContext::forgetReleasedObjects()
{
    // An entry has expired once no one holds its object; a later fetch of that record builds a new
    // one.
    std::erase_if(m_registered, [](const auto& entry) { return entry.second.expired(); });
}

} // namespace cd
