/*
 * Implements a hash map whose keys and values each follow their own PointerFunctions options,
 * validated when those options are built. A Side turns a caller's item into a Slot, holding a
 * Value, a weak object reference or a raw pointer, and hashes, compares and describes slots by its
 * options. MapTableStorage keeps entries in a multimap keyed by each key's hash, plus a mutation
 * counter that enumerateKeys() checks. Each MapTable operation builds a probe slot for the key,
 * hashes it and searches the entries with that hash; entries whose weak key expired are skipped by
 * lookups and dropped on the next set or remove.
 */
#include "foundation/MapTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>

#include "foundation/Exception.h"

namespace ns {

// MARK: PointerFunctions

PointerFunctions::PointerFunctions(Options options) : m_options(options)
{
    Options memoryOption = memory();
    Options personalityOption = personality();
    bool knownMemory = memoryOption == kStrongMemory || memoryOption == kOpaqueMemory ||
                       memoryOption == kMallocMemory || memoryOption == kWeakMemory;
    bool knownPersonality =
        personalityOption == kObjectPersonality || personalityOption == kOpaquePersonality ||
        personalityOption == kObjectPointerPersonality || personalityOption == kStructPersonality;
    // Any bit outside the low sixteen other than kCopyIn is rejected, as is any memory or
    // personality value not listed above.
    if (!knownMemory || !knownPersonality || (options & ~(0xFFFFu | kCopyIn)) != 0) {
        throw Exception("NSInvalidArgumentException",
                        "pointer functions: unsupported options " + std::to_string(options));
    }
}

// MARK: Storage

namespace detail {

namespace {

using Item = MapTable::Item;

// One side of an entry as the table holds it.
struct Slot {
    enum class Kind : uint8_t { Value, Weak, Pointer };
    Kind kind = Kind::Value;
    Value value;                   // Kind::Value
    std::weak_ptr<Object> weak;    // Kind::Weak
    const void* pointer = nullptr; // Kind::Pointer
    // An object held by its address only (opaque memory): described through it.
    const Object* object = nullptr;
    // Copying is deleted so that an owned buffer is freed exactly once, by whichever slot holds it
    // last.
    bool owned = false; // `pointer` came from malloc and is freed with the slot

    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot(Slot&& other) noexcept { *this = std::move(other); }
    Slot& operator=(Slot&& other) noexcept
    {
        if (this != &other) {
            // Frees this slot's own buffer before taking the other's; the other's pointer and
            // ownership are cleared so its destructor frees nothing.
            release();
            kind = other.kind;
            value = std::move(other.value);
            weak = std::move(other.weak);
            pointer = other.pointer;
            object = other.object;
            owned = other.owned;
            other.pointer = nullptr;
            other.owned = false;
        }
        return *this;
    }
    ~Slot() { release(); }

    void release()
    {
        if (owned)
            std::free(const_cast<void*>(pointer));
        owned = false;
        pointer = nullptr;
    }

    // What a caller gets back: a weak object that went away reads as none.
    Item item() const
    {
        switch (kind) {
        case Kind::Value: return Item(value);
        case Kind::Weak: {
            auto strong = weak.lock();
            return strong ? Item(Value(std::move(strong))) : Item();
        }
        // An object held by address also comes back as this raw pointer, not as an object Value.
        case Kind::Pointer: return Item(pointer);
        }
        return Item();
    }
    // Only weak slots can go away; every other kind stays live.
    bool isGone() const { return kind == Kind::Weak && weak.expired(); }
};

size_t hashBytes(const void* bytes, size_t size)
{
    return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(bytes), size));
}

size_t hashPointer(const void* pointer)
{
    return std::hash<const void*>{}(pointer);
}

} // namespace

// The rules of one side (keys or values): how an item is stored, hashed, compared and
// described.
struct Side {
    PointerFunctions functions;

    bool holdsObjectsByAddress() const
    {
        return functions.memory() == PointerFunctions::kOpaqueMemory;
    }

    size_t sizeOf(const void* pointer) const
    {
        if (!functions.sizeFunction()) {
            throw Exception("NSInvalidArgumentException",
                            "map table: copying in or comparing a structure needs a size function");
        }
        return functions.sizeFunction()(pointer);
    }

