/*
 * Builds a keyed archive by flattening a value graph into one "$objects" table and writing it as a
 * binary property list. Impl::encode dispatches on each value's kind. Plain values are stored once
 * per distinct value, and class entries are shared by name. Arrays, dictionaries and app objects
 * reserve their slot before their members are encoded and are found again by identity. App objects
 * write their keys through the public encode methods, which always write into the innermost
 * dictionary of Impl::encoding; that stack's first entry becomes "$top". finishEncoding freezes
 * the result, and encoding after it raises.
 */
#include "foundation/KeyedArchiver.h"

#include <bit>
#include <unordered_map>
#include <vector>

#include "foundation/BinaryPropertyList.h"
#include "foundation/Coding.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Value.h"

namespace ns {

using namespace detail::keyed;

namespace {

constexpr const char* kInvalidArgument = "NSInvalidArgumentException";
// Deeper graphs of distinct containers would exhaust the stack while encoding; the unarchiver
// refuses them too.
constexpr int kMaxDepth = 256;

// Wraps a table index as a property-list UID, the form every reference in the archive takes.
Value uid(uint64_t index)
{
    return Value(std::make_shared<PropertyListUID>(index));
}

[[noreturn]] void raise(std::string reason)
{
    throw Exception(kInvalidArgument, "KeyedArchiver: " + std::move(reason));
}

} // namespace

// Only a leading "$" is doubled: "$class" is stored as "$$class", while "name" and "a$b" stay as
// they are. The unarchiver's lookups pass through this same function.
std::string detail::keyed::escapeKey(std::string_view key)
{
    if (key.starts_with('$'))
        return "$" + std::string(key);
    return std::string(key);
}

struct KeyedArchiver::Impl {
    // Index 0 holds "$null", so the reference 0 that encode() returns for an absent value means
    // nil.
    std::vector<Value> objects{Value(kNullObject)};
    // The dictionaries of the objects being encoded, innermost last; the first is "$top".
    std::vector<Dictionary> encoding{Dictionary()};
    // Keyed by a one-letter kind tag followed by the value's identity text (see scalar()).
    std::unordered_map<std::string, uint64_t> scalars;
    // Containers and app objects already given a slot, by address, so a second reference or a
    // cycle reuses that slot.
    std::unordered_map<const void*, uint64_t> identities;
    // Empty dictionaries have no entry address to serve as identity, so each is kept with its slot
    // and compared by isSameDictionary.
    std::vector<std::pair<Dictionary, uint64_t>> emptyDictionaries;
    std::unordered_map<std::string, uint64_t> classes;
    // Holds every encoded container and object, so that no address is reused by another while
    // the archive is built (identities are compared by address).
    std::vector<Value> keepAlive;
    std::optional<uint64_t> nullObject;
    // Set by finishEncoding; its presence is what checkOpen() tests.
    std::optional<Data> archive;
    int depth = 0;

    // Appends an empty slot for the caller to fill once its members are encoded, so a container's
    // index is known before any member refers back to it.
    uint64_t reserve()
    {
        objects.emplace_back();
        return objects.size() - 1;
    }

    // Example: the first object of class "Point" appends {"$classes": chain, "$classname":
    // "Point"}; every later "Point" object gets that same index without reading the chain.
    uint64_t classReference(const std::string& name, const std::vector<std::string>& chain)
    {
        if (auto found = classes.find(name); found != classes.end())
            return found->second;
        Array names;
        for (const std::string& entry : chain)
            names.push_back(entry);
        objects.emplace_back(Dictionary{{kClassesKey, names}, {kClassNameKey, name}});
        classes.emplace(name, objects.size() - 1);
        return objects.size() - 1;
    }

    uint64_t builtinClass(const char* name)
    {
        static const std::unordered_map<std::string, std::vector<std::string>> kChains = {
            {kMutableArrayClass, {kMutableArrayClass, kArrayClass, "NSObject"}},
            {kMutableDictionaryClass, {kMutableDictionaryClass, kDictionaryClass, "NSObject"}},
            {kDateClass, {kDateClass, "NSObject"}},
            {kNullClass, {kNullClass, "NSObject"}},
            {kDecimalNumberClass, {kDecimalNumberClass, "NSNumber", "NSValue", "NSObject"}},
        };
        return classReference(name, kChains.at(name));
    }

    // Stores a plain value once for all its uses.
    uint64_t scalar(char tag, std::string identity, Value value)
    {
        // The tag keeps kinds apart: true is "b1", the text "1" is "s1" and the integer 1 is "i"
        // plus its eight bytes, so these are three entries, while two equal texts share one.
        identity.insert(identity.begin(), tag);
        auto [found, inserted] = scalars.try_emplace(std::move(identity), objects.size());
        // Only a new identity adds a value; the map already holds objects.size() from before the
        // push, the index the value takes.
        if (inserted)
            objects.push_back(std::move(value));
        return found->second;
    }

    template <typename T> static std::string bitsOf(T number)
    {
        // The raw bytes of the number, so identity is exact bit equality: 0.0 and -0.0 get
        // separate entries.
        return std::string(reinterpret_cast<const char*>(&number), sizeof number);
    }

