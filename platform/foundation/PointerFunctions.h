#pragma once

// How a map table holds and compares one side of its entries (keys or values): the memory
// option (strong, weak, opaque pointers, allocated blocks), the personality (object equality,
// pointer identity, bytes of a structure) and optional functions that replace the
// personality's hashing, equality, size and description. The option values are the platform's,
// so a caller's numeric options (258, 514, 66563, ...) mean what they mean there.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ns {

class PointerFunctions {
public:
    using Options = uint32_t;

    // Memory (the low byte).
    /// Values held strongly.
    static constexpr Options kStrongMemory = 0;
    /// Raw pointers, neither retained nor freed.
    static constexpr Options kOpaqueMemory = 2;
    /// Blocks from malloc, freed when their entry goes (with kCopyIn: a copy the table makes).
    static constexpr Options kMallocMemory = 3;
    /// Objects held weakly: once their last owner lets go they read back as none.
    static constexpr Options kWeakMemory = 5;
    // Personality (the second byte).
    /// Hash and equality of the values themselves (isEqual), description of the value.
    static constexpr Options kObjectPersonality = 0;
    /// Pointer identity; described as an address.
    static constexpr Options kOpaquePersonality = 1u << 8;
    /// Object identity; described by the object's description.
    static constexpr Options kObjectPointerPersonality = 2u << 8;
    /// The bytes of a structure, as many as the size function says.
    static constexpr Options kStructPersonality = 4u << 8;
    /// The table stores a copy of what it is given.
    static constexpr Options kCopyIn = 1u << 16;

    using SizeFunction = size_t (*)(const void* item);
    using HashFunction = size_t (*)(const void* item, SizeFunction size);
    using IsEqualFunction = bool (*)(const void* item1, const void* item2, SizeFunction size);
    using DescriptionFunction = std::string (*)(const void* item);

    /// Functions for `options`; an unknown memory or personality option raises
    /// NSInvalidArgumentException.
    explicit PointerFunctions(Options options = kStrongMemory | kObjectPersonality);

    Options options() const { return m_options; }
    Options memory() const { return m_options & 0xFFu; }
    Options personality() const { return m_options & 0xFF00u; }
    bool copiesIn() const { return (m_options & kCopyIn) != 0; }

    // The functions apply to the raw pointers a table holds; unset ones follow the
    // personality.
    SizeFunction sizeFunction() const { return m_size; }
    void setSizeFunction(SizeFunction function) { m_size = function; }
    HashFunction hashFunction() const { return m_hash; }
    void setHashFunction(HashFunction function) { m_hash = function; }
    IsEqualFunction isEqualFunction() const { return m_isEqual; }
    void setIsEqualFunction(IsEqualFunction function) { m_isEqual = function; }
    DescriptionFunction descriptionFunction() const { return m_description; }
    void setDescriptionFunction(DescriptionFunction function) { m_description = function; }

private:
    Options m_options;
    SizeFunction m_size = nullptr;
    HashFunction m_hash = nullptr;
    IsEqualFunction m_isEqual = nullptr;
    DescriptionFunction m_description = nullptr;
};

} // namespace ns
