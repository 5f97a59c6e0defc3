#pragma once

// cd::ManagedObject is one stored record: the values of its entity's attributes, read and set by
// name. An object belongs to the context that inserted or fetched it; each change is handed to
// that context at once, so fetches see it before the context saves. Entity classes derive from
// it and add typed accessors over valueForKey() and setValueForKey(). A context has at most one
// object per stored record. Used on the context's thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace cd {

class EntityDescription;
class ManagedObjectContext;

class ManagedObject : public ns::Object, public std::enable_shared_from_this<ManagedObject> {
public:
    /// An object of no entity yet: contexts make objects through their entity's factory.
    ManagedObject() = default;
    ~ManagedObject() override;

    const std::shared_ptr<const EntityDescription>& entity() const { return m_entity; }
    /// The context the object lives in; none before insertion, after its deletion was saved, and
    /// after a rollback undid its insertion.
    std::shared_ptr<ManagedObjectContext> managedObjectContext() const { return m_context.lock(); }
    /// Inserted and not yet saved.
    bool isInserted() const { return m_inserted; }
    /// Deleted and not yet saved.
    bool isDeleted() const { return m_deleted; }

    /// The attribute's value: an integer, a double, a text, a Boolean, or absent when unset.
    /// An unknown key raises ns::Exception "NSUnknownKeyException".
    ns::Value valueForKey(std::string_view key) const;
    /// Sets the attribute's value; absent or null unsets it. A value of the wrong kind raises
    /// ns::Exception "NSInvalidArgumentException" (numbers and Booleans convert into each
    /// other's attributes; texts only into text attributes).
    void setValueForKey(const ns::Value& value, std::string_view key);

    std::string className() const override { return "NSManagedObject"; }
    std::string description() const override;

private:
    friend class ManagedObjectContext;

    size_t indexOf(std::string_view key) const;

    std::shared_ptr<const EntityDescription> m_entity;
    std::weak_ptr<ManagedObjectContext> m_context;
    std::vector<ns::Value> m_values;
    // The stored record's key; 0 while the object has no record.
    int64_t m_primaryKey = 0;
    bool m_inserted = false;
    bool m_deleted = false;
    // Changed since the last save, so a rollback must refresh it.
    bool m_changed = false;
};

} // namespace cd
