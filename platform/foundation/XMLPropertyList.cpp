/*
 * Converts between Value trees and XML property-list text through libplist. write() walks a Value
 * with Writer, which builds a libplist node tree while keeping a path to the current member for
 * its failure message; plist_to_xml then turns the tree into text. read() first checks the raw
 * text (size, NUL bytes, container nesting), lets plist_from_xml build a tree, and walks it with
 * Reader. Reader refuses strings and keys that are not UTF-8 and dates at libplist's clamped ends,
 * and turns one-member "CF$UID" dictionaries into PropertyListUID objects. Both walks stop at
 * BinaryPropertyList::kMaxDepth nesting levels.
 */
#include "foundation/XMLPropertyList.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <plist/plist.h>

#include "foundation/BinaryPropertyList.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {

namespace {

// The only key of a dictionary that Reader turns into a PropertyListUID.
constexpr const char* kUIDKey = "CF$UID";

// Lets PlistNode own a libplist node and release it with plist_free.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

// Holds the function that releases a buffer, so text from plist_to_xml is released with
// plist_to_xml_free.
template <typename Free> struct BufferDeleter {
    Free free;
    void operator()(char* buffer) const { free(buffer); }
};

Error readError(std::string what)
{
    return Error::withDescription(kCocoaErrorDomain, kPropertyListReadCorruptError,
                                  "Could not read the XML property list: " + std::move(what));
}

// libplist's XML reader recurses once per nesting level; deep input would overflow the stack,
// so the nesting is measured on the text before libplist sees it.
bool nestingWithinLimit(std::string_view text)
{
    // depth counts array and dict tags that are open at the scan position.
    int depth = 0;
    size_t i = 0;
    // Moves i past the next end marker. An unclosed comment, CDATA section or declaration ends the
    // scan.
    auto skipPast = [&](std::string_view end) {
        size_t found = text.find(end, i);
        i = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        // Processing instructions and declarations such as DOCTYPE are skipped to the next '>'.
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipPast(">");
            continue;
        }
        bool closing = rest.starts_with("</");
        size_t nameStart = closing ? 2 : 1;
        // The name stops at whitespace, '/' or '>'. For example, "<dict/>" gives "dict" with
        // selfClosing true and leaves depth unchanged, while "<array>" adds one.
        size_t nameEnd = rest.find_first_of(" \t\r\n/>", nameStart);
        std::string_view name =
            rest.substr(nameStart, nameEnd == std::string_view::npos ? std::string_view::npos
                                                                     : nameEnd - nameStart);
        size_t close = rest.find('>');
        bool selfClosing = close != std::string_view::npos && close > 0 && rest[close - 1] == '/';
        // Only array and dict tags are counted. The check fails at the first opening tag that
        // would go past kMaxDepth.
        if (name == "array" || name == "dict") {
            if (closing)
                --depth;
            else if (!selfClosing && ++depth > BinaryPropertyList::kMaxDepth)
                return false;
        }
        // Scanning goes on after the tag's '>'. A tag with no '>' ends the scan.
        i = close == std::string_view::npos ? text.size() : i + close + 1;
    }
    return true;
}

// The value's decimal text goes through libplist's XML reader, the path that marks it as unsigned.
// If that reader fails, node stays null and the returned PlistNode is empty.
PlistNode unsignedNode(uint64_t value)
{
    // plist_new_uint cannot mark a value as unsigned; the XML reader does, and both writers
    // then keep the value above the signed range.
    std::string text =
        "<plist version=\"1.0\"><integer>" + std::to_string(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &node);
    return PlistNode(node);
}

