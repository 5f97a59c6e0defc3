#include "devserver/ThriftSizeCheck.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace devserver {

namespace {

// The binary protocol's type codes.
enum Type : uint8_t {
    kStop = 0,
    kBool = 2,
    kByte = 3,
    kDouble = 4,
    kI16 = 6,
    kI32 = 8,
    kI64 = 10,
    kString = 11,
    kStruct = 12,
    kMap = 13,
    kSet = 14,
    kList = 15,
};

// The fewest bytes a value of the type takes: a struct may be its stop byte alone, a string its
// length alone, a container its header alone. 0 for a type that does not exist.
uint64_t smallestEncodedSize(uint8_t type)
{
    switch (type) {
    case kBool:
    case kByte:
    case kStruct: return 1;
    case kI16: return 2;
    case kI32:
    case kString: return 4;
    case kDouble:
    case kI64: return 8;
    case kSet:
    case kList: return 5;
    case kMap: return 6;
    default: return 0;
    }
}

class Walk {
public:
    explicit Walk(std::string_view bytes) : m_whole(bytes), m_length(bytes.size()) {}
    Walk(const std::string& growing, size_t length, const std::function<bool()>& more)
        : m_growing(&growing), m_length(length), m_more(&more)
    {}

    // Whether the fault found depends on how many bytes there are: bytes that ended early, or
    // fewer than a claim needs.
    bool faultDependsOnLength() const { return m_dependsOnLength; }

    // A struct, read as `schema` declares it when given.
    std::optional<std::string> structure(int depth, const ThriftStructSchema* schema)
    {
        if (auto fault = tooDeep(depth))
            return fault;
        while (true) {
            std::optional<uint8_t> type = byte();
            if (!type)
                return ended("field type");
            if (*type == kStop)
                return std::nullopt;
            std::optional<int16_t> id = i16();
            if (!id)
                return ended("field id");
            // The generated reader reads a declared field of its declared type as that type, and
            // skips any other by the codes it carries.
            const ThriftFieldSchema* declared = nullptr;
            if (schema) {
                auto found = schema->fields.find(*id);
                if (found != schema->fields.end() && found->second.type.code == *type)
                    declared = &found->second;
            }
            if (auto fault = value(*type, depth, declared ? &declared->type : nullptr,
                                   declared ? declared->name : std::string()))
                return fault;
        }
    }

private:
    // A value of the wire type `type`; `declared`, when given, is its type in the schema (of
    // the same code), and `name` the field it belongs to.
    std::optional<std::string> value(uint8_t type, int depth, const ThriftTypeSchema* declared,
                                     const std::string& name)
    {
        switch (type) {
        case kBool:
        case kByte: return fixed(1);
        case kI16: return fixed(2);
        case kI32: return fixed(4);
        case kDouble:
        case kI64: return fixed(8);
        case kString: {
            std::optional<int32_t> size = i32();
            if (!size)
                return ended("string size");
            if (*size < 0 || static_cast<uint64_t>(*size) > left())
                return claim("string", *size, "bytes");
            m_position += static_cast<size_t>(*size);
            return std::nullopt;
        }
        case kStruct: return structure(depth + 1, declared ? declared->structure : nullptr);
        case kMap: {
            std::optional<uint8_t> keyType = byte();
            std::optional<uint8_t> valueType = byte();
            std::optional<int32_t> count = i32();
            if (!keyType || !valueType || !count)
                return ended("map header");
            const ThriftTypeSchema* key = declared ? declared->key.get() : nullptr;
            const ThriftTypeSchema* mapped = declared ? declared->element.get() : nullptr;
            if (auto fault = undeclared("map", name, "keys", *keyType, key))
                return fault;
            if (auto fault = undeclared("map", name, "values", *valueType, mapped))
                return fault;
            if (auto fault = claimElements(
                    "map", *count, smallestEncodedSize(*keyType) + smallestEncodedSize(*valueType)))
                return fault;
            for (int32_t i = 0; i < *count; ++i) {
                if (auto fault = element(*keyType, depth, key, name))
                    return fault;
                if (auto fault = element(*valueType, depth, mapped, name))
                    return fault;
            }
            return std::nullopt;
        }
        case kSet:
        case kList: {
            const char* kind = type == kSet ? "set" : "list";
            std::optional<uint8_t> elementType = byte();
            std::optional<int32_t> count = i32();
            if (!elementType || !count)
                return ended(std::string(kind) + " header");
            const ThriftTypeSchema* elements = declared ? declared->element.get() : nullptr;
            if (auto fault = undeclared(kind, name, "elements", *elementType, elements))
                return fault;
            if (auto fault = claimElements(kind, *count, smallestEncodedSize(*elementType)))
                return fault;
            for (int32_t i = 0; i < *count; ++i) {
                if (auto fault = element(*elementType, depth, elements, name))
                    return fault;
            }
            return std::nullopt;
        }
        default: return "unknown type " + std::to_string(type);
        }
    }

