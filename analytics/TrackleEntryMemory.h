#pragma once

// Where the builder makes the many small pieces of one log entry's instant messages: the
// messages themselves (an entry of 5,000 events holds 10,000 of them) and their property maps.
// They are cut from a few large blocks instead of one heap allocation each, and the blocks go
// back when the last piece made here is gone, on whichever thread drops it; nothing is handed
// back piece by piece. The pieces are ordinary shared messages and dictionaries in every other
// way and may be kept after the entry; the price is that a kept piece keeps its whole entry's
// blocks alive.
//
// The first block of an entry whose pieces are all gone is kept for the next entry (one block
// at a time, the largest): the builder makes an entry of about the same size again and again,
// and a block fresh from the system is paid for page by page as it is first written.
//
// A TrackleEntryMemory is used by one thread at a time (the builder's); the pieces, as always,
// on any.

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <span>
#include <utility>

#include "foundation/ContainerArena.h"
#include "foundation/Value.h"

class TrackleEntryMemory {
public:
    /// Memory for about `expectedBytes` of messages, taken from the heap as it is needed.
    explicit TrackleEntryMemory(size_t expectedBytes);
    ~TrackleEntryMemory();
    TrackleEntryMemory(const TrackleEntryMemory&) = delete;
    TrackleEntryMemory& operator=(const TrackleEntryMemory&) = delete;

    /// A new message of class T made with `args`.
    template <class T, class... Args> std::shared_ptr<T> make(Args&&... args)
    {
        return std::allocate_shared<T>(Allocator<T>(m_blocks), std::forward<Args>(args)...);
    }

    /// A new dictionary holding `entries` (moved in, in order, as Dictionary::set would).
    ns::Dictionary makeDictionary(std::span<ns::Dictionary::Entry> entries);

private:
    // The blocks, with one reference for every piece made in them and one for the builder.
    class Blocks {
    public:
        explicit Blocks(size_t expectedBytes);
        ~Blocks();
        Blocks(const Blocks&) = delete;
        Blocks& operator=(const Blocks&) = delete;

        // The builder's thread only. References are taken from the shared count in batches,
        // which spares an atomic operation for every piece.
        void* allocate(size_t bytes, size_t alignment)
        {
            if (m_spareReferences == 0) {
                m_references.fetch_add(kReferenceBatch, std::memory_order_relaxed);
                m_spareReferences = kReferenceBatch;
            }
            --m_spareReferences;
            return m_resource.allocate(bytes, alignment);
        }
        // A piece is gone; any thread.
        void release() noexcept { release(1); }
        // The builder is done: its own reference and the ones it has not handed out.
        void releaseBuilder() noexcept { release(1 + m_spareReferences); }

    private:
        static constexpr size_t kReferenceBatch = 64;
        void release(size_t count) noexcept;

        // The first block (from the kept one when it is large enough); the resource takes the
        // later ones from the heap and frees them itself.
        std::unique_ptr<std::byte[]> m_firstBlock;
        size_t m_firstBlockBytes;
        std::pmr::monotonic_buffer_resource m_resource;
        std::atomic<size_t> m_references{1};
        size_t m_spareReferences = 0;
    };

    // Puts a shared_ptr's control block and object into the blocks. The piece's reference is
    // given back in deallocate, the last step of the control block's tear-down, so nothing
    // touches the blocks after they may have gone.
    template <class T> struct Allocator {
        using value_type = T;

        explicit Allocator(Blocks* blocks) : blocks(blocks) {}
        template <class U> Allocator(const Allocator<U>& other) : blocks(other.blocks) {}

        T* allocate(size_t count)
        {
            return static_cast<T*>(blocks->allocate(count * sizeof(T), alignof(T)));
        }
        void deallocate(T*, size_t) noexcept { blocks->release(); }
        template <class U> bool operator==(const Allocator<U>& other) const
        {
            return blocks == other.blocks;
        }

        Blocks* blocks;
    };

    Blocks* m_blocks;
    ns::ContainerArena m_containers;
};