    uint64_t encode(const Value& value, KeyedArchiver& archiver)
    {
        switch (value.kind()) {
        case Value::Kind::Absent: return 0;
        case Value::Kind::Null:
            if (!nullObject) {
                objects.emplace_back(Dictionary{{kClassKey, uid(builtinClass(kNullClass))}});
                nullObject = objects.size() - 1;
            }
            return *nullObject;
        case Value::Kind::Bool: return scalar('b', value.asBool() ? "1" : "0", value);
        case Value::Kind::Int: return scalar('i', bitsOf(value.asInt64()), value);
        case Value::Kind::UInt: return scalar('u', bitsOf(value.asUInt64()), value);
        case Value::Kind::Float: return scalar('f', bitsOf(value.floatValue()), value);
        case Value::Kind::Double: return scalar('d', bitsOf(value.asDouble()), value);
        case Value::Kind::String: return scalar('s', value.asString(), value);
        // Data is appended on each use, without sharing.
        case Value::Kind::Data: objects.push_back(value); return objects.size() - 1;
        case Value::Kind::Date: {
            double seconds = value.asDate().timeIntervalSinceReferenceDate();
            Dictionary date{{kClassKey, uid(builtinClass(kDateClass))}, {kTimeKey, seconds}};
            // Dates are shared by their seconds under their own tag 't', so they never merge with
            // a plain double of the same bits.
            return scalar('t', bitsOf(seconds), Value(date));
        }
        case Value::Kind::Decimal: return encodeDecimal(value.asDecimal());
        case Value::Kind::Array: return encodeArray(value, archiver);
        case Value::Kind::Dictionary: return encodeDictionary(value, archiver);
        case Value::Kind::Object: return encodeObject(value, archiver);
        case Value::Kind::Set:
        case Value::Kind::OrderedSet:
        case Value::Kind::IndexSet:
        case Value::Kind::MapTable: break;
        }
        raise("a value of this kind cannot be archived: " + value.description());
    }