    // An element is one level deeper: lists of lists nest as structs do.
    std::optional<std::string> element(uint8_t type, int depth, const ThriftTypeSchema* declared,
                                       const std::string& name)
    {
        if (type == kStop)
            return std::string("unknown type 0");
        if (auto fault = tooDeep(depth + 1))
            return fault;
        return value(type, depth + 1, declared, name);
    }

    // The generated reader takes a container's elements as the declared type, whatever its
    // header names: bytes of another type would be read as that type, their sizes unchecked.
    static std::optional<std::string> undeclared(const char* kind, const std::string& name,
                                                 const char* what, uint8_t named,
                                                 const ThriftTypeSchema* declared)
    {
        if (!declared || declared->code == named)
            return std::nullopt;
        return std::string(kind) + " " + name + " names " + what + " of type " +
               std::to_string(named) + ", the schema's are of type " +
               std::to_string(declared->code);
    }

    // A container's count must fit the bytes left at the smallest size of its elements (so the
    // walk over them ends within the input), and the message's elements in all must stay within
    // kThriftMaximumElements: the reader builds an object for each element, however few bytes it
    // took. An element type that does not exist is left to the walk over the elements.
    std::optional<std::string> claimElements(const char* kind, int32_t count, uint64_t elementSize)
    {
        const uint64_t smallest = std::max<uint64_t>(elementSize, 1);
        if (count < 0 || static_cast<uint64_t>(count) * smallest > left())
            return claim(kind, count,
                         "elements of at least " + std::to_string(smallest) +
                             (smallest == 1 ? " byte" : " bytes"));
        if (count > kThriftMaximumElements - m_elements)
            return std::string(kind) + " claims " + std::to_string(count) + " elements, " +
                   std::to_string(kThriftMaximumElements - m_elements) + " left of the " +
                   std::to_string(kThriftMaximumElements) + " a message may hold";
        m_elements += count;
        return std::nullopt;
    }

    static std::optional<std::string> tooDeep(int depth)
    {
        if (depth > kThriftMaximumDepth)
            return "values nested deeper than " + std::to_string(kThriftMaximumDepth);
        return std::nullopt;
    }

    std::optional<std::string> fixed(size_t size)
    {
        return skip(size) ? std::nullopt : ended("value");
    }

    std::optional<std::string> claim(const char* kind, int32_t count, const std::string& unit)
    {
        m_dependsOnLength = true;
        return std::string(kind) + " claims " + std::to_string(count) + " " + unit + ", " +
               std::to_string(left()) + " left";
    }

    std::optional<std::string> ended(const std::string& what)
    {
        m_dependsOnLength = true;
        return "input ends inside a " + what + " at byte " + std::to_string(m_position);
    }

    std::string_view bytes() const { return m_growing ? std::string_view(*m_growing) : m_whole; }

    // The bytes still to come by the length, whether they have arrived or not.
    size_t left() const { return m_length - m_position; }

    // Whether the `size` bytes from the position are there, once more have come as needed.
    bool arrived(size_t size)
    {
        while (bytes().size() < m_position + size && m_more && (*m_more)()) {
        }
        return bytes().size() >= m_position + size;
    }

    // Passing over bytes needs them only to come later, before the next one read.
    bool skip(size_t size)
    {
        if (size > left())
            return false;
        m_position += size;
        return true;
    }

    std::optional<uint8_t> byte()
    {
        if (left() < 1 || !arrived(1))
            return std::nullopt;
        return static_cast<uint8_t>(bytes()[m_position++]);
    }

    std::optional<int16_t> i16()
    {
        if (left() < 2 || !arrived(2))
            return std::nullopt;
        auto high = static_cast<uint8_t>(bytes()[m_position]);
        auto low = static_cast<uint8_t>(bytes()[m_position + 1]);
        m_position += 2;
        return static_cast<int16_t>((high << 8) | low);
    }

