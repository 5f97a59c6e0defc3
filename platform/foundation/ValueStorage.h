#pragma once

// The storage behind ns::Array and ns::Dictionary, shared by Value.cpp and ContainerArena.cpp;
// not part of the platform's interface. A container's storage and its element buffer come from
// the heap, or from an Arena when a whole tree is built in one go (see ContainerArena.h).

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "foundation/Value.h"

namespace ns::detail {

// Bump-allocated memory for the containers of one value tree. Each container storage made here
// holds one reference (taken when its block is allocated, given back when the block is
// deallocated), the builder holds one more, and the memory goes back to the heap with the last.
// Allocating is for the builder's thread only; references may be given back on any thread.
class Arena {
public:
    static Arena* create();

    /// Takes a reference for a block about to be made; the builder's thread only. References are
    /// taken from the shared count in batches, which spares an atomic operation per container.
    void retainForBlock()
    {
        if (m_spareReferences == 0) {
            m_references.fetch_add(kReferenceBatch, std::memory_order_relaxed);
            m_spareReferences = kReferenceBatch;
        }
        --m_spareReferences;
    }
    /// Gives back a block's reference; any thread.
    void release() { release(1); }
    /// Gives back the builder's reference and the ones it has not handed out yet.
    void releaseBuilder() { release(1 + m_spareReferences); }
    void* allocate(size_t bytes, size_t alignment)
    {
        auto address = reinterpret_cast<uintptr_t>(m_cursor);
        size_t padding = (alignment - (address & (alignment - 1))) & (alignment - 1);
        if (m_cursor && static_cast<size_t>(m_limit - m_cursor) >= padding + bytes) {
            std::byte* start = m_cursor + padding;
            m_cursor = start + bytes;
            ASAN_UNPOISON_MEMORY_REGION(start, bytes);
            return start;
        }
        return allocateInNewChunk(bytes, alignment);
    }
    template <typename T> T* allocateArray(size_t count)
    {
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }

private:
    struct Chunk {
        Chunk* previous;
        size_t bytes;
    };

    static constexpr size_t kReferenceBatch = 64;

    Arena() = default;
    void release(size_t count)
    {
        if (m_references.fetch_sub(count, std::memory_order_acq_rel) == count)
            destroy();
    }
    void destroy();
    void* allocateInNewChunk(size_t bytes, size_t alignment);
    std::byte* addChunk(size_t bytes);

    std::atomic<size_t> m_references{1};
    size_t m_spareReferences = 0;
    Chunk* m_chunks = nullptr;
    std::byte* m_cursor = nullptr;
    std::byte* m_limit = nullptr;
    size_t m_nextChunkBytes;
};

// The allocator that puts a shared_ptr's control block and storage into an arena. The block's
// arena reference is given back in deallocate, the last step of the control block's tear-down,
// so nothing touches arena memory after the arena may have gone.
template <typename T> struct ArenaAllocator {
    using value_type = T;

    explicit ArenaAllocator(Arena* arena) : arena(arena) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}

    T* allocate(size_t count)
    {
        T* block = arena->allocateArray<T>(count);
        arena->retainForBlock();
        return block;
    }
    void deallocate(T* block, size_t count)
    {
        ASAN_POISON_MEMORY_REGION(block, count * sizeof(T));
        arena->release();
    }
    template <typename U> bool operator==(const ArenaAllocator<U>& other) const
    {
        return arena == other.arena;
    }

    Arena* arena;
};

