/*
 * Reads keyed archives back into values. forReadingFromData checks the property list's shape, and
 * decoding then resolves references from "$top" through the "$objects" table.
 * Impl::decodeReference turns each index into a value and caches it in decoded, so shared
 * references come back as one value. Arrays, dictionaries and app objects are cached before their
 * members are decoded, which lets cycles through app objects close. App objects are made by a
 * registered factory and filled by initWithCoder, which reads its keys through the public decode
 * methods; the Scope stack makes those methods read that object's dictionary. Malformed entries
 * raise NSInvalidUnarchiveOperationException, which the one-call functions turn into errors or
 * rethrow.
 */
#include "foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Coding.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/PropertyListUID.h"

namespace ns {

using namespace detail::keyed;

namespace {

// Raised by unarchiveObjectWithData when the data is not a keyed archive at all.
constexpr const char* kInvalidArgument = "NSInvalidArgumentException";
constexpr const char* kInvalidUnarchiveOperation = "NSInvalidUnarchiveOperationException";
// Bounds the nesting of decodeReference calls for entries not yet decoded, plain entries included.
constexpr int kMaxDepth = 256;

[[noreturn]] void raiseCorrupt(const std::string& reason)
{
    throw Exception(kInvalidUnarchiveOperation, "KeyedUnarchiver: " + reason);
}

// Wraps a key in parentheses for messages, so an empty key still shows as "()".
std::string keyText(std::string_view key)
{
    return "(" + std::string(key) + ")";
}

Error coderError(const std::string& description)
{
    // The errors this file reports all use this domain and code, with the description telling what
    // failed.
    return Error::withDescription(kCocoaErrorDomain, kCoderReadCorruptError, description);
}

// What a decoded value is, in the platform's class names, for messages.
std::string kindName(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Absent: return "nil";
    case Value::Kind::Null: return kNullClass;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Float:
    case Value::Kind::Double: return "NSNumber";
    case Value::Kind::Decimal: return kDecimalNumberClass;
    case Value::Kind::String: return kStringClass;
    case Value::Kind::Data: return kDataClass;
    case Value::Kind::Date: return kDateClass;
    case Value::Kind::Array: return kArrayClass;
    case Value::Kind::Dictionary: return kDictionaryClass;
    // App objects report the class name they give themselves.
    case Value::Kind::Object: return value.asObject()->className();
    case Value::Kind::Set: return "NSSet";
    case Value::Kind::OrderedSet: return "NSOrderedSet";
    case Value::Kind::IndexSet: return "NSIndexSet";
    case Value::Kind::MapTable: return "NSMapTable";
    }
    return "?";
}

std::optional<uint64_t> uidOf(const Value& value)
{
    // Nullopt for anything that is not a UID, including a plain integer.
    if (auto reference = value.asObjectOf<PropertyListUID>())
        return reference->value();
    return std::nullopt;
}

} // namespace

struct KeyedUnarchiver::Impl {
    // The archive's "$objects" table; references are indexes into it.
    Array objects;
    // One slot per table entry: nullopt until decoded, then the value, which is an absent Value
    // when the entry decodes to nil.
    std::vector<std::optional<Value>> decoded;
    // The arrays, dictionaries and app objects whose members are being decoded, innermost
    // last (index, whether it is an app object), and a flag per index for a quick test.
    std::vector<std::pair<uint64_t, bool>> inProgress;
    std::vector<uint8_t> isInProgress;
    // The dictionaries of the objects being decoded, innermost last; the first is "$top".
    std::vector<Dictionary> decoding;
    int depth = 0;
    // Set by finishDecoding; only decodeObjectForKey tests it.
    bool finished = false;

    // The dictionary the decode methods read: "$top" at the outermost level, otherwise that of the
    // app object whose initWithCoder is running.
    const Dictionary& current() const { return decoding.back(); }

    // Keeps the decoding stack right when an object's initWithCoder raises.
    struct Scope {
        Impl& impl;
        Scope(Impl& owner, Dictionary dictionary) : impl(owner)
        {
            impl.decoding.push_back(std::move(dictionary));
        }
        ~Scope() { impl.decoding.pop_back(); }
    };