    std::optional<int32_t> i32()
    {
        if (left() < 4 || !arrived(4))
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<uint8_t>(bytes()[m_position++]);
        return static_cast<int32_t>(value);
    }

    std::string_view m_whole;
    const std::string* m_growing = nullptr;
    size_t m_length = 0;
    const std::function<bool()>* m_more = nullptr;
    size_t m_position = 0;
    // The elements claimed so far.
    int64_t m_elements = 0;
    bool m_dependsOnLength = false;
};

// The wire code of a type named as the JSON description names it; 0 for none.
uint8_t codeOfTypeId(const std::string& typeId)
{
    static const std::map<std::string, uint8_t, std::less<>> codes = {
        {"bool", kBool},     {"byte", kByte},     {"i8", kByte},       {"i16", kI16},
        {"i32", kI32},       {"i64", kI64},       {"double", kDouble}, {"string", kString},
        {"binary", kString}, {"struct", kStruct}, {"union", kStruct},  {"exception", kStruct},
        {"map", kMap},       {"set", kSet},       {"list", kList},
    };
    auto found = codes.find(typeId);
    return found == codes.end() ? 0 : found->second;
}

} // namespace

ThriftSchema::ThriftSchema(std::string_view json)
{
    const nlohmann::json description = nlohmann::json::parse(json, nullptr, false);
    if (!description.is_object() || !description.contains("structs") ||
        !description["structs"].is_array())
        throw std::runtime_error("a Thrift schema description has a list of structs");
    // Every struct first, so that fields may name those described after them.
    for (const auto& described : description["structs"])
        m_structs[described.value("name", "")] = std::make_unique<ThriftStructSchema>();
    // A type: `typeId` names it, `type` (absent for a simple type) describes the rest.
    std::function<ThriftTypeSchema(const std::string&, const nlohmann::json&)> typeOf =
        [&](const std::string& typeId, const nlohmann::json& type) {
            ThriftTypeSchema made;
            made.code = codeOfTypeId(typeId);
            if (made.code == 0)
                throw std::runtime_error("a Thrift schema names the type \"" + typeId + "\"");
            auto part = [&](const char* idKey, const char* typeKey) {
                if (!type.is_object() || !type.contains(idKey))
                    throw std::runtime_error("a Thrift container type without its " +
                                             std::string(idKey));
                return std::make_shared<const ThriftTypeSchema>(
                    typeOf(type[idKey].get<std::string>(),
                           type.contains(typeKey) ? type[typeKey] : nlohmann::json()));
            };
            if (made.code == kStruct) {
                std::string name = type.is_object() ? type.value("class", "") : "";
                // A struct of an included file is named with its file's name first.
                name = name.substr(name.rfind('.') + 1);
                const ThriftStructSchema* structure = structNamed(name);
                if (!structure)
                    throw std::runtime_error("a Thrift schema names the struct \"" + name +
                                             "\" without describing it");
                made.structure = structure;
            } else if (made.code == kMap) {
                made.key = part("keyTypeId", "keyType");
                made.element = part("valueTypeId", "valueType");
            } else if (made.code == kList || made.code == kSet) {
                made.element = part("elemTypeId", "elemType");
            }
            return made;
        };
    for (const auto& described : description["structs"]) {
        ThriftStructSchema& structure = *m_structs[described.value("name", "")];
        for (const auto& field : described.value("fields", nlohmann::json::array())) {
            ThriftFieldSchema& declared = structure.fields[field.at("key").get<int16_t>()];
            declared.name = field.value("name", "");
            declared.type = typeOf(field.at("typeId").get<std::string>(),
                                   field.contains("type") ? field["type"] : nlohmann::json());
        }
    }
}

ThriftSchema::~ThriftSchema() = default;

const ThriftStructSchema* ThriftSchema::structNamed(std::string_view name) const
{
    auto found = m_structs.find(name);
    return found == m_structs.end() ? nullptr : found->second.get();
}

std::optional<std::string> thriftSizeFault(std::string_view bytes, const ThriftStructSchema* schema)
{
    return Walk(bytes).structure(0, schema);
}

std::optional<std::string> thriftSizeFault(const std::string& bytes, size_t length,
                                           const std::function<bool()>& more,
                                           const ThriftStructSchema* schema,
                                           bool* faultDependsOnLength)
{
    Walk walk(bytes, length, more);
    std::optional<std::string> fault = walk.structure(0, schema);
    if (faultDependsOnLength)
        *faultDependsOnLength = fault && walk.faultDependsOnLength();
    return fault;
}

} // namespace devserver
