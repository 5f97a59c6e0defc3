/*
 * Validates one entity's name and attribute names, finds attributes by position with a linear
 * search, and makes empty objects of the entity's class. Every check runs in the constructor, so
 * an entity that exists never holds an empty, "_"-prefixed or repeated name. The static insert
 * helper only checks its context and forwards to it.
 */
#include "coredata/EntityDescription.h"

#include <set>

#include "coredata/ManagedObject.h"
#include "coredata/ManagedObjectContext.h"
#include "foundation/Exception.h"

namespace cd {

namespace {

void checkName(std::string_view name, std::string_view what)
{
    // An empty name and any name starting with "_" are refused alike, so "" and "_x" both throw.
    if (name.empty() || name.front() == '_')
        throw ns::Exception("NSInvalidArgumentException", std::string(what) + " name \"" +
                                                              std::string(name) +
                                                              "\" is empty or begins with \"_\"");
}

} // namespace

EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                                     ObjectFactory factory)
    : m_name(std::move(name)), m_attributes(std::move(attributes)), m_factory(std::move(factory))
{
    checkName(m_name, "entity");
    // The set holds views into m_attributes' own strings, which stay valid because the vector is
    // not changed during the loop.
    std::set<std::string_view> seen;
    for (const auto& attribute : m_attributes) {
        checkName(attribute.name, "attribute");
        // insert() reports false for a name already seen, so attributes "a", "b", "a" throw at the
        // third.
        if (!seen.insert(attribute.name).second)
            throw ns::Exception("NSInvalidArgumentException", "entity \"" + m_name +
                                                                  "\" names the attribute \"" +
                                                                  attribute.name + "\" twice");
    }
}

std::optional<size_t> EntityDescription::indexOfAttribute(std::string_view name) const
{
    // The first match is the only one, since the constructor refuses duplicates; the position also
    // indexes a ManagedObject's values.
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        if (m_attributes[i].name == name)
            return i;
    }
    return std::nullopt;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const
{
    if (m_factory)
        return m_factory();
    // The object has no entity or values yet; the context fills them in.
    return std::make_shared<ManagedObject>();
}

std::shared_ptr<ManagedObject> EntityDescription::insertNewObjectForEntityForName(
    std::string_view entityName, const std::shared_ptr<ManagedObjectContext>& context)
{
    // A null context raises instead of being dereferenced.
    if (!context)
        throw ns::Exception("NSInvalidArgumentException",
                            "insertNewObjectForEntityForName: no context for the entity \"" +
                                std::string(entityName) + "\"");
    return context->insertNewObjectForEntityForName(entityName);
}

} // namespace cd