// A growable run of elements, like std::vector, whose buffer is either its own (on the heap) or
// borrowed from an arena at an exact size. A borrowed buffer is never freed here; growing past
// it moves the elements to a buffer of its own.
template <typename T> class Slots {
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    Slots() = default;
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    ~Slots()
    {
        clear();
        freeBuffer();
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T& back() { return m_data[m_size - 1]; }

    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            moveTo(allocateOwn(capacity), capacity);
    }
    static constexpr size_t kMaxSize = (size_t{1} << 31) - 1;

    template <typename... Args> T& emplace_back(Args&&... args)
    {
        if (m_size < m_capacity)
            return *std::construct_at(m_data + m_size++, std::forward<Args>(args)...);
        // The new element is made before the old ones move, so an argument that refers to one of
        // them is still valid.
        checkSize(size_t{m_size} + 1);
        size_t capacity = std::min(std::max<size_t>(4, size_t{m_capacity} * 2), kMaxSize);
        T* fresh = allocateOwn(capacity);
        try {
            std::construct_at(fresh + m_size, std::forward<Args>(args)...);
        } catch (...) {
            std::allocator<T>().deallocate(fresh, capacity);
            throw;
        }
        moveTo(fresh, capacity);
        return m_data[m_size++];
    }

    void insert(size_t index, T value)
    {
        emplace_back(std::move(value));
        std::rotate(begin() + index, end() - 1, end());
    }

    void erase(size_t index)
    {
        std::move(begin() + index + 1, end(), begin() + index);
        truncate(m_size - 1);
    }

    /// Destroys the elements from `count` on.
    void truncate(size_t count)
    {
        std::destroy(begin() + count, end());
        m_size = static_cast<uint32_t>(count);
    }

    void clear() { truncate(0); }

    /// Replaces the elements with copies of `count` elements at `first` (not this run's own).
    void assign(const T* first, size_t count)
    {
        clear();
        reserve(count);
        for (size_t i = 0; i < count; ++i)
            emplace_back(first[i]);
    }
    /// Replaces the elements with `count` copies of `value`.
    void assign(size_t count, const T& value)
    {
        clear();
        reserve(count);
        for (size_t i = 0; i < count; ++i)
            emplace_back(value);
    }

    /// Takes `buffer`, which stays the arena's, with room for `capacity` elements of which the
    /// first `count` are made; the run must be empty.
    void adopt(T* buffer, size_t count, size_t capacity)
    {
        checkSize(capacity);
        freeBuffer();
        m_data = buffer;
        m_size = static_cast<uint32_t>(count);
        m_capacity = static_cast<uint32_t>(capacity);
        m_ownsBuffer = false;
    }

    bool operator==(const Slots& other) const
    {
        return m_size == other.m_size && std::equal(begin(), end(), other.begin());
    }

private:
    static void checkSize(size_t count)
    {
        if (count > kMaxSize)
            throw std::length_error("a collection cannot hold more than 2^31 - 1 elements");
    }
    static T* allocateOwn(size_t capacity)
    {
        checkSize(capacity);
        return std::allocator<T>().allocate(capacity);
    }

    void moveTo(T* fresh, size_t capacity)
    {
        std::uninitialized_move(begin(), end(), fresh);
        std::destroy(begin(), end());
        freeBuffer();
        m_data = fresh;
        m_capacity = static_cast<uint32_t>(capacity);
        m_ownsBuffer = true;
    }

    void freeBuffer()
    {
        if (m_ownsBuffer && m_data)
            std::allocator<T>().deallocate(m_data, m_capacity);
        else if (m_data)
            ASAN_POISON_MEMORY_REGION(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_capacity = 0;
        m_ownsBuffer = true;
    }

    T* m_data = nullptr;
    uint32_t m_size = 0;
    // Sizes are kept in 32 bits (a container holds a few words less this way, and a document's
    // tree touches less memory); no run of values comes near 2^31 elements.
    uint32_t m_capacity : 31 = 0;
    uint32_t m_ownsBuffer : 1 = 1;
};

// Every container counts its changes, so that a walk can tell that its block changed it.
struct ArrayStorage {
    Slots<Value> items;
    uint64_t mutations = 0;
    bool immutable = false;
    // The arena this storage was made in, or nullptr; only its own arena may lend it a buffer.
    const Arena* arena = nullptr;
};

// Entries in insertion order. Small dictionaries (most JSON objects) are searched linearly; once
// a dictionary outgrows kIndexThreshold entries it gets an open-addressing index: one slot array
// (one allocation, no per-key nodes) whose slots hold the top half of the key's hash and the
// entry's position + 1 (0 marks an empty slot), so probing compares texts only on a hash match.
// The array is kept at most half full, so a probe always ends at an empty slot.
struct DictionaryStorage {
    static constexpr size_t kIndexThreshold = 12;
    static constexpr size_t npos = static_cast<size_t>(-1);
    Slots<Dictionary::Entry> entries;
    Slots<uint64_t> slots;
    uint64_t mutations = 0;
    bool immutable = false;
    const Arena* arena = nullptr;

    // Keys are short texts: eight bytes at a time, each step mixed by a multiply and a shift, and
    // the whole mixed once more, so that both the slot (low bits) and the tag (high bits) depend
    // on every byte.
    static uint64_t hashOf(std::string_view key)
    {
        const char* bytes = key.data();
        size_t length = key.size();
        uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
        while (length >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
            hash ^= hash >> 31;
            bytes += 8;
            length -= 8;
        }
        uint64_t tail = 0;
        for (size_t i = 0; i < length; ++i)
            tail |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        hash = (hash ^ tail) * 0x94D049BB133111EBULL;
        hash ^= hash >> 29;
        hash *= 0xBF58476D1CE4E5B9ULL;
        return hash ^ (hash >> 32);
    }

    size_t position(std::string_view key) const
    {
        if (slots.empty()) {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].first == key)
                    return i;
            }
            return npos;
        }
        return indexedPosition(key, hashOf(key));
    }
    size_t indexedPosition(std::string_view key, uint64_t hash) const
    {
        uint64_t tag = hash >> 32;
        size_t mask = slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            uint64_t slot = slots[i];
            if (slot == 0)
                return npos;
            if ((slot >> 32) == tag) {
                size_t candidate = (slot & 0xFFFFFFFFu) - 1;
                if (entries[candidate].first == key)
                    return candidate;
            }
        }
    }
    void insertSlot(size_t entryPosition, uint64_t hash)
    {
        size_t mask = slots.size() - 1;
        size_t i = hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = ((hash >> 32) << 32) | (entryPosition + 1);
    }
    // Called after an entry was appended.
    void didAppend()
    {
        if (slots.empty() ? entries.size() > kIndexThreshold : entries.size() * 2 > slots.size())
            rebuildIndex();
        else if (!slots.empty())
            insertSlot(entries.size() - 1, hashOf(entries.back().first));
    }
    void rebuildIndex()
    {
        slots.clear();
        if (entries.size() <= kIndexThreshold)
            return;
        slots.assign(std::bit_ceil(entries.size() * 4), 0);
        for (size_t i = 0; i < entries.size(); ++i)
            insertSlot(i, hashOf(entries[i].first));
    }
};

} // namespace ns::detail