    // The slot for `item`; `store` makes the copies and ownership a stored slot needs, a probe
    // (store = false) only looks.
    Slot slotFor(const Item& item, bool store) const
    {
        Slot slot;
        if (item.isPointer()) {
            slot.kind = Slot::Kind::Pointer;
            slot.pointer = item.pointer();
            // Copy-in allocates the size the size function reports, asking for at least one byte
            // when that size is 0, and the copy is owned by the slot.
            if (store && functions.copiesIn()) {
                size_t size = sizeOf(item.pointer());
                void* copy = std::malloc(size == 0 ? 1 : size);
                if (!copy)
                    throw std::bad_alloc();
                std::memcpy(copy, item.pointer(), size);
                slot.pointer = copy;
                slot.owned = true;
            } else if (store && functions.memory() == PointerFunctions::kMallocMemory) {
                // Allocated memory is taken over without copying and freed when the slot is
                // released; a probe (store = false) never owns, so dropping one frees nothing.
                slot.owned = true;
            }
            return slot;
        }
        const Value& value = item.value();
        if (value.isObject() && functions.memory() == PointerFunctions::kWeakMemory) {
            slot.kind = Slot::Kind::Weak;
            slot.weak = value.asObject();
            return slot;
        }
        if (value.isObject() && holdsObjectsByAddress()) {
            slot.kind = Slot::Kind::Pointer;
            // Only the address is kept, with no reference to the object, so the object must
            // outlive the entry.
            slot.object = value.asObject().get();
            slot.pointer = slot.object;
            return slot;
        }
        // Allocated memory accepts raw pointers only, and storing any other Value throws.
        if (store && functions.memory() == PointerFunctions::kMallocMemory) {
            throw Exception("NSInvalidArgumentException",
                            "map table: allocated-memory entries must be raw pointers, not " +
                                value.description());
        }
        slot.kind = Slot::Kind::Value;
        slot.value = store && functions.copiesIn() ? copyOf(value) : value;
        return slot;
    }

    static Value copyOf(const Value& value)
    {
        // Copy-in copies arrays and dictionaries; every other Value is stored as it is.
        if (const Array* array = value.ifArray())
            return array->copy();
        if (const Dictionary* dictionary = value.ifDictionary())
            return dictionary->copy();
        return value;
    }

    bool comparesByIdentity() const
    {
        auto personality = functions.personality();
        // These personalities match objects by identity rather than by Value equality.
        return personality == PointerFunctions::kOpaquePersonality ||
               personality == PointerFunctions::kObjectPointerPersonality;
    }

    // A Value slot's value, or a weakly held object locked into `holder` (absent once it went
    // away).
    static const Value& liveValue(const Slot& slot, Value& holder)
    {
        if (slot.kind != Slot::Kind::Weak)
            return slot.value;
        // An expired weak object yields whatever Value a null shared_ptr makes, which is what
        // callers then see.
        holder = Value(slot.weak.lock());
        return holder;
    }

    size_t hashValue(const Value& value) const
    {
        if (comparesByIdentity() && value.objectIdentity())
            return hashPointer(value.objectIdentity());
        return value.hash();
    }

    size_t hash(const Slot& slot) const
    {
        if (slot.kind != Slot::Kind::Pointer) {
            Value holder;
            return hashValue(liveValue(slot, holder));
        }
        // A custom hash function gets the size function along with the pointer; a structure hashes
        // the bytes sizeOf() reports; otherwise the address itself is hashed.
        if (functions.hashFunction())
            return functions.hashFunction()(slot.pointer, functions.sizeFunction());
        if (functions.personality() == PointerFunctions::kStructPersonality)
            return hashBytes(slot.pointer, sizeOf(slot.pointer));
        return hashPointer(slot.pointer);
    }

