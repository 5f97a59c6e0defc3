/*
 * Checks the entity list once when built, finds entities by name with a linear scan, and writes
 * the schema text a store compares against the model it was made for. Both entity order and
 * attribute order shape that text, so reordering either gives another text.
 */
#include "coredata/ManagedObjectModel.h"

#include "coredata/EntityDescription.h"
#include "foundation/Exception.h"

namespace cd {

namespace {

// These words go into the schema text, so changing one makes existing store files read as made for
// another model.
const char* typeName(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer32: return "Integer32";
    case AttributeType::Double: return "Double";
    case AttributeType::String: return "String";
    case AttributeType::Boolean: return "Boolean";
    }
    return "?";
}

} // namespace

ManagedObjectModel::ManagedObjectModel(
    std::vector<std::shared_ptr<const EntityDescription>> entities)
    : m_entities(std::move(entities))
{
    // Each entity is compared with those before it; a null entry is refused before its name is
    // read.
    for (size_t i = 0; i < m_entities.size(); ++i) {
        if (!m_entities[i])
            throw ns::Exception("NSInvalidArgumentException", "a model entity is missing");
        for (size_t j = 0; j < i; ++j) {
            if (m_entities[j]->name() == m_entities[i]->name())
                throw ns::Exception("NSInvalidArgumentException", "the model names the entity \"" +
                                                                      m_entities[i]->name() +
                                                                      "\" twice");
        }
    }
}

std::shared_ptr<const EntityDescription>
ManagedObjectModel::entityNamed(std::string_view name) const
{
    // The first match is the only one, as the constructor refuses repeated names.
    for (const auto& entity : m_entities) {
        if (entity->name() == name)
            return entity;
    }
    return nullptr;
}

std::string ManagedObjectModel::schemaDescription() const
{
    std::string text;
    for (const auto& entity : m_entities) {
        text += entity->name() + "(";
        bool first = true;
        for (const auto& attribute : entity->attributes()) {
            // An entity Person with name:String and age:Integer32 gives
            // "Person(name:String,age:Integer32);"; the indexed flag is left out, so adding an
            // index keeps the text.
            text += (first ? "" : ",") + attribute.name + ":" + typeName(attribute.type);
            first = false;
        }
        text += ");";
    }
    return text;
}

} // namespace cd
