/*
 * Reads and writes an object's attribute values by name, converting each value to its attribute's
 * type before storing it and reporting every stored change to the owning context. A key resolves
 * to a position through the entity, and m_values is indexed by those same positions, so the
 * context must size m_values to the attribute count before any read or write. Objects without an
 * entity accept no key.
 */
#include "coredata/ManagedObject.h"

#include "coredata/EntityDescription.h"
#include "coredata/ManagedObjectContext.h"
#include "foundation/Exception.h"

namespace cd {

namespace {

// Words used in the message of a refused value.
const char* typeName(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer32: return "a 32-bit integer";
    case AttributeType::Double: return "a double";
    case AttributeType::String: return "a text";
    case AttributeType::Boolean: return "a Boolean";
    }
    return "?";
}

// The value as the attribute stores it, or none when the kind does not fit.
std::optional<ns::Value> converted(const ns::Value& value, AttributeType type)
{
    // A nil value fits every type and unsets the attribute.
    if (value.isNil())
        return ns::Value();
    // Booleans count as numbers here, so a Boolean can go into an Integer32 or Double attribute
    // and a number into a Boolean one through boolValue().
    bool numeric = value.isNumber() || value.isBool();
    switch (type) {
    case AttributeType::Integer32:
        if (numeric)
            return ns::Value(static_cast<int32_t>(value.integerValue()));
        break;
    case AttributeType::Double:
        if (numeric)
            return ns::Value(value.doubleValue());
        break;
    case AttributeType::Boolean:
        if (numeric)
            return ns::Value(value.boolValue());
        break;
    case AttributeType::String:
        // Only texts reach a String attribute; a number given for it is refused, not formatted.
        if (value.isString())
            return value;
        break;
    }
    return std::nullopt;
}

} // namespace

ManagedObject::~ManagedObject() = default;

size_t ManagedObject::indexOf(std::string_view key) const
{
    // An object without an entity, made but not inserted, treats every key as unknown.
    auto index = m_entity ? m_entity->indexOfAttribute(key) : std::nullopt;
    if (!index)
        throw ns::Exception("NSUnknownKeyException",
                            "the entity " + (m_entity ? m_entity->name() : std::string("(none)")) +
                                " has no attribute \"" + std::string(key) + "\"");
    return *index;
}

ns::Value ManagedObject::valueForKey(std::string_view key) const
{
    // at() checks the position against m_values, which the context sized to the attribute count.
    return m_values.at(indexOf(key));
}

void ManagedObject::setValueForKey(const ns::Value& value, std::string_view key)
{
    size_t index = indexOf(key);
    // m_entity is non-null here, since indexOf() throws without it.
    const auto& attribute = m_entity->attributes()[index];
    auto stored = converted(value, attribute.type);
    if (!stored)
        throw ns::Exception("NSInvalidArgumentException",
                            "unacceptable value for the attribute \"" + attribute.name + "\" of " +
                                m_entity->name() + ": " + value.description() + " is not " +
                                typeName(attribute.type));
    // The value is stored before the context hears of it, because objectDidChange() reads the new
    // value back from m_values[index].
    m_values[index] = std::move(*stored);
    // Without a live context, never inserted or already left, the change stays in memory only.
    if (auto context = m_context.lock())
        context->objectDidChange(*this, index);
}

std::string ManagedObject::description() const
{
    // Gives for example "<NSManagedObject Person { name = …; age = … }>", each value by its own
    // description().
    std::string text = "<" + className() + " " + (m_entity ? m_entity->name() : "") + " {";
    if (m_entity) {
        for (size_t i = 0; i < m_values.size(); ++i)
            text += (i ? "; " : " ") + m_entity->attributes()[i].name + " = " +
                    m_values[i].description();
    }
    return text + " }>";
}

} // namespace cd
