#pragma once

// cd::ManagedObjectModel is the set of entities a store holds. The store records the model's
// schema text and refuses a file made for another model.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cd {

class EntityDescription;

class ManagedObjectModel {
public:
    /// A model of these entities; two entities of one name raise ns::Exception
    /// "NSInvalidArgumentException".
    explicit ManagedObjectModel(std::vector<std::shared_ptr<const EntityDescription>> entities);

    const std::vector<std::shared_ptr<const EntityDescription>>& entities() const
    {
        return m_entities;
    }
    /// The entity of that name, or nullptr.
    std::shared_ptr<const EntityDescription> entityNamed(std::string_view name) const;
    /// Every entity with its attributes and their types, in order: equal texts mean that one
    /// model's store can be read by the other.
    std::string schemaDescription() const;

private:
    std::vector<std::shared_ptr<const EntityDescription>> m_entities;
};

} // namespace cd
