/*
 * Implements IndexSet over a shared storage holding the normalized ranges, a mutation counter and
 * an immutable flag; copying an IndexSet shares that storage, while copy() and immutableCopy()
 * make new storage. addRange and removeRange keep the ranges ascending, disjoint and never
 * touching, so equal sets always have equal vectors and lookups can binary search. Each mutator
 * checks the flag first and bumps the counter afterwards. The walks snapshot the ranges, map each
 * position of the snapshot to an index through prefix counts, and check the counter after every
 * call of the block to raise when the set changed during enumeration.
 */
#include "foundation/IndexSet.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/Exception.h"

namespace ns {

namespace detail {

struct IndexSetStorage {
    std::vector<IndexSet::IndexRange> ranges; // ascending, disjoint, never touching
    // Bumped by each mutator that gets past its checks, even one that changes nothing, such as
    // removing an absent index; walkIndexes compares it.
    uint64_t mutations = 0;
    // Set only by immutableCopy; checkMutable throws while it is set.
    bool immutable = false;
};

} // namespace detail

namespace {

using IndexRange = IndexSet::IndexRange;

uint64_t endOf(const IndexRange& range)
{
    // Exclusive end: for {5,3} it is 8.
    return range.location + range.length;
}

void checkMutable(const detail::IndexSetStorage& storage, const char* method)
{
    if (storage.immutable) {
        // add(index) reports "addIndexesInRange:" because it goes through addRange.
        throw Exception("NSInvalidArgumentException",
                        std::string("-[NSIndexSet ") + method +
                            "]: mutating method sent to immutable object");
    }
}

// The index at `position` of the ascending walk over `ranges`, whose running counts `starts`
// holds (starts[i] = number of indexes before range i).
uint64_t indexAt(const std::vector<IndexRange>& ranges, const std::vector<uint64_t>& starts,
                 uint64_t position)
{
    // Picks the last range whose start count is not above position. Example ranges {5,3},{9,1}
    // give starts 0, 3: position 2 picks range 0 and index 7, position 3 picks range 1 and index
    // 9. Since starts[0] is 0, upper_bound never returns the first slot, so subtracting 1 stays in
    // range.
    size_t range = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), position) -
                                       starts.begin()) -
                   1;
    return ranges[range].location + (position - starts[range]);
}

// Calls `visit(index, stop)` for each index of a snapshot of the set, as `options` ask, and
// raises the mutation exception when the set changed under a call.
template <typename Visit>
void walkIndexes(const std::shared_ptr<detail::IndexSetStorage>& storage,
                 EnumerationOptions options, Visit&& visit)
{
    // The copy lets the walk read the old indexes even after the block changes the set, until the
    // counter check raises.
    const std::vector<IndexRange> ranges = storage->ranges;
    std::vector<uint64_t> starts;
    starts.reserve(ranges.size());
    uint64_t total = 0;
    for (const auto& range : ranges) {
        starts.push_back(total);
        total += range.length;
    }
    const uint64_t expected = storage->mutations;
    detail::walk(static_cast<size_t>(total), options, [&](size_t position, bool& stop) {
        visit(indexAt(ranges, starts, position), stop);
        // Checked after each block call, so a change made during the last call is still reported.
        if (storage->mutations != expected)
            detail::raiseMutatedWhileEnumerated("NSMutableIndexSet", storage.get());
    });
}

} // namespace

IndexSet::IndexSet() : m_storage(std::make_shared<detail::IndexSetStorage>()) {}

IndexSet::IndexSet(std::initializer_list<uint64_t> indexes) : IndexSet()
{
    for (uint64_t index : indexes)
        add(index);
}

IndexSet::IndexSet(std::shared_ptr<detail::IndexSetStorage> storage) : m_storage(std::move(storage))
{}

IndexSet IndexSet::withRange(uint64_t location, uint64_t length)
{
    IndexSet set;
    set.addRange(location, length);
    return set;
}

uint64_t IndexSet::count() const
{
    uint64_t total = 0;
    for (const auto& range : m_storage->ranges)
        total += range.length;
    return total;
}

bool IndexSet::empty() const
{
    return m_storage->ranges.empty();
}