// Builds a libplist tree from a Value, one node per value. Each failure returns null up the
// recursion, and the PlistNode owners free the partly built tree on the way. Because fail() runs
// before the current path element is popped, the message names the member that failed.
class Writer {
public:
    PlistNode convert(const Value& value, int depth)
    {
        switch (value.kind()) {
        case Value::Kind::Bool: return PlistNode(plist_new_bool(value.asBool() ? 1 : 0));
        // Signed integers go in as their 64-bit pattern, so -1 becomes 0xFFFFFFFFFFFFFFFF.
        case Value::Kind::Int: return PlistNode(plist_new_uint(uint64_t(value.asInt64())));
        case Value::Kind::UInt:
            // A value above INT64_MAX, such as 2^63, has the same pattern as a negative number, so
            // it is built through unsignedNode() instead.
            if (value.asUInt64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return unsignedNode(value.asUInt64());
            return PlistNode(plist_new_uint(value.asUInt64()));
        case Value::Kind::Float:
        case Value::Kind::Double:
        case Value::Kind::Decimal: return PlistNode(plist_new_real(value.doubleValue()));
        case Value::Kind::Date: {
            // Only whole seconds are kept, so 10.7 s becomes 10 s. Both int32 ends are refused
            // because Reader treats those ends as libplist's clamped values.
            double seconds = std::floor(value.asDate().timeIntervalSinceReferenceDate());
            if (!(seconds >= std::numeric_limits<int32_t>::min() + 1.0 &&
                  seconds <= std::numeric_limits<int32_t>::max() - 1.0)) {
                return fail("a date outside 1932-12-13T20:45:53Z to 2069-01-19T03:14:06Z");
            }
            return PlistNode(plist_new_date(static_cast<int32_t>(seconds), 0));
        }
        case Value::Kind::String: {
            const std::string& text = value.asString();
            // plist_new_string takes a C string and would cut the text at the zero.
            if (text.find('\0') != std::string::npos)
                return fail("a text holding a zero character");
            return PlistNode(plist_new_string(text.c_str()));
        }
        case Value::Kind::Data: {
            const Data& data = value.asData();
            return PlistNode(
                plist_new_data(reinterpret_cast<const char*>(data.bytes()), data.length()));
        }
        case Value::Kind::Array: {
            // Checked before descending, so a container that holds itself fails here instead of
            // recursing without end.
            if (depth >= BinaryPropertyList::kMaxDepth)
                return fail("containers nested deeper than 512 levels (or one that contains "
                            "itself)");
            PlistNode array(plist_new_array());
            const Array& elements = value.asArray();
            for (size_t i = 0; i < elements.size(); ++i) {
                m_path.push_back("[" + std::to_string(i) + "]");
                PlistNode element = convert(elements[i], depth + 1);
                if (!element)
                    return nullptr;
                m_path.pop_back();
                plist_array_append_item(array.get(), element.release());
            }
            return array;
        }
        case Value::Kind::Dictionary: {
            if (depth >= BinaryPropertyList::kMaxDepth)
                return fail("containers nested deeper than 512 levels (or one that contains "
                            "itself)");
            PlistNode dictionary(plist_new_dict());
            for (const auto& [key, member] : value.asDictionary()) {
                if (key.find('\0') != std::string::npos)
                    return fail("a key holding a zero character");
                // Indexes are appended as "[i]" and keys joined with '.', so a failing member
                // reads like "items[2].name".
                m_path.push_back((m_path.empty() ? "" : ".") + key);
                PlistNode node = convert(member, depth + 1);
                if (!node)
                    return nullptr;
                m_path.pop_back();
                // key.c_str() is why keys holding a zero are refused above.
                plist_dict_set_item(dictionary.get(), key.c_str(), node.release());
            }
            return dictionary;
        }
        case Value::Kind::Object:
            // The only objects written are PropertyListUID objects.
            if (auto uid = value.asObjectOf<PropertyListUID>())
                return PlistNode(plist_new_uid(uid->value()));
            return fail("an object of class " + value.asObject()->className());
        case Value::Kind::Set:
        case Value::Kind::OrderedSet:
        case Value::Kind::IndexSet:
        case Value::Kind::MapTable:
            return fail("a set or map table (property lists hold arrays and dictionaries)");
        case Value::Kind::Null: return fail("the null object");
        case Value::Kind::Absent: return fail("an absent value");
        }
        // Reached only for a kind value that matches no case.
        return fail("an unknown value");
    }

    const std::string& failure() const { return m_failure; }

private:
    PlistNode fail(const std::string& what)
    {
        std::string where;
        for (const std::string& part : m_path)
            where += part;
        m_failure = "Could not write the property list: " + what + " at " +
                    (where.empty() ? std::string("the root") : "\"" + where + "\"") +
                    " cannot be stored in an XML property list";
        return nullptr;
    }

    std::vector<std::string> m_path;
    std::string m_failure;
};

// Builds a Value tree from a libplist tree. fail() keeps the reason, and each caller up the
// recursion passes the empty optional on.
class Reader {
public:
    std::optional<Value> convert(plist_t node, int depth)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return Value(flag != 0);
        }
        case PLIST_UINT: return integer(node);
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return Value(number);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // A null pointer is read as an empty string.
            std::string_view view(text ? text : "", text ? static_cast<size_t>(length) : 0);
            // libplist passes through bytes that are not UTF-8 and character references to
            // lone surrogates; texts above this reader are UTF-8, so such a string is refused.
            if (!text::isValidUTF8(view))
                return fail("a string that is not UTF-8 text");
            return Value(std::string(view));
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // libplist clamps dates it cannot hold to the ends of its range.
            if (seconds == std::numeric_limits<int32_t>::min() ||
                seconds == std::numeric_limits<int32_t>::max()) {
                return fail("a date outside 1932-12-13T20:45:53Z to 2069-01-19T03:14:06Z");
            }
            return Value(Date::fromTimeIntervalSinceReferenceDate(seconds + microseconds / 1e6));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            // A null data pointer gives empty Data.
            return Value(bytes ? Data(bytes, static_cast<size_t>(length)) : Data());
        }
        case PLIST_UID: {
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            return Value(std::make_shared<PropertyListUID>(uid));
        }
        // Elements are read in order. The first failure ends the whole read.
        case PLIST_ARRAY: {
            if (depth >= BinaryPropertyList::kMaxDepth)
                return fail("containers are nested deeper than 512 levels");
            Array array;
            uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                auto element = convert(plist_array_get_item(node, i), depth + 1);
                if (!element)
                    return std::nullopt;
                array.push_back(std::move(*element));
            }
            return Value(std::move(array));
        }
        case PLIST_DICT: return dictionary(node, depth);
        // Any other node type is refused.
        default: return fail("an element that is not a property-list value");
        }
    }

    const std::string& failure() const { return m_failure; }

