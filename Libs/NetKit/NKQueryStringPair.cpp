/*
 * Turns a parameter dictionary into query text. QueryStringFromParameters flattens the dictionary
 * through QueryPairsFromKeyAndValue, which recurses into nested dictionaries and arrays and builds
 * bracketed field names. It then asks each NKQueryStringPair for its escaped "field=value" and
 * joins the results with "&". Escaping goes through PercentEscapeQueryComponent. For UTF-8 it
 * hands the text to the text library along with the two character sets below. For any other
 * encoding it walks the UTF-8 input one character at a time, keeps ASCII letters, digits and a few
 * marks, and writes every other character as its percent-escaped bytes in the target encoding.
 */
#include "Libs/NetKit/NKQueryStringPair.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace {

// Kept as they are although a URL would allow them: the brackets of nested keys.
constexpr std::string_view kLeaveUnescaped = "[]";
// Escaped although a URL would allow them: they mean something in a query or a form.
constexpr std::string_view kAlsoEscape = ":/.?&=;+!@#$()~";

// The characters that the non-UTF-8 path writes as they are: letters, digits and "-_*',[]". A
// space is not among them, so it is always escaped there.
bool isKept(unsigned char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') ||
           std::string_view("-_*',[]").find(static_cast<char>(character)) != std::string_view::npos;
}

// Every byte is written as "%" and two upper-case hex digits, whatever its value; the byte 0xE9
// becomes "%E9".
void appendEscaped(std::string& out, const ns::Data& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint8_t byte : bytes.vector()) {
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
}

} // namespace

NKQueryStringPair::NKQueryStringPair(ns::Value field, ns::Value value)
    : m_field(std::move(field)), m_value(std::move(value))
{}

std::string NKQueryStringPair::URLEncodedStringValueWithEncoding(NKStringEncoding encoding) const
{
    // Fields and values that are not text are written through their description().
    std::string field = PercentEscapeQueryComponent(m_field.description(), encoding);
    // A nil value gives the bare field, as in "flag" rather than "flag=".
    if (m_value.isNil())
        return field;
    return field + "=" + PercentEscapeQueryComponent(m_value.description(), encoding);
}

std::string PercentEscapeQueryComponent(std::string_view text, NKStringEncoding encoding)
{
    if (encoding == NKStringEncoding::UTF8)
        return ns::text::addPercentEscapes(text, kLeaveUnescaped, kAlsoEscape);
    // Other encodings: each character that is not kept is written as its bytes in the encoding.
    std::string out;
    size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        // The character's byte count comes from its UTF-8 lead byte: 0x41 gives 1, 0xC3 gives 2,
        // 0xE2 gives 3, and 0xF0 and above give 4. substr clips the length at the end of the text,
        // so a cut-off character is taken as the bytes that remain.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string_view character = text.substr(index, length);
        index += character.size();
        // Only a one-byte kept character passes through as it is; every multibyte character is
        // escaped.
        if (character.size() == 1 && isKept(lead)) {
            out += character;
            continue;
        }
        auto bytes = nk::encodeText(character, encoding);
        if (!bytes) {
            // A character the encoding cannot write goes out in UTF-8 rather than be lost.
            ns::log("NetKit: \"%@\" cannot be written in string encoding %lu; sent as UTF-8",
                    std::string(character), static_cast<unsigned long>(encoding));
            bytes = ns::Data::fromString(character);
        }
        appendEscaped(out, *bytes);
    }
    return out;
}

std::vector<NKQueryStringPair> QueryPairsFromKeyAndValue(const std::optional<std::string>& key,
                                                         const ns::Value& value)
{
    std::vector<NKQueryStringPair> pairs;
    if (const auto* dictionary = value.ifDictionary()) {
        for (const auto& [entryKey, entryValue] : *dictionary) {
            auto nested = QueryPairsFromKeyAndValue(
                key ? ns::format("%@[%@]", *key, entryKey) : entryKey, entryValue);
            pairs.insert(pairs.end(), std::make_move_iterator(nested.begin()),
                         std::make_move_iterator(nested.end()));
        }
    } else if (const auto* array = value.ifArray()) {
        // Every element of the array shares the one field "key[]", so tags ["a","b"] give
        // "tags[]=a&tags[]=b".
        std::string elementKey = ns::format("%@[]", key ? ns::Value(*key) : ns::Value());
        for (const auto& element : *array) {
            auto nested = QueryPairsFromKeyAndValue(elementKey, element);
            pairs.insert(pairs.end(), std::make_move_iterator(nested.begin()),
                         std::make_move_iterator(nested.end()));
        }
    } else {
        // Any value that is neither a dictionary nor an array, nil included, becomes one pair
        // under the key built so far.
        pairs.emplace_back(key ? ns::Value(*key) : ns::Value(), value);
    }
    return pairs;
}

std::string QueryStringFromParameters(const ns::Dictionary& parameters, NKStringEncoding encoding)
{
    std::string query;
    bool first = true;
    // The dictionary is wrapped as a value with no key, so its entries become the top-level field
    // names.
    for (const auto& pair : QueryPairsFromKeyAndValue(std::nullopt, ns::Value(parameters))) {
        if (!first)
            query += "&";
        first = false;
        query += pair.URLEncodedStringValueWithEncoding(encoding);
    }
    return query;
}