    bool equal(const Slot& stored, const Slot& probe) const
    {
        bool storedIsPointer = stored.kind == Slot::Kind::Pointer;
        // A pointer slot never equals a Value or weak slot, whatever they point at.
        if (storedIsPointer != (probe.kind == Slot::Kind::Pointer))
            return false;
        if (storedIsPointer) {
            if (functions.isEqualFunction()) {
                return functions.isEqualFunction()(stored.pointer, probe.pointer,
                                                   functions.sizeFunction());
            }
            if (functions.personality() == PointerFunctions::kStructPersonality) {
                // Structures are equal only when both sizes match and the bytes compare equal.
                size_t size = sizeOf(stored.pointer);
                return size == sizeOf(probe.pointer) &&
                       std::memcmp(stored.pointer, probe.pointer, size) == 0;
            }
            return stored.pointer == probe.pointer;
        }
        Value storedHolder, probeHolder;
        const Value& storedValue = liveValue(stored, storedHolder);
        const Value& probeValue = liveValue(probe, probeHolder);
        // An absent value on either side never matches, so a probe can never find an expired weak
        // key.
        if (storedValue.isAbsent() || probeValue.isAbsent())
            return false;
        // Identity is decided by the stored side: if it has an object identity, the probe's
        // identity must be the same.
        if (comparesByIdentity() && storedValue.objectIdentity())
            return storedValue.objectIdentity() == probeValue.objectIdentity();
        return storedValue == probeValue;
    }

    std::string describe(const Slot& slot) const
    {
        switch (slot.kind) {
        case Slot::Kind::Value: return slot.value.description();
        case Slot::Kind::Weak: {
            auto strong = slot.weak.lock();
            return strong ? strong->description() : "(null)";
        }
        case Slot::Kind::Pointer: {
            // A description function wins, then an object held by address, then the address
            // printed with %p.
            if (functions.descriptionFunction())
                return functions.descriptionFunction()(slot.pointer);
            if (slot.object)
                return slot.object->description();
            char address[32];
            std::snprintf(address, sizeof address, "%p", slot.pointer);
            return address;
        }
        }
        return "";
    }
};

struct MapTableEntry {
    Slot key;
    Slot value;
};

struct MapTableStorage {
    Side keys;
    Side values;
    // Entries by the hash of their key, computed when stored (a weak key that went away can
    // no longer be hashed).
    std::unordered_multimap<size_t, MapTableEntry> entries;
    // Raised by every change, including a removal that found nothing, and compared by
    // enumerateKeys() after each call it makes.
    uint64_t mutations = 0;

    MapTableStorage(const PointerFunctions& keyFunctions, const PointerFunctions& valueFunctions)
        : keys{keyFunctions}, values{valueFunctions}
    {}

    using Iterator = std::unordered_multimap<size_t, MapTableEntry>::iterator;

    Iterator find(const Slot& probe, size_t hash)
    {
        auto [begin, end] = entries.equal_range(hash);
        for (auto it = begin; it != end; ++it) {
            if (!it->second.key.isGone() && keys.equal(it->second.key, probe))
                return it;
        }
        return entries.end();
    }

    bool hasWeakKeys() const { return keys.functions.memory() == PointerFunctions::kWeakMemory; }

    // Drops the entries whose weakly held key went away.
    void purge()
    {
        // Only weak keys can expire, so other tables skip the walk.
        if (!hasWeakKeys())
            return;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.key.isGone())
                it = entries.erase(it);
            else
                ++it;
        }
    }
};

} // namespace detail

// MARK: MapTable

MapTable::MapTable(const PointerFunctions& keyFunctions, const PointerFunctions& valueFunctions,
                   size_t capacity)
    : m_storage(std::make_shared<detail::MapTableStorage>(keyFunctions, valueFunctions))
{
    // Reserves buckets for `capacity` entries up front.
    m_storage->entries.reserve(capacity);
}

MapTable::MapTable(PointerFunctions::Options keyOptions, PointerFunctions::Options valueOptions,
                   size_t capacity)
    : MapTable(PointerFunctions(keyOptions), PointerFunctions(valueOptions), capacity)
{}

MapTable::MapTable(std::shared_ptr<detail::MapTableStorage> storage) : m_storage(std::move(storage))
{}

PointerFunctions MapTable::keyPointerFunctions() const
{
    return m_storage->keys.functions;
}

