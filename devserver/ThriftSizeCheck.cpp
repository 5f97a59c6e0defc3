#include "devserver/ThriftSizeCheck.h"

#include <cstdint>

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

// Deeper nesting (of structs and containers alike) than any message of the log schema; also
// keeps the walk's own stack small.
constexpr int kMaximumDepth = 64;

class Walk {
public:
    explicit Walk(std::string_view bytes) : m_bytes(bytes) {}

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
            if (*count < 0 || static_cast<uint64_t>(*count) > left())
                return claim("map", *count, "elements");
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
            if (*count < 0 || static_cast<uint64_t>(*count) > left())
                return claim(kind, *count, "elements");
            for (int32_t i = 0; i < *count; ++i) {
                if (auto fault = element(*elementType, depth))
                    return fault;
            }
            return std::nullopt;
        }
        default: return "unknown type " + std::to_string(type);
        }
    }

    // Every element type takes at least one byte, so a walk over a count that fits the bytes
    // left ends within them. An element is one level deeper: lists of lists nest as structs do.
    std::optional<std::string> element(uint8_t type, int depth)
    {
        if (type == kStop)
            return std::string("unknown type 0");
        if (auto fault = tooDeep(depth + 1))
            return fault;
        return value(type, depth + 1);
    }

    static std::optional<std::string> tooDeep(int depth)
    {
        if (depth > kMaximumDepth)
            return "values nested deeper than " + std::to_string(kMaximumDepth);
        return std::nullopt;
    }

    std::optional<std::string> fixed(size_t size)
    {
        return skip(size) ? std::nullopt : ended("value");
    }

    std::optional<std::string> claim(const char* kind, int32_t count, const char* unit) const
    {
        return std::string(kind) + " claims " + std::to_string(count) + " " + unit + ", " +
               std::to_string(left()) + " left";
    }

    std::optional<std::string> ended(const std::string& what) const
    {
        return "input ends inside a " + what + " at byte " + std::to_string(m_position);
    }

    size_t left() const { return m_bytes.size() - m_position; }

    bool skip(size_t size)
    {
        if (size > left())
            return false;
        m_position += size;
        return true;
    }

    std::optional<uint8_t> byte()
    {
        if (left() < 1)
            return std::nullopt;
        return static_cast<uint8_t>(m_bytes[m_position++]);
    }

    std::optional<int32_t> i32()
    {
        if (left() < 4)
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<uint8_t>(m_bytes[m_position++]);
        return static_cast<int32_t>(value);
    }

    std::string_view m_bytes;
    size_t m_position = 0;
};

} // namespace

std::optional<std::string> thriftSizeFault(std::string_view bytes)
{
    return Walk(bytes).structure(0);
}

} // namespace devserver