    struct Building {
        Impl& impl;
        Building(Impl& owner, uint64_t index, bool isObject) : impl(owner)
        {
            impl.inProgress.emplace_back(index, isObject);
            impl.isInProgress[index] = 1;
        }
        // Building objects nest strictly last-in first-out, so the destructor can clear the
        // innermost entry; the mark is cleared even when a member raises.
        ~Building()
        {
            impl.isInProgress[impl.inProgress.back().first] = 0;
            impl.inProgress.pop_back();
        }
    };

    // An array or dictionary met again while its own members are decoded, with no app object
    // in between, contains itself: values cannot hold that (printing or comparing it would
    // never end). Through an app object it is an ordinary cycle of objects, as archived.
    void checkNotInsideItself(uint64_t index)
    {
        // Quick exit for the common case of a finished value shared by several parents.
        if (!isInProgress[index])
            return;
        for (auto entry = inProgress.rbegin(); entry != inProgress.rend(); ++entry) {
            // An app object between the two meetings makes this a legal cycle of objects.
            if (entry->second)
                return;
            if (entry->first == index)
                raiseCorrupt("the array or dictionary " + std::to_string(index) +
                             " contains itself");
        }
    }

    // After a failed decode, empties every array and dictionary made, so that members that
    // point back at each other are freed with the rest.
    void breakCycles()
    {
        for (auto& value : decoded) {
            // Entries never reached hold nothing to empty.
            if (!value)
                continue;
            if (value->isArray())
                Array(value->asArray()).clear();
            else if (value->isDictionary())
                Dictionary(value->asDictionary()).clear();
        }
    }

    struct Depth {
        Impl& impl;
        explicit Depth(Impl& owner) : impl(owner)
        {
            if (++impl.depth > kMaxDepth) {
                // The destructor does not run when the constructor throws, so the count is undone
                // here by hand.
                --impl.depth;
                raiseCorrupt("the archive nests deeper than 256 levels");
            }
        }
        ~Depth() { --impl.depth; }
    };

    Value decodeReference(uint64_t index, std::string_view key)
    {
        // Checked before index 0 and before decoded is indexed, since decoded has exactly one slot
        // per table entry.
        if (index >= objects.size())
            raiseCorrupt("the reference for key " + keyText(key) + " points past the objects");
        // Index 0 is the "$null" entry by layout, so it is nil without being read.
        if (index == 0)
            return Value();
        if (decoded[index]) {
            // A cached array or dictionary reached again inside its own members would make a value
            // contain itself, so the stack is checked before reuse.
            checkNotInsideItself(index);
            return *decoded[index];
        }
        Depth depthGuard(*this);
        const Value& entry = objects[index];
        switch (entry.kind()) {
        case Value::Kind::String:
            // A "$null" text elsewhere in the table also decodes as nil, uncached, so it is tested
            // on each visit.
            if (entry.asString() == kNullObject)
                return Value();
            [[fallthrough]];
        case Value::Kind::Bool:
        case Value::Kind::Int:
        case Value::Kind::UInt:
        case Value::Kind::Float:
        case Value::Kind::Double:
        case Value::Kind::Data:
        // Plain entries are their own values and are cached as they are; the archiver writes
        // numbers and texts this way, and a plain Date entry is accepted too.
        case Value::Kind::Date: decoded[index] = entry; return entry;
        case Value::Kind::Dictionary: return decodeInstance(index, entry.asDictionary(), key);
        default:
            // Arrays, UIDs and other kinds are not valid table entries.
            raiseCorrupt("object " + std::to_string(index) + " for key " + keyText(key) +
                         " is not an archived object");
        }
    }

    std::string classNameOf(const Dictionary& instance, uint64_t index)
    {
        // Example: {"$class": UID 3} with entry 3 being {"$classname": "NSDate", ...} gives
        // "NSDate"; a missing or mistyped step raises.
        auto classIndex = uidOf(instance.get(kClassKey));
        if (!classIndex || *classIndex >= objects.size())
            raiseCorrupt("object " + std::to_string(index) + " names no class");
        const Dictionary* classEntry = objects[*classIndex].ifDictionary();
        const Value* name = classEntry ? classEntry->find(kClassNameKey) : nullptr;
        if (!name || !name->isString())
            raiseCorrupt("object " + std::to_string(index) + " has a malformed class entry");
        return name->asString();
    }

