/*
 * Parses an encoding text once into type records, element 0 the return type and the rest the
 * arguments, and joins their texts for equality and description. Only make can build one, because
 * the constructor needs the private Key.
 */
#include "runtime/MethodSignature.h"

#include "foundation/Exception.h"

namespace rt {

MethodSignatureRef MethodSignature::make(std::string_view types)
{
    auto parsed = readTypes(types);
    // Rejecting an empty list keeps at least one element, which numberOfArguments, returnType and
    // methodReturnLength rely on.
    if (parsed.empty())
        throw ns::Exception(
            "NSInvalidArgumentException",
            "+[NSMethodSignature signatureWithObjCTypes:]: type signature is empty");
    return std::make_shared<const MethodSignature>(Key{}, std::move(parsed));
}

MethodSignature::MethodSignature(Key, std::vector<TypeInfo> types) : m_types(std::move(types))
{
    for (const auto& type : m_types)
        m_text += type.text;
}

const TypeInfo& MethodSignature::argument(size_t index) const
{
    if (index >= numberOfArguments())
        throw ns::Exception("NSInvalidArgumentException",
                            "-[NSMethodSignature getArgumentTypeAtIndex:]: index (" +
                                std::to_string(index) + ") out of bounds [0, " +
                                std::to_string(numberOfArguments()) + "]");
    // Element 0 is the return type, so argument 0 is element 1.
    return m_types[index + 1];
}

size_t MethodSignature::frameLength() const
{
    size_t length = 0;
    for (size_t index = 1; index < m_types.size(); ++index) {
        const auto& type = m_types[index];
        size_t alignment = type.alignment ? type.alignment : 1;
        // Rounds the length up to the alignment, then adds the size: a char then an int give 1,
        // then (1+3)/4*4+4 = 8.
        length = (length + alignment - 1) / alignment * alignment + type.size;
    }
    return length;
}

std::string MethodSignature::description() const
{
    return ns::Object::description() + " " + m_text;
}

bool MethodSignature::isEqual(const ns::Object& other) const
{
    auto* signature = dynamic_cast<const MethodSignature*>(&other);
    // Compares only the joined type texts, so two signatures whose texts parse to the same types
    // are equal.
    return signature && signature->m_text == m_text;
}

} // namespace rt