bool IndexSet::contains(uint64_t index) const
{
    const auto& ranges = m_storage->ranges;
    auto after =
        std::upper_bound(ranges.begin(), ranges.end(), index,
                         [](uint64_t value, const IndexRange& r) { return value < r.location; });
    // Example ranges {2,2},{6,2}: for index 7 the range before the upper bound is {6,2}, ending at
    // 8, so true; for index 5 it is {2,2}, ending at 4, so false.
    return after != ranges.begin() && index < endOf(*(after - 1));
}

uint64_t IndexSet::firstIndex() const
{
    return empty() ? kNotFound : m_storage->ranges.front().location;
}

uint64_t IndexSet::lastIndex() const
{
    // Minus one because the end is exclusive.
    return empty() ? kNotFound : endOf(m_storage->ranges.back()) - 1;
}

std::vector<IndexSet::IndexRange> IndexSet::ranges() const
{
    return m_storage->ranges;
}

std::vector<uint64_t> IndexSet::indexes() const
{
    std::vector<uint64_t> result;
    result.reserve(static_cast<size_t>(count()));
    for (const auto& range : m_storage->ranges) {
        for (uint64_t i = 0; i < range.length; ++i)
            result.push_back(range.location + i);
    }
    return result;
}

void IndexSet::add(uint64_t index)
{
    addRange(index, 1);
}

void IndexSet::addRange(uint64_t location, uint64_t length)
{
    checkMutable(*m_storage, "addIndexesInRange:");
    // checkMutable runs first, so an immutable set throws even for an empty range; a zero length
    // then returns before the bounds check.
    if (length == 0)
        return;
    // An index set holds only indexes below kNotFound, which marks "no index" everywhere.
    if (location >= kNotFound || length > kNotFound - location) {
        throw Exception(
            "NSRangeException",
            "index " + std::to_string(location) +
                (length > 1 ? " (range length " + std::to_string(length) + ")" : std::string()) +
                " is beyond the indexes an index set can hold");
    }
    auto& ranges = m_storage->ranges;
    // The check above keeps end at or below kNotFound, so the sum cannot overflow.
    uint64_t end = location + length;
    // The first range that ends at or after `location` (touching ranges merge) and the first
    // that starts after `end`.
    auto first =
        std::lower_bound(ranges.begin(), ranges.end(), location,
                         [](const IndexRange& r, uint64_t value) { return endOf(r) < value; });
    auto last = std::upper_bound(first, ranges.end(), end, [](uint64_t value, const IndexRange& r) {
        return value < r.location;
    });
    // Example ranges {2,2},{6,2} and addRange(4,2): end is 6; first is {2,2}, whose end 4 touches
    // location; last is past {6,2}, which starts at 6; the merge stores {2,6}. When first equals
    // last nothing overlaps, the erase removes nothing and the new range goes in at that sorted
    // spot.
    if (first != last) {
        location = std::min(location, first->location);
        end = std::max(end, endOf(*(last - 1)));
    }
    auto at = ranges.erase(first, last);
    ranges.insert(at, IndexRange{location, end - location});
    // Bumped even when the range was already present.
    ++m_storage->mutations;
}

void IndexSet::add(const IndexSet& other)
{
    // A snapshot, so that adding a set to itself is well defined.
    for (const auto& range : other.ranges())
        addRange(range.location, range.length);
}

void IndexSet::remove(uint64_t index)
{
    removeRange(index, 1);
}

void IndexSet::removeRange(uint64_t location, uint64_t length)
{
    checkMutable(*m_storage, "removeIndexesInRange:");
    if (length == 0)
        return;
    // Clamped to UINT64_MAX instead of overflowing, so a span reaching past the top removes
    // everything from location up.
    uint64_t end = length > UINT64_MAX - location ? UINT64_MAX : location + length;
    auto& ranges = m_storage->ranges;
    std::vector<IndexRange> kept;
    // One range may split in two when the removed span lies strictly inside it, hence the extra
    // slot.
    kept.reserve(ranges.size() + 1);
    for (const auto& range : ranges) {
        // Ranges wholly before or after the span are kept as they are; an overlapping one keeps
        // only its pieces outside the span.
        if (endOf(range) <= location || range.location >= end) {
            kept.push_back(range);
            continue;
        }
        if (range.location < location)
            kept.push_back({range.location, location - range.location});
        if (endOf(range) > end)
            kept.push_back({end, endOf(range) - end});
    }
    ranges.swap(kept);
    ++m_storage->mutations;
}

