/*
 * Turns a value into JSON text, used by the analytics client through a registered runtime class
 * and protocol. stringWithObject accepts only containers, or an object whose proxy can be written;
 * stringWithFragment accepts any value. Both build into one buffer through appendValue, which
 * sends each value by kind to the array, dictionary or string writers. Those writers recurse back
 * into appendValue for nested values. The humanReadable and sortKeys settings and the proxy depth
 * counter are state on the writer that every step of one call reads. A failure adds an error to
 * the trace, and the whole call then answers none.
 */
#include "analytics/Json/TYANJsonWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/Format.h"
#include "foundation/MapTable.h"
#include "foundation/Text.h"
#include "runtime/BoxedValue.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace {

// Starting buffer size, so that short outputs are built without growing the text.
constexpr size_t kInitialCapacity = 128;
// An object may answer a proxy that is itself a proxying object; a chain this long is taken to be
// a loop (an object answering itself), which would otherwise recurse without end.
constexpr int kMaxProxyChain = 32;

// Built once on first use and shared by every writer afterwards.
const rt::Selector& proxyForJsonSelector()
{
    static const rt::Selector kSelector("proxyForJson");
    return kSelector;
}

// The bytes a string must not carry unescaped: the control characters, the double quote and the
// backslash. Every other byte (the slash, the bytes of non-ASCII characters) is written as is.
using ByteSet = std::array<bool, 256>;

const ByteSet& escapeSet()
{
    // Filled once: the bytes below 32, the double quote and the backslash are true, and the other
    // 253 bytes are false.
    static const ByteSet kEscapeSet = [] {
        ByteSet set{};
        for (int byte = 0; byte < 32; ++byte)
            set[static_cast<size_t>(byte)] = true;
        set['"'] = true;
        set['\\'] = true;
        return set;
    }();
    return kEscapeSet;
}

// The class name an unsupported value shows in its error, as "%@" of its class shows it.
std::string classNameOf(const ns::Value& value)
{
    // An absent value shows as "(null)", as the runtime's "%@" format shows nil.
    if (value.isAbsent())
        return "(null)";
    if (value.isObject())
        return value.asObject()->className();
    return rt::BoxedValue(value).className();
}

// The proxy an object answers for itself; absent when it answers none.
ns::Value proxyOf(const ns::Value& value)
{
    // A value that is not an object, or that does not respond to the message, has no proxy, so its
    // kind alone decides whether it can be written.
    if (!value.isObject() || !rt::respondsToSelector(value.asObject(), proxyForJsonSelector()))
        return ns::Value();
    return rt::msgSend<ns::Value>(value.asObject(), proxyForJsonSelector());
}

// Keys in the order of the platform's string compare (UTF-16 units); keys that are not texts go
// last, where the writer refuses them.
bool keyOrder(const ns::Value& first, const ns::Value& second)
{
    // Texts compare by their UTF-16 units rather than their UTF-8 bytes, so a character outside
    // the basic plane can sort differently from a byte compare.
    const std::string* firstText = first.ifString();
    const std::string* secondText = second.ifString();
    // When both keys are non-texts this answers false, so they count as equal and the stable sort
    // keeps their order. When only the first is a text it comes first.
    if (!firstText || !secondText)
        return firstText != nullptr;
    return ns::text::toUTF16(*firstText) < ns::text::toUTF16(*secondText);
}

// Registration runs during static initialization. The type strings use the runtime's encoding
// notation: "@" for an object, ":" for the selector, "c" for a Boolean and "v" for void.
const bool kProtocolDescribed =
    rt::describeProtocol("TYANJsonWriter", [](rt::ProtocolBuilder& protocol) {
        protocol.required("stringWithObject:", "@@:@");
        protocol.required("humanReadable", "c@:");
        protocol.required("setHumanReadable:", "v@:c");
        protocol.required("sortKeys", "c@:");
        protocol.required("setSortKeys:", "v@:c");
    });