    // The references of a container member ("NS.objects", "NS.keys").
    std::vector<uint64_t> references(const Dictionary& instance, const char* member,
                                     const std::string& className)
    {
        const Value* stored = instance.find(member);
        const Array* array = stored ? stored->ifArray() : nullptr;
        if (!array)
            raiseCorrupt(className + " lacks its " + member + " array");
        std::vector<uint64_t> indexes;
        indexes.reserve(array->size());
        // Only the type of each member is checked here; its range is checked when decodeReference
        // follows it.
        for (const Value& element : *array) {
            auto reference = uidOf(element);
            if (!reference)
                raiseCorrupt(className + " holds a member that is not a reference");
            indexes.push_back(*reference);
        }
        return indexes;
    }

    Value decodeInstance(uint64_t index, const Dictionary& instance, std::string_view key)
    {
        std::string className = classNameOf(instance, index);
        // Mutable and immutable class names decode to the same Array.
        if (className == kArrayClass || className == kMutableArrayClass) {
            auto members = references(instance, kObjectsMemberKey, className);
            Array array;
            array.reserve(members.size());
            // Registered before its elements are decoded, so a cycle comes back to it.
            decoded[index] = Value(array);
            // Marked as a plain container, so meeting this index again before an app object
            // intervenes raises.
            Building building(*this, index, false);
            for (uint64_t member : members)
                array.push_back(decodeReference(member, key));
            return Value(array);
        }
        if (className == kDictionaryClass || className == kMutableDictionaryClass) {
            auto keys = references(instance, kKeysMemberKey, className);
            auto members = references(instance, kObjectsMemberKey, className);
            // Keys and objects are paired by position, so the counts must match.
            if (keys.size() != members.size())
                raiseCorrupt(className + " has different numbers of keys and objects");
            Dictionary dictionary;
            dictionary.reserve(keys.size());
            decoded[index] = Value(dictionary);
            Building building(*this, index, false);
            for (size_t i = 0; i < keys.size(); ++i) {
                Value memberKey = decodeReference(keys[i], key);
                // Keys decode like any entry and must come out as texts; a key referring to
                // "$null" decodes to nil and raises here.
                if (!memberKey.isString())
                    raiseCorrupt(className + " has a key that is not a string");
                dictionary.set(memberKey.asString(), decodeReference(members[i], key));
            }
            return Value(dictionary);
        }
        // Value classes are cached only once made: they hold no references, so nothing can reach
        // them while they are being built.
        Value value = decodeValueInstance(className, instance, index, key);
        // Absent means the class is not a platform value class, since each value class yields a
        // non-absent value or raises.
        if (!value.isAbsent()) {
            decoded[index] = value;
            return value;
        }
        return decodeAppObject(className, instance, index, key);
    }

    // The platform classes that decode to plain values; absent for any other class.
    Value decodeValueInstance(const std::string& className, const Dictionary& instance,
                              uint64_t index, std::string_view key)
    {
        // One lambda gives every check below the same message; raiseCorrupt never returns.
        auto malformed = [&]() {
            raiseCorrupt("the " + className + " object " + std::to_string(index) + " for key " +
                         keyText(key) + " is malformed");
        };
        if (className == kDateClass) {
            Value time = instance.get(kTimeKey);
            if (!time.isNumber())
                malformed();
            // Any number kind is accepted, read as seconds since the reference date.
            return Value(Date::fromTimeIntervalSinceReferenceDate(time.doubleValue()));
        }
        if (className == kNullClass)
            return Value(null);
        if (className == kStringClass || className == kMutableStringClass) {
            Value text = instance.get(kStringKey);
            if (!text.isString())
                malformed();
            return text;
        }
        if (className == kDataClass || className == kMutableDataClass) {
            Value data = instance.get(kDataKey);
            if (!data.isData())
                malformed();
            return data;
        }
        if (className == kDecimalNumberClass)
            return decodeDecimal(instance, malformed);
        return Value();
    }