void IndexSet::remove(const IndexSet& other)
{
    // other.ranges() returns a copy, so remove(*this) empties the set.
    for (const auto& range : other.ranges())
        removeRange(range.location, range.length);
}

void IndexSet::removeAll()
{
    checkMutable(*m_storage, "removeAllIndexes");
    m_storage->ranges.clear();
    ++m_storage->mutations;
}

void IndexSet::enumerateIndexes(FunctionRef<void(uint64_t, bool&)> block) const
{
    enumerateIndexes(EnumerationOptions::None, block);
}

void IndexSet::enumerateIndexes(EnumerationOptions options,
                                FunctionRef<void(uint64_t, bool&)> block) const
{
    walkIndexes(m_storage, options, block);
}

uint64_t IndexSet::indexPassingTest(IndexTest test) const
{
    return indexPassingTest(EnumerationOptions::None, test);
}

uint64_t IndexSet::indexPassingTest(EnumerationOptions options, IndexTest test) const
{
    // A concurrent walk may see several passes before it stops; the lowest of them wins.
    std::atomic<uint64_t> found{kNotFound};
    walkIndexes(m_storage, options, [&](uint64_t index, bool& stop) {
        if (!test(index, stop))
            return;
        uint64_t current = found.load();
        // compare_exchange_weak reloads current on failure, so the loop ends once found holds an
        // index no greater than this one.
        while (index < current && !found.compare_exchange_weak(current, index)) {
        }
        // A pass stops the walk; the test may also set stop itself.
        stop = true;
    });
    return found.load();
}

IndexSet IndexSet::indexesPassingTest(IndexTest test) const
{
    return indexesPassingTest(EnumerationOptions::None, test);
}

IndexSet IndexSet::indexesPassingTest(EnumerationOptions options, IndexTest test) const
{
    IndexSet result;
    // result.add is not synchronized, so concurrent calls of the block serialize on this mutex;
    // serial walks skip it.
    std::mutex mutex;
    bool concurrent = hasOption(options, EnumerationOptions::Concurrent);
    walkIndexes(m_storage, options, [&](uint64_t index, bool& stop) {
        if (!test(index, stop))
            return;
        if (concurrent) {
            std::lock_guard lock(mutex);
            result.add(index);
        } else {
            result.add(index);
        }
    });
    return result;
}

bool IndexSet::isMutable() const
{
    return !m_storage->immutable;
}

IndexSet IndexSet::copy() const
{
    // The new storage starts mutable with its counter at zero, whatever the source's flag and
    // count were.
    auto storage = std::make_shared<detail::IndexSetStorage>();
    storage->ranges = m_storage->ranges;
    return IndexSet(std::move(storage));
}

IndexSet IndexSet::immutableCopy() const
{
    IndexSet result = copy();
    result.m_storage->immutable = true;
    return result;
}

bool IndexSet::operator==(const IndexSet& other) const
{
    // Normalized ranges make equal vectors mean equal sets; shared storage is checked first to
    // skip the comparison.
    return m_storage == other.m_storage || m_storage->ranges == other.m_storage->ranges;
}

std::string IndexSet::description() const
{
    const auto& ranges = m_storage->ranges;
    std::string out = "[number of indexes: " + std::to_string(count()) + " (in " +
                      std::to_string(ranges.size()) + (ranges.size() == 1 ? " range" : " ranges") +
                      "), indexes: (";
    // Example {5,3},{9,1} yields "[number of indexes: 4 (in 2 ranges), indexes: (5-7 9)]".
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += std::to_string(ranges[i].location);
        if (ranges[i].length > 1)
            out += '-' + std::to_string(endOf(ranges[i]) - 1);
    }
    out += ")]";
    return out;
}

} // namespace ns