    uint64_t encodeDecimal(const Decimal& decimal)
    {
        // The platform's form: up to eight little-endian 16-bit words of mantissa; NaN is a
        // negative number without mantissa.
        unsigned __int128 mantissa = decimal.isNaN() ? 0 : decimal.mantissa();
        // Example: mantissa 70000 is 0x11170, giving words 0x1170 and 0x0001, bytes 70 11 01 00
        // followed by zeros, and words = 2; a zero mantissa gives words = 0.
        uint8_t bytes[16] = {};
        int words = 0;
        for (int i = 0; i < 8; ++i) {
            uint16_t word = static_cast<uint16_t>(mantissa >> (16 * i));
            bytes[2 * i] = static_cast<uint8_t>(word & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
            if (word != 0)
                words = i + 1;
        }
        // Byte order 1 marks the little-endian words written above; the unarchiver reads 2 as
        // big-endian and anything else as little-endian.
        Dictionary number{
            {kClassKey, uid(builtinClass(kDecimalNumberClass))},
            {kExponentKey, static_cast<int64_t>(decimal.isNaN() ? 0 : decimal.exponent())},
            {kLengthKey, static_cast<int64_t>(words)},
            {kNegativeKey, decimal.isNaN() || decimal.isNegative()},
            {kCompactKey, true},
            {kMantissaByteOrderKey, static_cast<int64_t>(1)},
            {kMantissaKey, Data(bytes, sizeof bytes)},
        };
        objects.emplace_back(std::move(number));
        return objects.size() - 1;
    }

    void enter()
    {
        // Counted before the slot is reserved, so the level that goes past kMaxDepth raises before
        // taking a slot.
        if (++depth > kMaxDepth)
            raise("the graph nests deeper than 256 levels");
    }

    uint64_t encodeArray(const Value& value, KeyedArchiver& archiver)
    {
        const Array& array = value.asArray();
        const void* identity = value.objectIdentity();
        if (auto found = identities.find(identity); found != identities.end())
            return found->second;
        enter();
        uint64_t own = reserve();
        // Registered before the elements are encoded, so an element that leads back to this array
        // gets own instead of recursing forever.
        identities.emplace(identity, own);
        keepAlive.push_back(value);
        Array references;
        references.reserve(array.size());
        for (const Value& element : array)
            references.push_back(uid(encode(element, archiver)));
        objects[own] = Dictionary{{kClassKey, uid(builtinClass(kMutableArrayClass))},
                                  {kObjectsMemberKey, references}};
        --depth;
        return own;
    }

    uint64_t encodeDictionary(const Value& value, KeyedArchiver& archiver)
    {
        const Dictionary& dictionary = value.asDictionary();
        // A non-empty dictionary is known by the address of its first entry; the few empty
        // ones are compared one by one.
        const void* identity = dictionary.empty() ? nullptr : &*dictionary.begin();
        if (identity) {
            if (auto found = identities.find(identity); found != identities.end())
                return found->second;
        } else {
            for (const auto& [seen, index] : emptyDictionaries) {
                if (seen.isSameDictionary(dictionary))
                    return index;
            }
        }
        enter();
        uint64_t own = reserve();
        if (identity)
            identities.emplace(identity, own);
        else
            emptyDictionaries.emplace_back(dictionary, own);
        keepAlive.push_back(value);
        Array keys;
        Array members;
        keys.reserve(dictionary.size());
        members.reserve(dictionary.size());
        for (const auto& [key, member] : dictionary) {
            // Keys become shared text entries, so a key and an equal text value elsewhere use one
            // entry.
            keys.push_back(uid(scalar('s', key, Value(key))));
            members.push_back(uid(encode(member, archiver)));
        }
        objects[own] = Dictionary{{kClassKey, uid(builtinClass(kMutableDictionaryClass))},
                                  {kKeysMemberKey, keys},
                                  {kObjectsMemberKey, members}};
        --depth;
        return own;
    }

    uint64_t encodeObject(const Value& value, KeyedArchiver& archiver)
    {
        const std::shared_ptr<Object>& object = value.asObject();
        if (auto found = identities.find(object.get()); found != identities.end())
            return found->second;
        // Checked before enter() and reserve(), so a refused object raises without having reserved
        // a slot or counted a level.
        auto* coding = dynamic_cast<const Coding*>(object.get());
        std::string name = object->className();
        if (!coding)
            raise("objects of class " + name + " do not implement keyed coding");
        if (name.empty() || name == "NSObject")
            raise("a codable class must name itself through className()");
        enter();
        uint64_t own = reserve();
        identities.emplace(object.get(), own);
        keepAlive.push_back(value);
        // The object's own dictionary starts with its class reference; encodeWithCoder then adds
        // its keys through the archiver's public methods, which write to encoding.back().
        encoding.push_back(
            Dictionary{{kClassKey, uid(classReference(name, codingClassChain(name)))}});
        coding->encodeWithCoder(archiver);
        // Moved into the slot reserved earlier, then popped so the enclosing object's dictionary
        // is innermost again.
        objects[own] = std::move(encoding.back());
        encoding.pop_back();
        --depth;
        return own;
    }

    void checkOpen() const
    {
        if (archive)
            raise("encoding after finishEncoding");
    }
};

KeyedArchiver::KeyedArchiver() : m_impl(std::make_unique<Impl>()) {}

KeyedArchiver::~KeyedArchiver() = default;

Data KeyedArchiver::archivedDataWithRootObject(const Value& rootObject)
{
    KeyedArchiver archiver;
    // The root goes into "$top" under "root"; encodedData() then finishes this local archiver.
    archiver.encodeObject(rootObject, kKeyedArchiveRootObjectKey);
    return archiver.encodedData();
}

bool KeyedArchiver::archiveRootObject(const Value& rootObject, const std::string& path,
                                      std::optional<Error>* error)
{
    return FileManager::defaultManager().createFileAtPath(
        path, archivedDataWithRootObject(rootObject), error);
}

void KeyedArchiver::encodeObject(const Value& object, std::string_view key)
{
    m_impl->checkOpen();
    // The reference is taken first: encoding may add dictionaries to the stack and remove them.
    Value reference = uid(m_impl->encode(object, *this));
    m_impl->encoding.back().set(escapeKey(key), std::move(reference));
}

void KeyedArchiver::encodeScalar(Value value, std::string_view key)
{
    m_impl->checkOpen();
    // Scalars sit inline in the dictionary of the object being encoded, not in "$objects", so they
    // take no reference.
    m_impl->encoding.back().set(escapeKey(key), std::move(value));
}

void KeyedArchiver::encodeBool(bool value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::encodeInt(int value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::encodeInt32(int32_t value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::encodeInt64(int64_t value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::encodeInteger(int64_t value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::encodeFloat(float value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::encodeDouble(double value, std::string_view key)
{
    encodeScalar(value, key);
}

void KeyedArchiver::finishEncoding()
{
    // Repeated calls keep the first archive.
    if (m_impl->archive)
        return;
    // The table is moved out; checkOpen() keeps later encoding away from the emptied vector.
    Array objects(std::move(m_impl->objects));
    Dictionary root{
        {kVersionKey, kVersion},
        {kArchiverKey, kArchiverName},
        {kTopKey, m_impl->encoding.front()},
        {kObjectsKey, objects},
    };
    std::optional<Error> error;
    auto data = BinaryPropertyList::write(root, &error);
    // A failure here comes from the property list writer, not from the caller's value, hence a
    // different exception name.
    if (!data)
        throw Exception("NSInternalInconsistencyException",
                        "KeyedArchiver: " + error->localizedDescription());
    m_impl->archive = std::move(*data);
    // Identities are no longer compared once the archive exists, so the kept values can be
    // released.
    m_impl->keepAlive.clear();
}

Data KeyedArchiver::encodedData()
{
    finishEncoding();
    // Later calls return the stored archive without encoding again.
    return *m_impl->archive;
}

} // namespace ns