    template <typename Malformed>
    Value decodeDecimal(const Dictionary& instance, Malformed malformed)
    {
        Value exponent = instance.get(kExponentKey);
        Value length = instance.get(kLengthKey);
        Value negative = instance.get(kNegativeKey);
        Value mantissaBytes = instance.get(kMantissaKey);
        if (!exponent.isInteger() || !length.isInteger() || !mantissaBytes.isData())
            malformed();
        int64_t words = length.integerValue();
        const Data& bytes = mantissaBytes.asData();
        int64_t byteOrder = instance.get(kMantissaByteOrderKey).integerValue();
        // Bounds keep the loop below within the eight words of a 128-bit mantissa and within the
        // bytes present, and the exponent within Decimal's range.
        if (words < 0 || words > 8 || bytes.length() < static_cast<size_t>(words) * 2 ||
            exponent.integerValue() < Decimal::kMinExponent ||
            exponent.integerValue() > Decimal::kMaxExponent) {
            malformed();
        }
        // The archiver's form for NaN: negative with no mantissa words.
        if (words == 0 && negative.boolValue())
            return Value(Decimal::notANumber());
        unsigned __int128 mantissa = 0;
        // Highest word first, each shifting the rest up 16 bits. Example: length 2, byte order 1
        // and bytes 70 11 01 00 read 0x0001 then 0x1170, giving 0x11170 = 70000.
        for (int64_t i = words - 1; i >= 0; --i) {
            uint8_t first = bytes.bytes()[2 * i];
            uint8_t second = bytes.bytes()[2 * i + 1];
            uint16_t word =
                byteOrder == 2 ? uint16_t(first << 8 | second) : uint16_t(second << 8 | first);
            mantissa = (mantissa << 16) | word;
        }
        return Value(Decimal::fromMantissa(mantissa, static_cast<int>(exponent.integerValue()),
                                           negative.boolValue()));
    }

    Value decodeAppObject(const std::string& className, const Dictionary& instance, uint64_t index,
                          std::string_view key)
    {
        // classNameOf reads only "$classname", so an unregistered class is refused without trying
        // its class chain.
        CodingFactory factory = codingFactoryForClassName(className);
        if (!factory)
            raiseCorrupt("cannot decode object of class " + keyText(className) + " for key " +
                         keyText(key) + ": the class is not registered");
        std::shared_ptr<Object> object = factory();
        // A class whose decoding makes no object (an initWithCoder that gives nil) decodes as nil.
        if (!object) {
            // The nil result is cached, so later references to this entry give nil without calling
            // the factory again.
            decoded[index] = Value();
            return Value();
        }
        auto coding = std::dynamic_pointer_cast<Coding>(object);
        if (!coding)
            raiseCorrupt("objects of class " + keyText(className) +
                         " do not implement keyed coding");
        // Registered before its members are decoded, so a cycle comes back to it.
        decoded[index] = Value(object);
        // Marked as an app object, so a container reached again through it is an ordinary cycle
        // rather than self-containment.
        Building building(*this, index, true);
        // Makes this object's dictionary current during initWithCoder and restores the outer one
        // afterwards, even when it raises.
        Scope scope(*this, instance);
        // initWithCoder gets the public unarchiver, whose methods reach back into this Impl.
        coding->initWithCoder(*m_owner);
        return Value(object);
    }

    KeyedUnarchiver* m_owner = nullptr;
};