private:
    std::optional<Value> fail(const std::string& what)
    {
        m_failure = what;
        return std::nullopt;
    }

    // A pattern up to INT64_MAX is read as signed. Above that, the node is compared with a fresh
    // plist_new_uint node of the same bits. A match is read as signed, so 0xFFFFFFFFFFFFFFFF gives
    // -1; otherwise the value stays unsigned.
    static std::optional<Value> integer(plist_t node)
    {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        if (bits <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return Value(static_cast<int64_t>(bits));
        // The same bits read from a negative number or from a large unsigned one; libplist
        // tells them apart only in its comparison.
        PlistNode asSigned(plist_new_uint(bits));
        if (plist_compare_node_value(node, asSigned.get()))
            return Value(static_cast<int64_t>(bits));
        return Value(bits);
    }

    std::optional<Value> dictionary(plist_t node, int depth)
    {
        if (depth >= BinaryPropertyList::kMaxDepth)
            return fail("containers are nested deeper than 512 levels");
        // {"CF$UID": n} is how keyed-archive references are written in XML.
        if (plist_dict_get_size(node) == 1) {
            plist_t uid = plist_dict_get_item(node, kUIDKey);
            if (uid && plist_get_node_type(uid) == PLIST_UINT) {
                uint64_t value = 0;
                plist_get_uint_val(uid, &value);
                return Value(std::make_shared<PropertyListUID>(value));
            }
        }
        Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        // The iterator and each key are released with std::free on every return path, including a
        // failure inside the loop.
        std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
        for (;;) {
            char* key = nullptr;
            plist_t member = nullptr;
            plist_dict_next_item(node, iterator, &key, &member);
            std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
            // A null member marks the end of the iteration.
            if (!member)
                break;
            if (key && !text::isValidUTF8(key))
                return fail("a key that is not UTF-8 text");
            auto value = convert(member, depth + 1);
            if (!value)
                return std::nullopt;
            // A null key is stored as an empty key.
            dictionary.set(key ? key : "", std::move(*value));
        }
        return Value(std::move(dictionary));
    }

    std::string m_failure;
};

} // namespace

// Sniffs the data: after an optional UTF-8 byte-order mark and leading whitespace, it checks for
// one of three XML openings. Empty or all-whitespace data answers false.
bool XMLPropertyList::looksLikeXML(const Data& data)
{
    std::string_view text = data.view();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    return text.starts_with("<?xml") || text.starts_with("<!DOCTYPE") || text.starts_with("<plist");
}

// error may be null. Only a failure writes to it.
std::optional<Data> XMLPropertyList::write(const Value& root, std::optional<Error>* error)
{
    Writer writer;
    PlistNode node = writer.convert(root, 0);
    if (!node) {
        if (error)
            *error = Error::withDescription(kCocoaErrorDomain, kPropertyListWriteInvalidError,
                                            writer.failure());
        return std::nullopt;
    }
    char* xml = nullptr;
    uint32_t length = 0;
    // The text comes back in a buffer libplist allocates; owner releases it on every path.
    plist_to_xml(node.get(), &xml, &length);
    std::unique_ptr<char, BufferDeleter<decltype(&plist_to_xml_free)>> owner(
        xml, BufferDeleter<decltype(&plist_to_xml_free)>{&plist_to_xml_free});
    if (!xml) {
        if (error)
            *error = Error::withDescription(kCocoaErrorDomain, kPropertyListWriteInvalidError,
                                            "Could not write the XML property list");
        return std::nullopt;
    }
    // Copies exactly length bytes of the text.
    return Data(xml, length);
}

std::optional<Value> XMLPropertyList::read(const Data& data, std::optional<Error>* error)
{
    auto report = [&](std::string what) -> std::optional<Value> {
        if (error)
            *error = readError(std::move(what));
        return std::nullopt;
    };
    // plist_from_xml takes a 32-bit length, so longer text is refused before the cast below.
    if (data.length() > std::numeric_limits<uint32_t>::max())
        return report("the text is larger than 4 GiB");
    // XML holds no NUL character; libplist would keep a string's length across one but zero
    // its bytes, and cut a key short at it.
    if (data.view().find('\0') != std::string_view::npos)
        return report("the text holds a NUL byte");
    // Nesting is measured on the raw text before libplist builds any nodes.
    if (!nestingWithinLimit(data.view()))
        return report("containers are nested deeper than 512 levels");
    plist_t parsed = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(data.bytes()),
                   static_cast<uint32_t>(data.length()), &parsed);
    PlistNode root(parsed);
    // A parse that builds no root node is reported as text that is not well formed.
    if (!root)
        return report("the text is not a well-formed XML property list");
    Reader reader;
    auto value = reader.convert(root.get(), 0);
    // Reader's reason is wrapped by readError() into the read error.
    if (!value)
        return report(reader.failure());
    return value;
}

} // namespace ns
