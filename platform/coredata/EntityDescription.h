#pragma once

// cd::EntityDescription describes one kind of stored record: its name, its typed attributes and
// the class its objects are made of (a subclass of cd::ManagedObject that adds typed accessors,
// or ManagedObject itself). Models are defined in code and are immutable once made.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cd {

class ManagedObject;
class ManagedObjectContext;

/// The kinds of value an attribute stores.
enum class AttributeType {
    Integer32,
    Double,
    String,
    Boolean,
};

struct AttributeDescription {
    std::string name;
    AttributeType type;
    /// Whether the store keeps an index of the attribute, for fetches that filter or sort by
    /// it. Not part of the schema: a store file made before an index was asked for is opened
    /// as it is and gets the index then.
    bool indexed = false;
};

class EntityDescription {
public:
    /// Makes an empty object of the entity's class.
    using ObjectFactory = std::function<std::shared_ptr<ManagedObject>()>;

    /// An entity; without a factory its objects are plain ManagedObjects. Names must be
    /// non-empty, unique within the entity and not begin with "_" (the store's own columns do):
    /// anything else raises ns::Exception "NSInvalidArgumentException".
    EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                      ObjectFactory factory = {});

    const std::string& name() const { return m_name; }
    const std::vector<AttributeDescription>& attributes() const { return m_attributes; }
    /// The position of the attribute in attributes(), or none.
    std::optional<size_t> indexOfAttribute(std::string_view name) const;
    /// A new, empty object of the entity's class (not yet in any context).
    std::shared_ptr<ManagedObject> makeObject() const;

    /// Inserts a new object of the entity named `entityName` into `context`
    /// (ManagedObjectContext::insertNewObjectForEntityForName).
    static std::shared_ptr<ManagedObject>
    insertNewObjectForEntityForName(std::string_view entityName,
                                    const std::shared_ptr<ManagedObjectContext>& context);

private:
    std::string m_name;
    std::vector<AttributeDescription> m_attributes;
    ObjectFactory m_factory;
};

} // namespace cd
