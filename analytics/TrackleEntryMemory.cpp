#include "analytics/TrackleEntryMemory.h"

#include <algorithm>
#include <mutex>

#include "foundation/NoDestructor.h"

namespace {

constexpr size_t kSmallestBlockBytes = 4096;

// The first block of the last entry whose pieces are all gone. Never destroyed: an entry's last
// piece may go during exit.
struct KeptBlock {
    std::mutex mutex;
    std::unique_ptr<std::byte[]> bytes;
    size_t size = 0;
};

KeptBlock& keptBlock()
{
    static ns::NoDestructor<KeptBlock> kept;
    return *kept;
}

// The kept block when it holds `bytes`, else a new one of that size.
std::unique_ptr<std::byte[]> takeBlock(size_t& bytes)
{
    KeptBlock& kept = keptBlock();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.bytes && kept.size >= bytes) {
            bytes = kept.size;
            kept.size = 0;
            return std::move(kept.bytes);
        }
    }
    return std::make_unique_for_overwrite<std::byte[]>(bytes);
}

void keepBlock(std::unique_ptr<std::byte[]> block, size_t bytes)
{
    KeptBlock& kept = keptBlock();
    std::lock_guard lock(kept.mutex);
    if (bytes <= kept.size)
        return;
    // The smaller block, if any, goes with `block`, once the lock is given up.
    std::swap(kept.bytes, block);
    kept.size = bytes;
}

} // namespace

TrackleEntryMemory::TrackleEntryMemory(size_t expectedBytes)
    // Owned through the references counted in the blocks themselves: the last one given back
    // destroys them.
    : m_blocks(std::make_unique<Blocks>(std::max(expectedBytes, kSmallestBlockBytes)).release())
{}

TrackleEntryMemory::~TrackleEntryMemory()
{
    m_blocks->releaseBuilder();
}

ns::Dictionary TrackleEntryMemory::makeDictionary(std::span<ns::Dictionary::Entry> entries)
{
    ns::Dictionary dictionary = m_containers.makeDictionary();
    m_containers.fill(dictionary, entries);
    return dictionary;
}

TrackleEntryMemory::Blocks::Blocks(size_t expectedBytes)
    : m_firstBlock(takeBlock(expectedBytes)), m_firstBlockBytes(expectedBytes),
      m_resource(m_firstBlock.get(), m_firstBlockBytes)
{}

TrackleEntryMemory::Blocks::~Blocks()
{
    // The later blocks go back to the heap first; the first one is kept.
    m_resource.release();
    keepBlock(std::move(m_firstBlock), m_firstBlockBytes);
}

void TrackleEntryMemory::Blocks::release(size_t count) noexcept
{
    if (m_references.fetch_sub(count, std::memory_order_acq_rel) == count)
        std::unique_ptr<Blocks>{this}.reset();
}