KeyedUnarchiver::KeyedUnarchiver(Key, Dictionary top, Array objects)
    : m_impl(std::make_unique<Impl>())
{
    // Sized from objects before it is moved into the Impl; after the move, objects would be empty.
    m_impl->decoded.resize(objects.size());
    m_impl->isInProgress.resize(objects.size());
    m_impl->objects = std::move(objects);
    // "$top" stays at the bottom of the decoding stack; decodeObjectForKey treats a stack of one
    // as the outermost level.
    m_impl->decoding.push_back(std::move(top));
    m_impl->m_owner = this;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::forReadingFromData(const Data& data,
                                                                     std::optional<Error>* error)
{
    std::optional<Error> readError;
    auto root = PropertyListSerialization::propertyListWithData(data, &readError);
    if (!root) {
        if (error)
            *error =
                coderError("The data is not a keyed archive: " + readError->localizedDescription());
        return nullptr;
    }
    const Dictionary* archive = root->ifDictionary();
    auto member = [&](const char* key) { return archive ? archive->find(key) : nullptr; };
    const Value* objectsValue = member(kObjectsKey);
    const Value* topValue = member(kTopKey);
    const Value* archiverValue = member(kArchiverKey);
    const Array* objects = objectsValue ? objectsValue->ifArray() : nullptr;
    const Dictionary* top = topValue ? topValue->ifDictionary() : nullptr;
    const std::string* archiver = archiverValue ? archiverValue->ifString() : nullptr;
    // "$version" is not checked; an empty table is refused because index 0 must exist.
    if (!objects || objects->empty() || !top || !archiver || *archiver != kArchiverName) {
        if (error)
            *error = coderError("The data is a property list but not a keyed archive (it lacks "
                                "\"$archiver\", \"$top\" or \"$objects\")");
        return nullptr;
    }
    return std::make_unique<KeyedUnarchiver>(Key{}, *top, *objects);
}

std::optional<Value> KeyedUnarchiver::unarchivedObjectFromData(const Data& data,
                                                               std::optional<Error>* error)
{
    auto unarchiver = forReadingFromData(data, error);
    if (!unarchiver)
        return std::nullopt;
    try {
        // The root is read from "$top" under "root", where archivedDataWithRootObject puts it.
        Value root = unarchiver->decodeObjectForKey(kKeyedArchiveRootObjectKey);
        unarchiver->finishDecoding();
        return root;
    } catch (const Exception& exception) {
        if (error)
            *error = coderError("Could not decode the keyed archive: " + exception.reason());
        return std::nullopt;
    }
}

std::optional<std::vector<KeyedUnarchiver::SalvagedElement>>
KeyedUnarchiver::salvageRootList(const Data& data)
{
    // Called without an error, so data that is not an archive just gives nullopt.
    auto unarchiver = forReadingFromData(data);
    if (!unarchiver)
        return std::nullopt;
    Impl& impl = *unarchiver->m_impl;
    const Array& objects = impl.objects;
    // The root, by its reference in "$top", and its class, by the reference in "$class".
    auto entryAt = [&](const Value& reference) -> const Dictionary* {
        auto index = uidOf(reference);
        return index && *index < objects.size() ? objects[*index].ifDictionary() : nullptr;
    };
    // The root is looked up in the table directly instead of through decodeObjectForKey, so the
    // root array is never built and each element can fail on its own.
    const Dictionary* root = entryAt(impl.current().get(escapeKey(kKeyedArchiveRootObjectKey)));
    const Dictionary* rootClass = root ? entryAt(root->get(kClassKey)) : nullptr;
    const std::string className = rootClass ? rootClass->get(kClassNameKey).stringValue() : "";
    const Value* membersValue = root ? root->find(kObjectsMemberKey) : nullptr;
    const Array* members = membersValue ? membersValue->ifArray() : nullptr;
    // Only a root of array class can be salvaged; any other root gives nullopt even if it would
    // decode.
    if (!members || (className != kArrayClass && className != kMutableArrayClass))
        return std::nullopt;

    std::vector<SalvagedElement> elements;
    std::vector<uint64_t> failed;
    for (size_t i = 0; i < members->size(); ++i) {
        const std::string key = std::to_string(i);
        auto reference = uidOf((*members)[i]);
        if (!reference) {
            elements.push_back({std::nullopt, "element " + key + " is not an object reference"});
            continue;
        }
        // A reference that failed is not retried: the failed attempt may have left its entry
        // registered and emptied by breakCycles, and a retry would return that instead of failing.
        if (std::find(failed.begin(), failed.end(), *reference) != failed.end()) {
            elements.push_back({std::nullopt, "the same object as one that cannot be decoded"});
            continue;
        }
        try {
            // decodeReference is called directly, bypassing decodeObjectForKey's cleanup, so
            // breakCycles runs in the handler below.
            elements.push_back({impl.decodeReference(*reference, key), {}});
        } catch (const Exception& exception) {
            impl.breakCycles();
            failed.push_back(*reference);
            elements.push_back({std::nullopt, exception.reason()});
        }
    }
    return elements;
}

void KeyedUnarchiver::reportUnexpectedRoot(const Value& root, std::optional<Error>* error)
{
    if (error)
        *error = coderError("The keyed archive's root object is of class " + kindName(root) +
                            ", not of the class asked for");
}

Value KeyedUnarchiver::unarchiveObjectWithData(const Data& data)
{
    std::optional<Error> error;
    auto unarchiver = forReadingFromData(data, &error);
    // Data that is not an archive raises NSInvalidArgumentException, while a corrupt entry inside
    // one raises NSInvalidUnarchiveOperationException from decoding.
    if (!unarchiver)
        throw Exception(kInvalidArgument, "KeyedUnarchiver: incomprehensible archive: " +
                                              error->localizedDescription());
    Value root = unarchiver->decodeObjectForKey(kKeyedArchiveRootObjectKey);
    unarchiver->finishDecoding();
    return root;
}

Value KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path)
{
    auto data = FileManager::defaultManager().contentsAtPath(path);
    // A file that cannot be read gives nil without raising.
    if (!data)
        return Value();
    try {
        return unarchiveObjectWithData(*data);
    } catch (const Exception& exception) {
        // The exception keeps its name; only the path is added to its reason.
        throw Exception(exception.name(), exception.reason() + " (file \"" + path + "\")");
    }
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const
{
    // Escaped as on the encoding side, so "$x" looks up "$$x".
    return m_impl->current().contains(escapeKey(key));
}

Value KeyedUnarchiver::decodeObjectForKey(std::string_view key)
{
    if (m_impl->finished)
        throw Exception(kInvalidUnarchiveOperation,
                        "KeyedUnarchiver: decoding after finishDecoding");
    Value stored = m_impl->current().get(escapeKey(key));
    // A missing key decodes as nil rather than raising.
    if (stored.isAbsent())
        return Value();
    auto reference = uidOf(stored);
    if (!reference)
        raiseCorrupt("the value for key " + keyText(key) + " is not an object reference");
    // Only the outermost call cleans up: an app class may catch a failure of its own members.
    bool outermost = m_impl->decoding.size() == 1;
    try {
        return m_impl->decodeReference(*reference, key);
    } catch (...) {
        if (outermost)
            m_impl->breakCycles();
        throw;
    }
}

namespace {

// A scalar stored under a key, as a number; 0 for a missing key.
Value scalarValue(const Dictionary& dictionary, std::string_view key)
{
    Value stored = dictionary.get(detail::keyed::escapeKey(key));
    // A missing key reads as the integer 0, so decodeBoolForKey gives false and decodeDoubleForKey
    // 0.0.
    if (stored.isAbsent())
        return Value(0);
    // Booleans are accepted alongside numbers; texts, references and other kinds raise.
    if (!stored.isNumber() && !stored.isBool())
        raiseCorrupt("the value for key " + keyText(key) + " is not a number");
    return stored;
}

int64_t integerWithin(const Value& value, std::string_view key, int64_t minimum, int64_t maximum)
{
    // Floating-point values are range-checked before the cast, since converting a double outside
    // int64_t's range is undefined behavior.
    if (value.isFloatingPoint()) {
        // The ranges are two's complement: whole parts from minimum to -minimum - 1 fit.
        double number = value.doubleValue();
        // Example for int32: minimum -2147483648 admits numbers above -2147483649.0 and below
        // 2147483648.0, so 2147483647.9 truncates to 2147483647; NaN fails both comparisons, which
        // is why the test is negated.
        if (!(number > double(minimum) - 1.0 && number < -double(minimum)))
            raiseCorrupt("the value for key " + keyText(key) + " is out of range");
        return static_cast<int64_t>(number);
    }
    // Unsigned values above the int64 maximum are refused here, before any conversion to int64_t.
    if (value.kind() == Value::Kind::UInt &&
        value.asUInt64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        raiseCorrupt("the value for key " + keyText(key) + " is out of range");
    }
    int64_t integer = value.integerValue();
    // Integers of every kind then meet the caller's bounds.
    if (integer < minimum || integer > maximum)
        raiseCorrupt("the value for key " + keyText(key) + " is out of range");
    return integer;
}

} // namespace

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key)
{
    return scalarValue(m_impl->current(), key).boolValue();
}

int KeyedUnarchiver::decodeIntForKey(std::string_view key)
{
    // int is decoded within the int32 range, then cast.
    return static_cast<int>(decodeInt32ForKey(key));
}

int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key)
{
    return static_cast<int32_t>(integerWithin(scalarValue(m_impl->current(), key), key,
                                              std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key)
{
    return integerWithin(scalarValue(m_impl->current(), key), key,
                         std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int64_t KeyedUnarchiver::decodeIntegerForKey(std::string_view key)
{
    return decodeInt64ForKey(key);
}

float KeyedUnarchiver::decodeFloatForKey(std::string_view key)
{
    return static_cast<float>(scalarValue(m_impl->current(), key).doubleValue());
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key)
{
    return scalarValue(m_impl->current(), key).doubleValue();
}

void KeyedUnarchiver::finishDecoding()
{
    // Later calls to decodeObjectForKey raise.
    m_impl->finished = true;
}

} // namespace ns
