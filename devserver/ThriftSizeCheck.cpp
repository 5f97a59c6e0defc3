#include "devserver/ThriftSizeCheck.h"

#include <algorithm>
#include <cstdint>
#include <functional>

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

    std::optional<std::string> structure(int depth)
    {
        if (auto fault = tooDeep(depth))
            return fault;
        while (true) {
            std::optional<uint8_t> type = byte();
            if (!type)
                return ended("field type");
            if (*type == kStop)
                return std::nullopt;
            if (!skip(2))
                return ended("field id");
            if (auto fault = value(*type, depth))
                return fault;
        }
    }

private:
    std::optional<std::string> value(uint8_t type, int depth)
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
        case kStruct: return structure(depth + 1);
        case kMap: {
            std::optional<uint8_t> keyType = byte();
            std::optional<uint8_t> valueType = byte();
            std::optional<int32_t> count = i32();
            if (!keyType || !valueType || !count)
                return ended("map header");
            if (auto fault = claimElements(
                    "map", *count, smallestEncodedSize(*keyType) + smallestEncodedSize(*valueType)))
                return fault;
            for (int32_t i = 0; i < *count; ++i) {
                if (auto fault = element(*keyType, depth))
                    return fault;
                if (auto fault = element(*valueType, depth))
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
            if (auto fault = claimElements(kind, *count, smallestEncodedSize(*elementType)))
                return fault;
            for (int32_t i = 0; i < *count; ++i) {
                if (auto fault = element(*elementType, depth))
                    return fault;
            }
            return std::nullopt;
        }
        default: return "unknown type " + std::to_string(type);
        }
    }

    // An element is one level deeper: lists of lists nest as structs do.
    std::optional<std::string> element(uint8_t type, int depth)
    {
        if (type == kStop)
            return std::string("unknown type 0");
        if (auto fault = tooDeep(depth + 1))
            return fault;
        return value(type, depth + 1);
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

} // namespace

std::optional<std::string> thriftSizeFault(std::string_view bytes)
{
    return Walk(bytes).structure(0);
}

std::optional<std::string> thriftSizeFault(const std::string& bytes, size_t length,
                                           const std::function<bool()>& more,
                                           bool* faultDependsOnLength)
{
    Walk walk(bytes, length, more);
    std::optional<std::string> fault = walk.structure(0);
    if (faultDependsOnLength)
        *faultDependsOnLength = fault && walk.faultDependsOnLength();
    return fault;
}

} // namespace devserver
