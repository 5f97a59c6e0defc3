#include "foundation/ContainerArena.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "foundation/ValueStorage.h"

namespace ns {

namespace detail {

namespace {

// Blocks start small, since most documents are small replies, and double up to a size at which
// the heap's own overhead no longer matters.
constexpr size_t kFirstChunkBytes = 4096;
constexpr size_t kMaxChunkBytes = size_t{1} << 20;
constexpr size_t kChunkSizeCount = 9; // 4 KiB .. 1 MiB
static_assert(kFirstChunkBytes << (kChunkSizeCount - 1) == kMaxChunkBytes);
// Freed blocks kept for the next tree, up to this many bytes. A tree's blocks go back all at once,
// and handed to the heap they are returned to the system and fault in afresh on the next read,
// which costs more than the read itself.
constexpr size_t kCachedBytesLimit = size_t{8} << 20;

std::byte* alignUp(std::byte* pointer, size_t alignment)
{
    auto address = reinterpret_cast<uintptr_t>(pointer);
    return pointer + ((alignment - (address & (alignment - 1))) & (alignment - 1));
}

// The block size class of a block's payload size, or kChunkSizeCount for a block of its own size.
size_t sizeClass(size_t payloadBytes)
{
    if (payloadBytes < kFirstChunkBytes || payloadBytes > kMaxChunkBytes ||
        !std::has_single_bit(payloadBytes))
        return kChunkSizeCount;
    return static_cast<size_t>(std::countr_zero(payloadBytes / kFirstChunkBytes));
}

// Process-wide, for arenas die on whichever thread lets go of their last container. Trivially
// destructible, so it outlives every static that may still hold a tree at exit.
struct ChunkCache {
    std::mutex mutex;
    void* free[kChunkSizeCount] = {};
    size_t bytes = 0;
};

ChunkCache& chunkCache()
{
    static_assert(std::is_trivially_destructible_v<ChunkCache>);
    static ChunkCache cache;
    return cache;
}

} // namespace

Arena* Arena::create()
{
    Arena* memory = std::allocator<Arena>().allocate(1);
    Arena* arena = ::new (static_cast<void*>(memory)) Arena();
    arena->m_nextChunkBytes = kFirstChunkBytes;
    return arena;
}

void Arena::destroy()
{
    ChunkCache& cache = chunkCache();
    std::unique_lock lock(cache.mutex);
    for (Chunk* chunk = m_chunks; chunk;) {
        Chunk* previous = chunk->previous;
        size_t payloadBytes = chunk->bytes - sizeof(Chunk);
        size_t size = sizeClass(payloadBytes);
        if (size < kChunkSizeCount && cache.bytes + chunk->bytes <= kCachedBytesLimit) {
            ASAN_POISON_MEMORY_REGION(chunk + 1, payloadBytes);
            chunk->previous = static_cast<Chunk*>(cache.free[size]);
            cache.free[size] = chunk;
            cache.bytes += chunk->bytes;
        } else {
            std::allocator<std::byte>().deallocate(reinterpret_cast<std::byte*>(chunk),
                                                   chunk->bytes);
        }
        chunk = previous;
    }
    lock.unlock();
    this->~Arena();
    std::allocator<Arena>().deallocate(this, 1);
}

std::byte* Arena::addChunk(size_t bytes)
{
    Chunk* chunk = nullptr;
    if (size_t size = sizeClass(bytes); size < kChunkSizeCount) {
        ChunkCache& cache = chunkCache();
        std::lock_guard lock(cache.mutex);
        if ((chunk = static_cast<Chunk*>(cache.free[size]))) {
            cache.free[size] = chunk->previous;
            cache.bytes -= chunk->bytes;
        }
    }
    if (!chunk) {
        size_t total = sizeof(Chunk) + bytes;
        std::byte* memory = std::allocator<std::byte>().allocate(total);
        chunk = ::new (static_cast<void*>(memory)) Chunk{nullptr, total};
        ASAN_POISON_MEMORY_REGION(chunk + 1, bytes);
    }
    chunk->previous = m_chunks;
    m_chunks = chunk;
    return reinterpret_cast<std::byte*>(chunk + 1);
}

void* Arena::allocateInNewChunk(size_t bytes, size_t alignment)
{
    std::byte* start;
    // Block sizes are powers of two where the cache can keep them.
    size_t needed = bytes + alignment;
    size_t rounded = needed <= kMaxChunkBytes ? std::bit_ceil(needed) : needed;
    if (m_cursor && needed > m_nextChunkBytes / 4) {
        // A large request gets a block of its own; the current block keeps serving small ones.
        start = alignUp(addChunk(rounded), alignment);
    } else {
        size_t chunkBytes = std::max(m_nextChunkBytes, rounded);
        m_cursor = addChunk(chunkBytes);
        m_limit = m_cursor + chunkBytes;
        m_nextChunkBytes = std::min(m_nextChunkBytes * 2, kMaxChunkBytes);
        start = alignUp(m_cursor, alignment);
        m_cursor = start + bytes;
    }
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
    return start;
}

} // namespace detail

ContainerArena::~ContainerArena()
{
    if (m_arena)
        m_arena->releaseBuilder();
}

detail::Arena& ContainerArena::arena()
{
    if (!m_arena)
        m_arena = detail::Arena::create();
    return *m_arena;
}

Array ContainerArena::makeArray()
{
    detail::Arena& arena = this->arena();
    auto storage = std::allocate_shared<detail::ArrayStorage>(
        detail::ArenaAllocator<detail::ArrayStorage>(&arena));
    storage->arena = &arena;
    return Array(std::move(storage));
}

Dictionary ContainerArena::makeDictionary()
{
    detail::Arena& arena = this->arena();
    auto storage = std::allocate_shared<detail::DictionaryStorage>(
        detail::ArenaAllocator<detail::DictionaryStorage>(&arena));
    storage->arena = &arena;
    return Dictionary(std::move(storage));
}

void ContainerArena::fill(Array& array, std::span<Value> values)
{
    detail::ArrayStorage& storage = *array.m_storage;
    if (!m_arena || storage.arena != m_arena || !storage.items.empty() || storage.immutable) {
        for (Value& value : values)
            array.push_back(std::move(value));
        return;
    }
    if (values.empty())
        return;
    Value* buffer = m_arena->allocateArray<Value>(values.size());
    std::uninitialized_move(values.begin(), values.end(), buffer);
    storage.items.adopt(buffer, values.size(), values.size());
    ++storage.mutations;
}

void ContainerArena::fill(Dictionary& dictionary, std::span<Dictionary::Entry> entries)
{
    using Storage = detail::DictionaryStorage;
    Storage& storage = *dictionary.m_storage;
    if (!m_arena || storage.arena != m_arena || !storage.entries.empty() || storage.immutable) {
        for (Dictionary::Entry& entry : entries)
            dictionary.set(std::move(entry.first), std::move(entry.second));
        return;
    }
    if (entries.empty())
        return;
    // Room for every entry; a key that occurs again takes no room of its own. The index, when
    // one is needed, is made once at its final size, and each key is hashed once.
    const size_t count = entries.size();
    storage.entries.adopt(m_arena->allocateArray<Dictionary::Entry>(count), 0, count);
    ++storage.mutations;
    if (count <= Storage::kIndexThreshold) {
        // Small enough to stay without an index whatever the duplicates: a plain search.
        for (Dictionary::Entry& entry : entries) {
            if (entry.second.isAbsent()) {
                dictionary.remove(entry.first);
                continue;
            }
            Dictionary::Entry* same = std::find_if(
                storage.entries.begin(), storage.entries.end(),
                [&](const Dictionary::Entry& placed) {
                    return placed.first.size() == entry.first.size() && placed.first == entry.first;
                });
            if (same != storage.entries.end())
                same->second = std::move(entry.second);
            else
                storage.entries.emplace_back(std::move(entry));
        }
        return;
    }
    const size_t slotCount = std::bit_ceil(count * 4);
    uint64_t* slots = m_arena->allocateArray<uint64_t>(slotCount);
    std::fill_n(slots, slotCount, 0);
    storage.slots.adopt(slots, slotCount, slotCount);
    for (Dictionary::Entry& entry : entries) {
        if (entry.second.isAbsent()) {
            dictionary.remove(entry.first);
            continue;
        }
        if (storage.slots.empty()) {
            size_t position = storage.position(entry.first);
            if (position != Storage::npos) {
                storage.entries[position].second = std::move(entry.second);
                continue;
            }
            storage.entries.emplace_back(std::move(entry));
            storage.didAppend();
            continue;
        }
        uint64_t hash = Storage::hashOf(entry.first);
        size_t position = storage.indexedPosition(entry.first, hash);
        if (position != Storage::npos) {
            storage.entries[position].second = std::move(entry.second);
            continue;
        }
        storage.entries.emplace_back(std::move(entry));
        if (storage.entries.size() * 2 <= storage.slots.size())
            storage.insertSlot(storage.entries.size() - 1, hash);
        else
            storage.didAppend();
    }
}

} // namespace ns
