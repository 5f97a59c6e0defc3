/*
 * Writes and reads the binary property list format: a signature, the objects, a table of their
 * offsets, and a 32-byte trailer. The trailer gives the offset width, the reference width, the
 * object count, the top object and where the offset table begins. Writer flattens a Value tree
 * into a list of objects, placing each container before its children and sharing equal scalars;
 * serialize then lays out bytes, offsets and trailer. Reader checks the trailer first, then
 * follows references from the top object under bounds, depth, cycle and visit-count checks. Either
 * side reports the first failure it met through the Error.
 */
#include "foundation/BinaryPropertyList.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {

namespace {

constexpr std::string_view kSignature = "bplist00";
constexpr size_t kTrailerSize = 32;

// Object markers: the high nibble is the type, the low nibble a size or a count.
enum Marker : uint8_t {
    kFalse = 0x08,
    kTrue = 0x09,
    // kInt and kReal carry a size exponent in the low nibble, and kUID carries its size minus one.
    // kData, the strings and the containers carry a count there, with 0x0F meaning an integer
    // object follows that holds the count.
    kInt = 0x10,
    kReal = 0x20,
    kDate = 0x33,
    kData = 0x40,
    kASCIIString = 0x50,
    kUTF16String = 0x60,
    kUTF8String = 0x70,
    kUID = 0x80,
    kArray = 0xA0,
    kDictionary = 0xD0,
};

Error propertyListError(int code, std::string description)
{
    return Error::withDescription(kCocoaErrorDomain, code, std::move(description));
}

// The smallest of 1, 2, 4 or 8 bytes that holds the value; e.g. 300 gives 2.
int bytesFor(uint64_t value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

// Appends the low `size` bytes of value, most significant first; 300 with size 2 gives 0x01 0x2C.
void appendBigEndian(std::string& out, uint64_t value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// MARK: Writing

class Writer {
public:
    std::optional<Data> write(const Value& root, std::optional<Error>* error)
    {
        // add always puts the root at index 0: a container takes its own slot before its children,
        // and a scalar root is the first entry.
        size_t top = 0;
        if (!add(root, 0, &top)) {
            if (error)
                *error = propertyListError(kPropertyListWriteInvalidError, m_failure);
            return std::nullopt;
        }
        return serialize(top);
    }

private:
    // One object of the output: its bytes without references, and the objects it refers to
    // (a dictionary's keys first, then its values).
    struct Object {
        // The marker and inline bytes; for a container only the marker and its count, as serialize
        // appends the references.
        std::string head;
        // Indices into m_objects; serialize writes them at one width chosen from the object count.
        std::vector<size_t> references;
        uint8_t containerMarker = 0; // kArray or kDictionary; 0 for scalars
    };

    // One step on the way to the value being added: a dictionary key, or an array index when key
    // is null. fail turns the whole stack into text.
    struct PathItem {
        const std::string* key = nullptr;
        size_t index = 0;
    };

    // Scalars go through addScalar and are shared when equal, and containers recurse with depth +
    // 1. Sets, map tables, null, absent values and any object other than a PropertyListUID make
    // the write fail.
    bool add(const Value& value, int depth, size_t* index)
    {
        switch (value.kind()) {
        case Value::Kind::Bool:
            return addScalar('b', value.asBool() ? "1" : "0", index, [&] {
                return std::string(1, static_cast<char>(value.asBool() ? kTrue : kFalse));
            });
        case Value::Kind::Int:
        case Value::Kind::UInt: return addInteger(value, index);
        case Value::Kind::Float: {
            float number = value.floatValue();
            // The sharing key holds the float's native bytes; only the written head is big-endian.
            std::string bits(reinterpret_cast<const char*>(&number), sizeof number);
            return addScalar('f', bits, index, [&] {
                std::string head(1, static_cast<char>(kReal | 2));
                appendBigEndian(head, std::bit_cast<uint32_t>(number), 4);
                return head;
            });
        }
        case Value::Kind::Double:
        // Decimal is written with the double marker, so reading it back gives a double.
        case Value::Kind::Decimal: return addDouble('d', kReal | 3, value.doubleValue(), index);
        case Value::Kind::Date:
            // A date is a double of seconds since the reference date, after the kDate marker.
            return addDouble('t', kDate, value.asDate().timeIntervalSinceReferenceDate(), index);
        case Value::Kind::String: return addString(value.asString(), index);
        case Value::Kind::Data: {
            const Data& data = value.asData();
            return addScalar('x', std::string(data.view()), index, [&] {
                std::string head = lengthMarker(kData, data.length());
                head.append(data.view());
                return head;
            });
        }
        case Value::Kind::Array: return addArray(value.asArray(), depth, index);
        case Value::Kind::Dictionary: return addDictionary(value.asDictionary(), depth, index);
        case Value::Kind::Object:
            if (auto uid = value.asObjectOf<PropertyListUID>())
                return addUID(uid->value(), index);
            return fail("an object of class " + value.asObject()->className());
        case Value::Kind::Set:
        case Value::Kind::OrderedSet:
        case Value::Kind::IndexSet:
        case Value::Kind::MapTable:
            return fail("a set or map table (property lists hold arrays and dictionaries)");
        case Value::Kind::Null: return fail("the null object");
        case Value::Kind::Absent: return fail("an absent value");
        }
        return fail("an unknown value");
    }

    template <typename MakeHead>
    bool addScalar(char tag, const std::string& payload, size_t* index, MakeHead makeHead)
    {
        // Equal scalars are written once and shared, as the platform's writer does.
        std::string key;
        key.reserve(payload.size() + 1);
        key.push_back(tag);
        key.append(payload);
        auto [found, inserted] = m_unique.try_emplace(std::move(key), m_objects.size());
        if (inserted)
            m_objects.push_back(Object{makeHead(), {}, 0});
        *index = found->second;
        return true;
    }

    bool addInteger(const Value& value, size_t* index)
    {
        // Only UInt values above INT64_MAX take the 16-byte form; e.g. 2^63 is written as high 0,
        // low 0x8000000000000000.
        bool huge = value.kind() == Value::Kind::UInt &&
                    value.asUInt64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        uint64_t bits = huge ? value.asUInt64() : static_cast<uint64_t>(value.asInt64());
        std::string payload(reinterpret_cast<const char*>(&bits), sizeof bits);
        return addScalar(huge ? 'u' : 'i', payload, index, [&] {
            std::string head;
            if (huge) {
                // The format's unsigned form: a 16-byte integer whose high half is zero.
                head.push_back(static_cast<char>(kInt | 4));
                appendBigEndian(head, 0, 8);
                appendBigEndian(head, bits, 8);
            } else if (static_cast<int64_t>(bits) < 0) {
                head.push_back(static_cast<char>(kInt | 3));
                appendBigEndian(head, bits, 8);
            } else {
                int size = bytesFor(bits);
                // The exponent is the log2 of the size: 1, 2, 4, 8 give 0, 1, 2, 3. So 300 becomes
                // 0x11 0x01 0x2C.
                head.push_back(static_cast<char>(kInt | std::countr_zero(unsigned(size))));
                appendBigEndian(head, bits, size);
            }
            return head;
        });
    }

    bool addDouble(char tag, uint8_t marker, double number, size_t* index)
    {
        uint64_t bits = std::bit_cast<uint64_t>(number);
        std::string payload(reinterpret_cast<const char*>(&bits), sizeof bits);
        return addScalar(tag, payload, index, [&] {
            std::string head(1, static_cast<char>(marker));
            appendBigEndian(head, bits, 8);
            return head;
        });
    }

    bool addString(const std::string& text, size_t* index)
    {
        return addScalar('s', text, index, [&] {
            bool ascii = true;
            for (unsigned char byte : text)
                ascii = ascii && byte < 0x80;
            // Written as ASCII only when every byte is below 0x80; the count is then the byte
            // length.
            if (ascii) {
                std::string head = lengthMarker(kASCIIString, text.size());
                head.append(text);
                return head;
            }
            // Bytes that are not UTF-8 become U+FFFD: the format holds only Unicode text.
            std::u16string units = text::toUTF16(text);
            // The count is in UTF-16 units, not bytes: "é" gives 0x61 0x00 0xE9.
            std::string head = lengthMarker(kUTF16String, units.size());
            for (char16_t unit : units)
                appendBigEndian(head, unit, 2);
            return head;
        });
    }

    bool addUID(uint64_t value, size_t* index)
    {
        std::string payload(reinterpret_cast<const char*>(&value), sizeof value);
        return addScalar('r', payload, index, [&] {
            int size = bytesFor(value);
            // The low nibble holds size - 1, so sizes 1, 2, 4 and 8 give markers 0x80, 0x81, 0x83
            // and 0x87.
            std::string head(1, static_cast<char>(kUID | (size - 1)));
            appendBigEndian(head, value, size);
            return head;
        });
    }

    bool addArray(const Array& array, int depth, size_t* index)
    {
        if (depth >= BinaryPropertyList::kMaxDepth)
            return fail("containers nested deeper than 512 levels (or one that contains itself)");
        // The array takes its slot before its elements, so its index is lower than theirs; the
        // references are filled in after the loop.
        size_t own = m_objects.size();
        m_objects.push_back(Object{lengthMarker(kArray, array.size()), {}, kArray});
        std::vector<size_t> references;
        references.reserve(array.size());
        for (size_t i = 0; i < array.size(); ++i) {
            m_path.push_back(PathItem{nullptr, i});
            size_t child = 0;
            // When a child fails, fail has already built the message from the current m_path, and
            // write returns at once.
            if (!add(array[i], depth + 1, &child))
                return false;
            m_path.pop_back();
            references.push_back(child);
        }
        m_objects[own].references = std::move(references);
        *index = own;
        return true;
    }

    bool addDictionary(const Dictionary& dictionary, int depth, size_t* index)
    {
        if (depth >= BinaryPropertyList::kMaxDepth)
            return fail("containers nested deeper than 512 levels (or one that contains itself)");
        size_t own = m_objects.size();
        m_objects.push_back(Object{lengthMarker(kDictionary, dictionary.size()), {}, kDictionary});
        std::vector<size_t> keys;
        std::vector<size_t> values;
        keys.reserve(dictionary.size());
        values.reserve(dictionary.size());
        for (const auto& [key, value] : dictionary) {
            size_t keyIndex = 0;
            // Keys always go through addString, so a key equal to a string value elsewhere shares
            // one object with it; addString always returns true.
            addString(key, &keyIndex);
            m_path.push_back(PathItem{&key, 0});
            size_t valueIndex = 0;
            if (!add(value, depth + 1, &valueIndex))
                return false;
            m_path.pop_back();
            keys.push_back(keyIndex);
            values.push_back(valueIndex);
        }
        // All key references come first, then all value references: for {a: 1, b: 2} the slots are
        // a, b, 1, 2, which readContainer expects.
        keys.insert(keys.end(), values.begin(), values.end());
        m_objects[own].references = std::move(keys);
        *index = own;
        return true;
    }

    bool fail(const std::string& what)
    {
        std::string where;
        // Keys are joined with "." and indices appended in brackets: a key "items" then index 2
        // gives "items[2]", and index 0 then key "name" gives "[0].name".
        for (const PathItem& item : m_path) {
            if (item.key)
                where += (where.empty() ? "" : ".") + *item.key;
            else
                where += "[" + std::to_string(item.index) + "]";
        }
        m_failure = "Could not write the property list: " + what + " at " +
                    (where.empty() ? std::string("the root") : "\"" + where + "\"") +
                    " cannot be stored in a property list";
        return false;
    }

    static std::string lengthMarker(uint8_t type, size_t count)
    {
        std::string head;
        // Counts up to 14 fit the low nibble. From 15 on, the nibble is 0x0F and an integer object
        // follows, so an array of 300 gives 0xAF 0x11 0x01 0x2C.
        if (count < 15) {
            head.push_back(static_cast<char>(type | count));
            return head;
        }
        head.push_back(static_cast<char>(type | 0x0F));
        int size = bytesFor(count);
        head.push_back(static_cast<char>(kInt | std::countr_zero(unsigned(size))));
        appendBigEndian(head, count, size);
        return head;
    }

    Data serialize(size_t top) const
    {
        // The reference width comes from the object count, which is above every index a reference
        // can hold.
        int referenceSize = bytesFor(m_objects.size());
        std::string out(kSignature);
        std::vector<uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const Object& object : m_objects) {
            offsets.push_back(out.size());
            out.append(object.head);
            for (size_t reference : object.references)
                appendBigEndian(out, reference, referenceSize);
        }
        uint64_t offsetTable = out.size();
        // Offsets grow through the loop, so the last one is the largest and sets the offset width.
        int offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
        for (uint64_t offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // Six unused bytes, the two widths, then count, top and offset-table position as 8-byte
        // fields: 32 bytes, matching kTrailerSize.
        out.append(6, '\0');
        out.push_back(static_cast<char>(offsetSize));
        out.push_back(static_cast<char>(referenceSize));
        appendBigEndian(out, m_objects.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, offsetTable, 8);
        return Data(out.data(), out.size());
    }

    std::vector<Object> m_objects;
    std::unordered_map<std::string, size_t> m_unique;
    std::vector<PathItem> m_path;
    std::string m_failure;
};

// MARK: Reading

class Reader {
public:
    // The Reader points into data's bytes and copies them only when it builds a Value.
    explicit Reader(const Data& data) : m_bytes(data.bytes()), m_size(data.length()) {}

    std::optional<Value> read(std::optional<Error>* error)
    {
        std::optional<Value> root;
        if (readTrailer())
            root = readObject(m_topObject, 0);
        if (!root && error)
            *error = propertyListError(kPropertyListReadCorruptError,
                                       "Could not read the binary property list: " + m_failure);
        return root;
    }

private:
    // Only the first message is kept, so the innermost cause survives the failures returned above
    // it.
    bool fail(std::string what)
    {
        if (m_failure.empty())
            m_failure = std::move(what);
        return false;
    }

    // Does no bounds check; every caller has checked the range first with fits or the trailer
    // checks.
    uint64_t bigEndian(size_t offset, size_t size) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = (value << 8) | m_bytes[offset + i];
        return value;
    }

    bool readTrailer()
    {
        // The smallest possible input: the signature, one object byte, one offset byte and the
        // trailer, 42 bytes.
        if (m_size < kSignature.size() + 1 + 1 + kTrailerSize ||
            std::memcmp(m_bytes, kSignature.data(), 7) != 0) {
            return fail("the data is too short or lacks the signature");
        }
        // The trailer's last 32 bytes: six unused, offset width at 6, reference width at 7, then
        // count, top and offset table at 8, 16 and 24.
        size_t trailer = m_size - kTrailerSize;
        m_offsetSize = m_bytes[trailer + 6];
        m_referenceSize = m_bytes[trailer + 7];
        uint64_t objectCount = bigEndian(trailer + 8, 8);
        m_topObject = bigEndian(trailer + 16, 8);
        uint64_t offsetTable = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return fail("the trailer gives impossible sizes");
        if (objectCount == 0 || m_topObject >= objectCount)
            return fail("the trailer names no valid top object");
        // The offset table must start after the signature and at least one object byte, end before
        // the trailer, and hold every entry. Dividing avoids overflow; e.g. trailer at 100, table
        // at 90 and width 2 allow at most 5 objects.
        if (offsetTable < kSignature.size() + 1 || offsetTable > trailer ||
            objectCount > (trailer - offsetTable) / m_offsetSize) {
            return fail("the offset table lies outside the data");
        }
        m_objectCount = objectCount;
        m_offsetTable = offsetTable;
        // Objects end where the offset table starts; every later read must lie below this point.
        m_objectsEnd = offsetTable;
        m_state.assign(objectCount, State::Unvisited);
        // Without shared containers every object is reached once per reference to it, and
        // references take at least a byte each; anything far beyond that is a crafted file.
        m_visitBudget = 2 * m_offsetTable + 1024;
        return true;
    }

    std::optional<size_t> objectOffset(uint64_t index)
    {
        uint64_t offset = bigEndian(m_offsetTable + index * m_offsetSize, m_offsetSize);
        // An offset inside the object area guarantees that readAt can read the marker byte there.
        if (offset < kSignature.size() || offset >= m_objectsEnd) {
            fail("object " + std::to_string(index) + " lies outside the object area");
            return std::nullopt;
        }
        return static_cast<size_t>(offset);
    }

    // Whether `length` bytes from `offset` lie inside the object area.
    bool fits(size_t offset, uint64_t length)
    {
        // Comparing against the remaining space, not offset + length, keeps the check from
        // overflowing.
        if (offset > m_objectsEnd || length > m_objectsEnd - offset)
            return fail("an object runs past the end of the object area");
        return true;
    }

    // The count of a container, string or data: the marker's low nibble, or an integer after it.
    std::optional<uint64_t> readCount(uint8_t marker, size_t* cursor)
    {
        uint64_t count = marker & 0x0F;
        if (count != 0x0F)
            return count;
        if (!fits(*cursor, 1))
            return std::nullopt;
        uint8_t intMarker = m_bytes[*cursor];
        // The count must be an integer of 1, 2, 4 or 8 bytes; a 16-byte integer is refused here.
        if ((intMarker & 0xF0) != kInt || (intMarker & 0x0F) > 3) {
            fail("a length is not a plain integer");
            return std::nullopt;
        }
        size_t size = size_t(1) << (intMarker & 0x0F);
        if (!fits(*cursor + 1, size))
            return std::nullopt;
        count = bigEndian(*cursor + 1, size);
        *cursor += 1 + size;
        return count;
    }

    std::optional<Value> readObject(uint64_t index, int depth)
    {
        if (index >= m_objectCount) {
            fail("a reference points past the object table");
            return std::nullopt;
        }
        // Every visit is counted, including repeated visits to a shared object reached through
        // several references.
        if (m_visitBudget-- == 0) {
            fail("shared containers make the data expand beyond reason");
            return std::nullopt;
        }
        // An object is InProgress only while it is on the current chain of reads. It returns to
        // Unvisited afterwards, so a shared object can be read again through another reference,
        // under the visit budget.
        if (m_state[index] == State::InProgress) {
            fail("object " + std::to_string(index) + " contains itself");
            return std::nullopt;
        }
        auto offset = objectOffset(index);
        if (!offset)
            return std::nullopt;
        m_state[index] = State::InProgress;
        std::optional<Value> value = readAt(*offset, depth);
        m_state[index] = State::Unvisited;
        return value;
    }

    std::optional<Value> readAt(size_t offset, int depth)
    {
        uint8_t marker = m_bytes[offset];
        size_t cursor = offset + 1;
        uint8_t low = marker & 0x0F;
        switch (marker & 0xF0) {
        case 0x00:
            // Other markers with a zero high nibble fall through to the unknown-marker failure.
            if (marker == kFalse || marker == kTrue)
                return Value(marker == kTrue);
            break;
        case kInt: return readInteger(low, cursor);
        case kReal:
            if (low == 2 && fits(cursor, 4))
                return Value(std::bit_cast<float>(static_cast<uint32_t>(bigEndian(cursor, 4))));
            if (low == 3 && fits(cursor, 8))
                return Value(std::bit_cast<double>(bigEndian(cursor, 8)));
            // Reals of other sizes are unknown markers. When fits fails for size 2 or 3, its
            // message is already set and the read just returns nothing.
            if (low != 2 && low != 3)
                break;
            return std::nullopt;
        case 0x30:
            if (marker != kDate)
                break;
            if (!fits(cursor, 8))
                return std::nullopt;
            return Value(Date::fromTimeIntervalSinceReferenceDate(
                std::bit_cast<double>(bigEndian(cursor, 8))));
        case kData: {
            auto length = readCount(marker, &cursor);
            if (!length || !fits(cursor, *length))
                return std::nullopt;
            // The bytes are copied into the Data, so the Value does not point into the input.
            return Value(Data(m_bytes + cursor, static_cast<size_t>(*length)));
        }
        case kASCIIString:
        case kUTF8String:
        case kUTF16String: return readString(marker, cursor);
        case kUID: {
            // The low nibble plus one is the size, which may be 1 to 8 bytes.
            if (low + 1u > 8) {
                fail("a reference has an impossible size");
                return std::nullopt;
            }
            if (!fits(cursor, low + 1u))
                return std::nullopt;
            return Value(std::make_shared<PropertyListUID>(bigEndian(cursor, low + 1u)));
        }
        case kArray:
        case kDictionary: return readContainer(marker, cursor, depth);
        default: break;
        }
        fail("an object has the unknown marker " + std::to_string(marker));
        return std::nullopt;
    }

    std::optional<Value> readInteger(uint8_t sizeExponent, size_t cursor)
    {
        if (sizeExponent > 4) {
            fail("an integer has an impossible size");
            return std::nullopt;
        }
        size_t size = size_t(1) << sizeExponent;
        if (!fits(cursor, size))
            return std::nullopt;
        // Integers of 1, 2 or 4 bytes are unsigned, so 0x10 0xFF gives 255. Eight bytes are two's
        // complement, so 0x13 followed by eight 0xFF gives -1.
        if (size < 8)
            return Value(static_cast<int64_t>(bigEndian(cursor, size)));
        if (size == 8)
            return Value(static_cast<int64_t>(bigEndian(cursor, 8)));
        // 16 bytes: a 128-bit signed integer; only those that fit 64 bits are kept.
        uint64_t high = bigEndian(cursor, 8);
        uint64_t low = bigEndian(cursor + 8, 8);
        // Mirrors the writer: high 0 with the low top bit set gives the unsigned 2^63 and above.
        // All-ones high with a negative low is a negative number that fits 64 bits.
        if (high == 0)
            return static_cast<int64_t>(low) < 0 ? Value(low) : Value(static_cast<int64_t>(low));
        if (high == ~uint64_t(0) && static_cast<int64_t>(low) < 0)
            return Value(static_cast<int64_t>(low));
        fail("an integer is out of the 64-bit range");
        return std::nullopt;
    }

    std::optional<Value> readString(uint8_t marker, size_t cursor)
    {
        auto count = readCount(marker, &cursor);
        if (!count)
            return std::nullopt;
        if ((marker & 0xF0) == kUTF16String) {
            // Checking the count against half the area first keeps the doubling from overflowing.
            if (*count > m_objectsEnd / 2 || !fits(cursor, *count * 2)) {
                fail("a string runs past the end of the object area");
                return std::nullopt;
            }
            std::u16string units(static_cast<size_t>(*count), u'\0');
            for (size_t i = 0; i < units.size(); ++i)
                units[i] = static_cast<char16_t>(bigEndian(cursor + 2 * i, 2));
            return Value(text::fromUTF16(units));
        }
        if (!fits(cursor, *count))
            return std::nullopt;
        std::string_view bytes(reinterpret_cast<const char*>(m_bytes + cursor),
                               static_cast<size_t>(*count));
        if ((marker & 0xF0) == kUTF8String) {
            // Texts are UTF-8 everywhere above this reader; bytes that are not cannot be held.
            if (!text::isValidUTF8(bytes)) {
                fail("a UTF-8 string holds bytes that are not UTF-8");
                return std::nullopt;
            }
            return Value(std::string(bytes));
        }
        // ASCII strings from lenient writers may carry Latin-1 bytes; keep them as characters.
        std::string text;
        text.reserve(bytes.size());
        for (unsigned char byte : bytes) {
            if (byte < 0x80) {
                text.push_back(static_cast<char>(byte));
            } else {
                // A byte of 0x80 or more becomes its two-byte UTF-8 form as a Latin-1 character:
                // 0xE9 becomes 0xC3 0xA9.
                text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
                text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
            }
        }
        return Value(std::move(text));
    }

    std::optional<Value> readContainer(uint8_t marker, size_t cursor, int depth)
    {
        if (depth >= BinaryPropertyList::kMaxDepth) {
            fail("containers are nested deeper than 512 levels");
            return std::nullopt;
        }
        auto count = readCount(marker, &cursor);
        if (!count)
            return std::nullopt;
        bool isDictionary = (marker & 0xF0) == kDictionary;
        // A dictionary holds key references followed by value references, so it has twice as many
        // slots as entries.
        uint64_t slots = isDictionary ? *count * 2 : *count;
        // Bounding the count by the area size keeps slots * m_referenceSize from overflowing
        // before fits checks it.
        if (*count > m_objectsEnd || !fits(cursor, slots * m_referenceSize))
            return std::nullopt;
        auto reference = [&](uint64_t slot) {
            return bigEndian(cursor + static_cast<size_t>(slot) * m_referenceSize, m_referenceSize);
        };
        if (!isDictionary) {
            Array array;
            array.reserve(static_cast<size_t>(*count));
            for (uint64_t i = 0; i < *count; ++i) {
                auto element = readObject(reference(i), depth + 1);
                if (!element)
                    return std::nullopt;
                array.push_back(std::move(*element));
            }
            return Value(std::move(array));
        }
        Dictionary dictionary;
        dictionary.reserve(static_cast<size_t>(*count));
        for (uint64_t i = 0; i < *count; ++i) {
            auto key = readObject(reference(i), depth + 1);
            if (!key)
                return std::nullopt;
            if (!key->isString()) {
                fail("a dictionary key is not a string");
                return std::nullopt;
            }
            // The value of key i sits in slot count + i, after all the keys, as addDictionary
            // writes it.
            auto value = readObject(reference(*count + i), depth + 1);
            if (!value)
                return std::nullopt;
            dictionary.set(key->asString(), std::move(*value));
        }
        return Value(std::move(dictionary));
    }

    // Only the chain currently being read is marked, which is what detects a container that
    // contains itself.
    enum class State : uint8_t { Unvisited, InProgress };

    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_offsetSize = 0;
    size_t m_referenceSize = 0;
    uint64_t m_objectCount = 0;
    uint64_t m_topObject = 0;
    size_t m_offsetTable = 0;
    size_t m_objectsEnd = 0;
    // Set by readTrailer and lowered by each readObject; zero stops the read.
    uint64_t m_visitBudget = 0;
    std::vector<State> m_state;
    std::string m_failure;
};

} // namespace

bool BinaryPropertyList::hasSignature(const Data& data)
{
    return data.length() >= 7 && std::memcmp(data.bytes(), kSignature.data(), 7) == 0;
}

std::optional<Data> BinaryPropertyList::write(const Value& root, std::optional<Error>* error)
{
    // Each call uses a new Writer, so no objects or sharing carry over between writes.
    return Writer().write(root, error);
}

std::optional<Value> BinaryPropertyList::read(const Data& data, std::optional<Error>* error)
{
    // Each call uses a new Reader over the given data, with its own state and budget.
    return Reader(data).read(error);
}

} // namespace ns