const bool kDescribed =
    rt::describe<TYANJsonWriter>("TYANJsonWriter", [](rt::ClassBuilder<TYANJsonWriter>& writer) {
        // Maps the writer's C++ result onto the runtime: a text becomes a string value, and none
        // becomes the absent value that runtime callers receive.
        auto textOrAbsent = [](std::optional<std::string> text) {
            return text ? ns::Value(std::move(*text)) : ns::Value();
        };
        writer.method("stringWithObject:",
                      [textOrAbsent](TYANJsonWriter& self, const ns::Value& value) {
                          return textOrAbsent(self.stringWithObject(value));
                      });
        writer.method("stringWithFragment:",
                      [textOrAbsent](TYANJsonWriter& self, const ns::Value& value) {
                          return textOrAbsent(self.stringWithFragment(value));
                      });
        writer.property<&TYANJsonWriter::humanReadable, &TYANJsonWriter::setHumanReadable>(
            "humanReadable", "Tc,N");
        writer.property<&TYANJsonWriter::sortKeys, &TYANJsonWriter::setSortKeys>("sortKeys",
                                                                                 "Tc,N");
        writer.conformsTo("TYANJsonWriter");
    });

} // namespace

// The constructor names both flags, so any program that builds a writer also carries the
// registrations they hold.
TYANJsonWriter::TYANJsonWriter()
{
    (void)kProtocolDescribed;
    (void)kDescribed;
}