PointerFunctions MapTable::valuePointerFunctions() const
{
    return m_storage->values.functions;
}

size_t MapTable::size() const
{
    // Expired weak entries stay until the next set or remove purges them, so weak tables count
    // only live keys.
    if (!m_storage->hasWeakKeys())
        return m_storage->entries.size();
    size_t count = 0;
    for (const auto& [hash, entry] : m_storage->entries) {
        if (!entry.key.isGone())
            ++count;
    }
    return count;
}

MapTable::Item MapTable::objectForKey(const Item& key) const
{
    if (key.isNone())
        return Item();
    auto& storage = *m_storage;
    // A probe slot makes no copy and takes no ownership of the key.
    detail::Slot probe = storage.keys.slotFor(key, false);
    auto found = storage.find(probe, storage.keys.hash(probe));
    return found == storage.entries.end() ? Item() : found->second.value.item();
}

void MapTable::setObject(const Item& object, const Item& key)
{
    if (key.isNone())
        throw Exception("NSInvalidArgumentException", "-[NSMapTable setObject:forKey:]: nil key");
    if (object.isNone()) {
        removeObjectForKey(key);
        return;
    }
    auto& storage = *m_storage;
    // The value slot is built first, so a value rejected for allocated memory throws before the
    // counter or the entries change.
    detail::Slot value = storage.values.slotFor(object, true);
    detail::Slot probe = storage.keys.slotFor(key, false);
    size_t hash = storage.keys.hash(probe);
    ++storage.mutations;
    storage.purge();
    auto found = storage.find(probe, hash);
    if (found != storage.entries.end()) {
        // An existing entry keeps its stored key and only takes the new value; move assignment
        // frees the old value's owned buffer.
        found->second.value = std::move(value);
        return;
    }
    storage.entries.emplace(
        hash, detail::MapTableEntry{storage.keys.slotFor(key, true), std::move(value)});
}

void MapTable::removeObjectForKey(const Item& key)
{
    if (key.isNone())
        return;
    auto& storage = *m_storage;
    detail::Slot probe = storage.keys.slotFor(key, false);
    auto found = storage.find(probe, storage.keys.hash(probe));
    ++storage.mutations;
    // The counter rises whether or not the key was present.
    if (found != storage.entries.end())
        storage.entries.erase(found);
    storage.purge();
}

void MapTable::removeAllObjects()
{
    ++m_storage->mutations;
    // Clearing destroys each slot, which frees every owned buffer.
    m_storage->entries.clear();
}

std::vector<MapTable::Item> MapTable::keys() const
{
    std::vector<Item> result;
    result.reserve(m_storage->entries.size());
    for (const auto& [hash, entry] : m_storage->entries) {
        // Expired weak keys read as none and are left out; the order is the hash table's iteration
        // order.
        Item key = entry.key.item();
        if (!key.isNone())
            result.push_back(std::move(key));
    }
    return result;
}

void MapTable::enumerateKeys(FunctionRef<void(const Item& key, bool& stop)> block) const
{
    // The keys are taken first, so that a weak key going away during the walk harms nothing;
    // a change made by the caller is still caught after the call that made it.
    std::vector<Item> snapshot = keys();
    const uint64_t expected = m_storage->mutations;
    bool stop = false;
    for (const auto& key : snapshot) {
        block(key, stop);
        // Checked before `stop`, so a change made in the call that also sets `stop` is still
        // reported.
        if (m_storage->mutations != expected)
            detail::raiseMutatedWhileEnumerated("NSMapTable", m_storage.get());
        if (stop)
            break;
    }
}

std::string MapTable::description() const
{
    std::string out = "NSMapTable {\n";
    // Expired weak keys are skipped; one entry "a" to "1" yields "NSMapTable {", then "a -> 1",
    // then "}", each on its own line.
    for (const auto& [hash, entry] : m_storage->entries) {
        if (entry.key.isGone())
            continue;
        out += m_storage->keys.describe(entry.key);
        out += " -> ";
        out += m_storage->values.describe(entry.value);
        out += '\n';
    }
    out += '}';
    return out;
}

} // namespace ns