std::optional<std::string> TYANJsonWriter::stringWithObject(const ns::Value& value)
{
    // Containers are written directly. Anything else gets a second chance only through a proxy.
    if (value.isDictionary() || value.isMapTable() || value.isArray())
        return stringWithFragment(value);
    ns::Value proxy = proxyOf(value);
    // The guard stops a loop of proxies. For example, an object whose proxy is itself recurses 32
    // times, then fails with the error below.
    if (!proxy.isAbsent() && m_proxyChain < kMaxProxyChain) {
        ++m_proxyChain;
        std::optional<std::string> text = stringWithObject(proxy);
        --m_proxyChain;
        if (text)
            return text;
    }
    // The trace is cleared first, so the caller sees this one error and not the errors from a
    // proxy that failed.
    clearErrorTrace();
    addErrorWithCode(kErrorNotJSON, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> TYANJsonWriter::stringWithFragment(const ns::Value& value)
{
    // Called once per write, before any text is produced, so it runs again for each nested
    // stringWithObject call made through a proxy.
    beginOperation();
    std::string json;
    json.reserve(kInitialCapacity);
    if (!appendValue(value, json))
        return std::nullopt;
    return json;
}

bool TYANJsonWriter::appendValue(const ns::Value& fragment, std::string& into)
{
    switch (fragment.kind()) {
    case ns::Value::Kind::Dictionary:
    case ns::Value::Kind::MapTable: return appendDictionary(fragment, into);
    // Ints, unsigned ints and decimals are written in their own text. A Decimal keeps its exact
    // digits, such as 0.1.
    case ns::Value::Kind::Array: return appendArray(fragment.asArray(), into);
    case ns::Value::Kind::String: return appendString(fragment.asString(), into);
    case ns::Value::Kind::Bool: into += fragment.asBool() ? "true" : "false"; return true;
    case ns::Value::Kind::Null: into += "null"; return true;
    case ns::Value::Kind::Int:
    case ns::Value::Kind::UInt:
    case ns::Value::Kind::Decimal: into += fragment.stringValue(); return true;
    case ns::Value::Kind::Float:
    case ns::Value::Kind::Double:
        // Not-a-number and the infinities have no JSON text: writing the number's own text
        // ("nan") would make output that no reader takes back.
        if (std::isfinite(fragment.asDouble())) {
            into += fragment.stringValue();
            return true;
        }
        break;
    // An arbitrary object is written as its proxy, at most 32 levels deep. A proxy that answers a
    // dictionary or array is written in place.
    case ns::Value::Kind::Object: {
        ns::Value proxy = proxyOf(fragment);
        if (!proxy.isAbsent() && m_proxyChain < kMaxProxyChain) {
            ++m_proxyChain;
            bool written = appendValue(proxy, into);
            --m_proxyChain;
            return written;
        }
        break;
    }
    default: break;
    }
    // Every unsupported value reaches this point, including non-finite floats, objects without a
    // proxy, and kinds not listed in the switch.
    addErrorWithCode(kErrorUnsupported,
                     ns::format("JSON serialisation not supported for %@", classNameOf(fragment)));
    return false;
}

bool TYANJsonWriter::appendArray(const ns::Array& fragment, std::string& into)
{
    // When enterContainer refuses, the array is not started and the refusal ends the whole write.
    if (!enterContainer())
        return false;
    into += '[';
    bool first = true;
    for (const ns::Value& element : fragment) {
        if (!first)
            into += ',';
        first = false;
        // In human-readable mode each element starts on its own line, indented at the container's
        // inner depth.
        if (m_humanReadable)
            into += indent();
        if (!appendValue(element, into))
            return false;
    }
    leaveContainer();
    // The closing line is written after leaveContainer, so the bracket takes the depth in effect
    // at that point. An empty array stays "[]".
    if (m_humanReadable && !fragment.empty())
        into += indent();
    into += ']';
    return true;
}

bool TYANJsonWriter::appendDictionary(const ns::Value& fragment, std::string& into)
{
    if (!enterContainer())
        return false;
    into += '{';
    // The spaced separator gives output such as "\"a\" : 1" at the inner depth.
    const char* separator = m_humanReadable ? " : " : ":";

    // The members as (key, value) pairs: a dictionary's keys are texts, a map table's anything.
    std::vector<std::pair<ns::Value, ns::Value>> members;
    if (const ns::Dictionary* dictionary = fragment.ifDictionary()) {
        members.reserve(dictionary->size());
        for (const auto& [key, value] : *dictionary)
            members.emplace_back(key, value);
    } else {
        // A map table's keys are copied as they are, so a key that is not a text still reaches the
        // check below.
        ns::MapTable table = fragment.asMapTable();
        for (const ns::MapTable::Item& key : table.keys())
            members.emplace_back(key.value(), table.objectForKey(key).value());
    }
    // Sorting copies of the pairs leaves the source dictionary untouched. Non-text keys sort last,
    // so all text keys are written before the first non-text key fails.
    if (m_sortKeys) {
        std::stable_sort(members.begin(), members.end(), [](const auto& first, const auto& second) {
            return keyOrder(first.first, second.first);
        });
    }

    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first)
            into += ',';
        first = false;
        if (m_humanReadable)
            into += indent();
        const std::string* keyText = key.ifString();
        // A non-text key fails the whole object, even if later keys are texts.
        if (!keyText) {
            addErrorWithCode(kErrorUnsupported, "JSON object key must be string");
            return false;
        }
        appendString(*keyText, into);
        into += separator;
        // The inner failure's error stays in the trace, and this error is added after it to name
        // the key. For example, a NaN under "x" leaves both messages.
        if (!appendValue(value, into)) {
            addErrorWithCode(kErrorUnsupported,
                             ns::format("Unsupported value for key %@ in object", *keyText));
            return false;
        }
    }
    leaveContainer();
    if (m_humanReadable && !members.empty())
        into += indent();
    into += '}';
    return true;
}

bool TYANJsonWriter::appendString(const std::string& fragment, std::string& into)
{
    const ByteSet& escapes = escapeSet();
    into += '"';
    // Fast path: a text with no byte in the set is copied in one append.
    bool needsEscape = std::any_of(fragment.begin(), fragment.end(), [&escapes](char byte) {
        return escapes[static_cast<unsigned char>(byte)];
    });
    if (!needsEscape) {
        into += fragment;
    } else {
        for (char byte : fragment) {
            switch (byte) {
            case '"': into += "\\\""; break;
            case '\\': into += "\\\\"; break;
            case '\b': into += "\\b"; break;
            case '\f': into += "\\f"; break;
            case '\n': into += "\\n"; break;
            case '\r': into += "\\r"; break;
            case '\t': into += "\\t"; break;
            default:
                if (static_cast<unsigned char>(byte) < 32) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    into += escape;
                } else {
                    into += byte;
                }
            }
        }
    }
    into += '"';
    return true;
}

// For example, at depth 2 this gives a line feed followed by four spaces.
std::string TYANJsonWriter::indent() const
{
    std::string text = "\n";
    text.append(2 * depth(), ' ');
    return text;
}
