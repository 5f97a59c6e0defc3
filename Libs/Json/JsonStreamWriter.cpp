#include "Libs/Json/JsonStreamWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Libs/Json/JsonProxying.h"
#include "Libs/Json/JsonStreamWriterDelegate.h"
#include "Libs/Json/JsonStreamWriterState.h"
#include "foundation/Decimal.h"

namespace {

// Strings seen in one write; keys that repeat in every object are the common case.
constexpr size_t kCacheCapacity = 32;
// Without a depth limit the writer still stops here: each level is a few stack frames, and a
// value that contains itself would otherwise recurse until the thread's stack runs out.
constexpr uint64_t kDepthCeiling = 1024;
// A proxy may answer another proxy; a chain this long is taken to be a loop.
constexpr int kMaxProxyChain = 32;

using U128 = unsigned __int128;

// The states the walk moves through, looked up once rather than on every token. Inside a
// container the walk opened itself each move is known, so it sets the state directly instead of
// asking the current state for its transition.
const JsonStreamWriterState* const kObjectStartState =
    &JsonStreamWriterStateObjectStart::sharedInstance();
const JsonStreamWriterState* const kObjectKeyState =
    &JsonStreamWriterStateObjectKey::sharedInstance();
const JsonStreamWriterState* const kObjectValueState =
    &JsonStreamWriterStateObjectValue::sharedInstance();
const JsonStreamWriterState* const kArrayStartState =
    &JsonStreamWriterStateArrayStart::sharedInstance();
const JsonStreamWriterState* const kArrayValueState =
    &JsonStreamWriterStateArrayValue::sharedInstance();

// How each byte of a string is written: nullptr when copied as it is.
constexpr std::array<const char*, 256> kEscapes = [] {
    std::array<const char*, 256> escapes{};
    constexpr const char* kControl[] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
    };
    for (size_t byte = 0; byte < 0x20; ++byte)
        escapes[byte] = kControl[byte];
    escapes['"'] = "\\\"";
    escapes['\\'] = "\\\\";
    return escapes;
}();

constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> needs{};
    for (size_t byte = 0; byte < 256; ++byte)
        needs[byte] = kEscapes[byte] != nullptr;
    return needs;
}();

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t zeroBytes(uint64_t word)
{
    return (word - kOnes) & ~word & kHighBits;
}

// Whether any of the eight bytes of the word needs an escape.
bool wordNeedsEscape(uint64_t word)
{
    return ((word - kOnes * 0x20) & ~word & kHighBits) | zeroBytes(word ^ (kOnes * '"')) |
           zeroBytes(word ^ (kOnes * '\\'));
}

// Whether any of the eight bytes needs an escape.
bool needsEscape(const char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return wordNeedsEscape(word);
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes that needs an escape.
unsigned escapeMask16(const char* bytes)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i control =
        _mm_cmpeq_epi8(_mm_max_epu8(chunk, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    const __m128i quote = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

// Copies a string of up to sixteen bytes to `out` when none of its bytes needs an escape, and
// answers whether it did. The string is read in two overlapping pieces of a fixed size, checked
// in registers and stored, with no call and no byte loop.
bool copyShortUnescaped(char* out, const char* bytes, size_t length)
{
    if (length >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, bytes, 8);
        std::memcpy(&tail, bytes + length - 8, 8);
        if (wordNeedsEscape(head) || wordNeedsEscape(tail))
            return false;
        std::memcpy(out, &head, 8);
        std::memcpy(out + length - 8, &tail, 8);
        return true;
    }
    if (length >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, bytes, 4);
        std::memcpy(&tail, bytes + length - 4, 4);
        if (wordNeedsEscape(head | static_cast<uint64_t>(tail) << 32))
            return false;
        std::memcpy(out, &head, 4);
        std::memcpy(out + length - 4, &tail, 4);
        return true;
    }
    for (size_t index = 0; index < length; ++index) {
        if (kNeedsEscape[static_cast<uint8_t>(bytes[index])])
            return false;
        out[index] = bytes[index];
    }
    return true;
}

constexpr char kDigitPairs[201] = "00010203040506070809"
                                  "10111213141516171819"
                                  "20212223242526272829"
                                  "30313233343536373839"
                                  "40414243444546474849"
                                  "50515253545556575859"
                                  "60616263646566676869"
                                  "70717273747576777879"
                                  "80818283848586878889"
                                  "90919293949596979899";

// Exactly eight digits, leading zeros kept. The four pairs are worked out independently rather
// than by one chain of divisions, which is what makes integers cheap to write. This and the
// function below are built into every caller: for the short integers of most documents a call
// costs about as much as the digits.
[[gnu::always_inline]] inline void writeEightDigits(uint32_t value, char* out)
{
    uint32_t high = value / 10000, low = value % 10000;
    std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
    std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

// Below 10^8, without leading zeros. May write up to eight bytes at `out` (the digits, then
// bytes that later output overwrites); callers leave that room.
[[gnu::always_inline]] inline char* writeSmallUnsigned(uint32_t value, char* out)
{
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        std::memcpy(out, kDigitPairs + 2 * value, 2);
        return out + 2;
    }
    if (value < 10000) {
        std::memcpy(out, kDigitPairs + 2 * (value / 100), 2);
        std::memcpy(out + 2, kDigitPairs + 2 * (value % 100), 2);
        if (value >= 1000)
            return out + 4;
        std::memmove(out, out + 1, 3);
        return out + 3;
    }
    size_t count = value >= 10000000 ? 8 : value >= 1000000 ? 7 : value >= 100000 ? 6 : 5;
    char digits[8];
    writeEightDigits(value, digits);
    uint64_t word;
    std::memcpy(&word, digits, sizeof word);
    // Drop the leading zeros by shifting the word, rather than copying a variable length.
    if constexpr (std::endian::native == std::endian::little)
        word = count == 8 ? word : word >> (8 * (8 - count));
    else
        word = count == 8 ? word : word << (8 * (8 - count));
    std::memcpy(out, &word, sizeof word);
    return out + count;
}

// The same text as "%llu".
char* writeUnsigned(uint64_t value, char* out)
{
    constexpr uint64_t kTenToTheEight = 100000000;
    if (value < kTenToTheEight)
        return writeSmallUnsigned(static_cast<uint32_t>(value), out);
    if (value < kTenToTheEight * kTenToTheEight) {
        out = writeSmallUnsigned(static_cast<uint32_t>(value / kTenToTheEight), out);
        writeEightDigits(static_cast<uint32_t>(value % kTenToTheEight), out);
        return out + 8;
    }
    uint64_t rest = value % (kTenToTheEight * kTenToTheEight);
    out = writeSmallUnsigned(static_cast<uint32_t>(value / (kTenToTheEight * kTenToTheEight)), out);
    writeEightDigits(static_cast<uint32_t>(rest / kTenToTheEight), out);
    writeEightDigits(static_cast<uint32_t>(rest % kTenToTheEight), out + 8);
    return out + 16;
}

// The same text as "%lld".
char* writeSigned(int64_t value, char* out)
{
    if (value >= 0)
        return writeUnsigned(static_cast<uint64_t>(value), out);
    *out++ = '-';
    return writeUnsigned(0 - static_cast<uint64_t>(value), out);
}

// The decimal digits of a mantissa too large for 64 bits, written backwards from `end`; answers
// the first digit.
char* writeDigitsBackwards(U128 value, char* end)
{
    char* cursor = end;
    do {
        *--cursor = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return cursor;
}

// The exact text of a decimal, as ns::Decimal::toString gives it: "1.25", "-12500", "0.001".
// At most a sign and 203 digits (38 and up to 165 zeros), or a sign, "0." and 128 digits; `out`
// has room for 256 bytes, some of which are written past the text and overwritten later.
size_t formatDecimal(const ns::Decimal& decimal, char* out)
{
    U128 mantissa = decimal.mantissa();
    int exponent = decimal.exponent();
    if (mantissa == 0) {
        out[0] = '0';
        return 1;
    }
    char* cursor = out;
    if (decimal.isNegative())
        *cursor++ = '-';
    char* digits = cursor;
    // Trailing zeros go; 64-bit arithmetic when the mantissa fits, as it nearly always does.
    if (mantissa <= UINT64_MAX) {
        uint64_t small = static_cast<uint64_t>(mantissa);
        while (small % 10 == 0) {
            small /= 10;
            ++exponent;
        }
        cursor = writeUnsigned(small, digits);
    } else {
        while (mantissa % 10 == 0) {
            mantissa /= 10;
            ++exponent;
        }
        char buffer[48];
        char* first = writeDigitsBackwards(mantissa, buffer + sizeof buffer);
        size_t count = static_cast<size_t>(buffer + sizeof buffer - first);
        std::memcpy(digits, first, count);
        cursor = digits + count;
    }
    size_t digitCount = static_cast<size_t>(cursor - digits);

    // The plain text must stay within the 38 digits the reader accepts (a leading "0." counts
    // its zero); a decimal whose plain text would be longer is written with an exponent, which
    // reads back to the same mantissa and exponent.
    const size_t plainDigits = exponent >= 0 ? digitCount + static_cast<size_t>(exponent)
                               : digitCount > static_cast<size_t>(-exponent)
                                   ? digitCount
                                   : 1 + static_cast<size_t>(-exponent);
    if (plainDigits > static_cast<size_t>(ns::Decimal::kMaxDigits)) {
        // Zeros stripped above may have lifted the exponent past the reader's range: put back
        // as many as it takes (the mantissa had them, so this stays within 38 digits).
        if (exponent > ns::Decimal::kMaxExponent) {
            size_t zeros = static_cast<size_t>(exponent - ns::Decimal::kMaxExponent);
            std::memset(cursor, '0', zeros);
            cursor += zeros;
            digitCount += zeros;
            exponent = ns::Decimal::kMaxExponent;
        }
        const int written = exponent + static_cast<int>(digitCount) - 1;
        if (digitCount > 1) {
            std::memmove(digits + 2, digits + 1, digitCount - 1);
            digits[1] = '.';
            ++cursor;
        }
        *cursor++ = 'e';
        cursor = writeSigned(written, cursor);
        return static_cast<size_t>(cursor - out);
    }

    if (exponent >= 0) {
        std::memset(cursor, '0', static_cast<size_t>(exponent));
        cursor += exponent;
    } else if (size_t fractionDigits = static_cast<size_t>(-exponent);
               digitCount > fractionDigits) {
        // Shift the fraction one place for the point: a fixed-size copy through a small buffer
        // (the fraction has at most 37 digits) is cheaper than a call for a few bytes.
        char* point = cursor - fractionDigits;
        char fraction[40];
        std::memcpy(fraction, point, sizeof fraction);
        *point = '.';
        std::memcpy(point + 1, fraction, sizeof fraction);
        ++cursor;
    } else {
        size_t zeros = fractionDigits - digitCount;
        std::memmove(digits + 2 + zeros, digits, digitCount);
        digits[0] = '0';
        digits[1] = '.';
        std::memset(digits + 2, '0', zeros);
        cursor = digits + 2 + zeros + digitCount;
    }
    return static_cast<size_t>(cursor - out);
}

// The class name an unsupported value shows in the error.
std::string className(const ns::Value& value)
{
    switch (value.kind()) {
    case ns::Value::Kind::Absent: return "(null)";
    case ns::Value::Kind::Data: return "NSData";
    case ns::Value::Kind::Date: return "NSDate";
    case ns::Value::Kind::Object: return value.asObject()->className();
    default: return "NSObject";
    }
}

} // namespace

// Locks the delegate for the outermost public write and delivers the gathered bytes when that
// write returns, so a delegate sees everything a call wrote as soon as the call is over.
class JsonStreamWriter::CallScope {
public:
    explicit CallScope(JsonStreamWriter& writer) : m_writer(writer)
    {
        if (m_writer.m_callDepth++ == 0)
            m_writer.m_activeDelegate = m_writer.m_delegate.lock();
    }
    ~CallScope()
    {
        if (--m_writer.m_callDepth == 0) {
            m_writer.flush();
            m_writer.m_activeDelegate.reset();
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    JsonStreamWriter& m_writer;
};

JsonStreamWriter::JsonStreamWriter() : m_state(&JsonStreamWriterStateStart::sharedInstance())
{
    m_cache.reserve(kCacheCapacity);
    m_stateStack.reserve(kDefaultMaxDepth);
    m_buffer.resize(kBufferSize);
}

JsonStreamWriter::~JsonStreamWriter() = default;

void JsonStreamWriter::setMaxDepth(uint64_t maxDepth)
{
    m_maxDepth = maxDepth;
    m_stateStack.reserve(
        static_cast<size_t>(std::min(maxDepth == 0 ? kDepthCeiling : maxDepth, kDepthCeiling)));
}

void JsonStreamWriter::setSortKeysComparator(JsonKeyComparator comparator)
{
    m_sortKeysComparator = std::move(comparator);
}

void JsonStreamWriter::setDelegate(std::weak_ptr<JsonStreamWriterDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

// MARK: Output

void JsonStreamWriter::appendSlow(const char* bytes, size_t length)
{
    flush();
    if (length >= kBufferSize) {
        std::shared_ptr<JsonStreamWriterDelegate> delegate =
            m_activeDelegate ? m_activeDelegate : m_delegate.lock();
        if (delegate)
            delegate->writer(*this, bytes, length);
        return;
    }
    std::memcpy(m_buffer.data() + m_bufferUsed, bytes, length);
    m_bufferUsed += length;
}

void JsonStreamWriter::flush()
{
    if (m_bufferUsed == 0)
        return;
    std::shared_ptr<JsonStreamWriterDelegate> delegate =
        m_activeDelegate ? m_activeDelegate : m_delegate.lock();
    if (delegate)
        delegate->writer(*this, m_buffer.data(), m_bufferUsed);
    m_bufferUsed = 0;
}

// MARK: The frame

bool JsonStreamWriter::checkState(bool keyAllowed)
{
    if (m_state->isInvalidState(*this))
        return false;
    return keyAllowed || !m_state->expectingKey(*this);
}

inline void JsonStreamWriter::beginToken()
{
    if (char separator = m_state->separator())
        put(separator);
    if (m_humanReadable)
        m_state->appendWhitespace(*this);
}

inline bool JsonStreamWriter::openContainer(const JsonStreamWriterState& innerState, char bracket)
{
    if (char separator = m_state->separator())
        put(separator);
    if (m_humanReadable && !m_stateStack.empty())
        m_state->appendWhitespace(*this);
    m_stateStack.push_back(m_state);
    m_state = &innerState;
    uint64_t limit = m_maxDepth == 0 ? kDepthCeiling : std::min(m_maxDepth, kDepthCeiling);
    if (m_stateStack.size() > limit) {
        m_error = "Nested too deep";
        return false;
    }
    put(bracket);
    return true;
}

void JsonStreamWriter::closeContainer(char bracket)
{
    closeNested(bracket);
    m_state->transitionState(*this);
}

void JsonStreamWriter::closeNested(char bracket)
{
    const JsonStreamWriterState* inner = m_state;
    m_state = m_stateStack.back();
    m_stateStack.pop_back();
    if (m_humanReadable)
        inner->appendWhitespace(*this);
    put(bracket);
}

// MARK: Public writes

bool JsonStreamWriter::writeObject(const ns::Dictionary& dict)
{
    CallScope scope(*this);
    if (!checkState(false) || !writeObjectBody(dict))
        return false;
    m_state->transitionState(*this);
    return true;
}

bool JsonStreamWriter::writeArray(const ns::Array& array)
{
    CallScope scope(*this);
    if (!checkState(false) || !writeArrayBody(array))
        return false;
    m_state->transitionState(*this);
    return true;
}

bool JsonStreamWriter::writeObjectOpen()
{
    CallScope scope(*this);
    return checkState(false) &&
           openContainer(JsonStreamWriterStateObjectStart::sharedInstance(), '{');
}

bool JsonStreamWriter::writeArrayOpen()
{
    CallScope scope(*this);
    return checkState(false) &&
           openContainer(JsonStreamWriterStateArrayStart::sharedInstance(), '[');
}

bool JsonStreamWriter::writeObjectClose()
{
    CallScope scope(*this);
    if (m_state->isInvalidState(*this))
        return false;
    if (m_stateStack.empty()) {
        // Only a caller driving the writer by hand can close more than it opened.
        m_error = "No open object to close";
        return false;
    }
    closeContainer('}');
    return true;
}

bool JsonStreamWriter::writeArrayClose()
{
    CallScope scope(*this);
    if (m_state->isInvalidState(*this) || m_state->expectingKey(*this))
        return false;
    if (m_stateStack.empty()) {
        m_error = "No open array to close";
        return false;
    }
    closeContainer(']');
    return true;
}

bool JsonStreamWriter::writeNull()
{
    CallScope scope(*this);
    if (!checkState(false))
        return false;
    beginToken();
    append("null", 4);
    m_state->transitionState(*this);
    return true;
}

bool JsonStreamWriter::writeBool(bool x)
{
    CallScope scope(*this);
    if (!checkState(false))
        return false;
    beginToken();
    if (x)
        append("true", 4);
    else
        append("false", 5);
    m_state->transitionState(*this);
    return true;
}

bool JsonStreamWriter::writeString(std::string_view string)
{
    CallScope scope(*this);
    // A string may be a key, so the key test is left out.
    if (!checkState(true))
        return false;
    beginToken();
    appendEscaped(string);
    m_state->transitionState(*this);
    return true;
}

bool JsonStreamWriter::writeNumber(const ns::Value& number)
{
    CallScope scope(*this);
    if (number.isBool())
        return writeBool(number.asBool());
    if (!number.isNumber())
        return unsupported(number);
    if (!checkState(false))
        return false;
    beginToken();
    if (!putNumber(number))
        return false;
    m_state->transitionState(*this);
    return true;
}

bool JsonStreamWriter::writeValue(const ns::Value& o)
{
    CallScope scope(*this);
    if (const ns::Dictionary* dict = o.ifDictionary())
        return writeObject(*dict);
    if (const ns::Array* array = o.ifArray())
        return writeArray(*array);
    if (const std::string* string = o.ifString())
        return writeString(*string);
    if (o.isNumber() || o.isBool())
        return writeNumber(o);
    if (o.isNull())
        return writeNull();
    if (o.isObject()) {
        if (const auto* proxying = dynamic_cast<const JsonProxying*>(o.asObject().get())) {
            if (m_proxyDepth >= kMaxProxyChain) {
                m_error = "Nested too deep";
                return false;
            }
            ++m_proxyDepth;
            bool written = writeValue(proxying->proxyForJson());
            --m_proxyDepth;
            return written;
        }
    }
    return unsupported(o);
}

// MARK: The walk

// Each body opens its container, writes its contents and closes it, leaving the state the one
// the container was opened in; whoever called it moves the state on.
bool JsonStreamWriter::writeObjectBody(const ns::Dictionary& dict)
{
    if (!openContainer(*kObjectStartState, '{'))
        return false;
    auto writeMember = [this](const std::string& key, const ns::Value& value) {
        beginToken();
        appendEscaped(key);
        m_state = kObjectValueState;
        if (!writeElement(value))
            return false;
        m_state = kObjectKeyState;
        return true;
    };
    if (!m_sortKeys) {
        for (const auto& [key, value] : dict) {
            if (!writeMember(key, value))
                return false;
        }
    } else {
        std::vector<const ns::Dictionary::Entry*> entries;
        entries.reserve(dict.size());
        for (const auto& entry : dict)
            entries.push_back(&entry);
        if (m_sortKeysComparator) {
            std::stable_sort(entries.begin(), entries.end(), [this](const auto* a, const auto* b) {
                return m_sortKeysComparator(a->first, b->first) < 0;
            });
        } else {
            std::sort(entries.begin(), entries.end(),
                      [](const auto* a, const auto* b) { return a->first < b->first; });
        }
        for (const auto* entry : entries) {
            if (!writeMember(entry->first, entry->second))
                return false;
        }
    }
    closeNested('}');
    return true;
}

bool JsonStreamWriter::writeArrayBody(const ns::Array& array)
{
    if (!openContainer(*kArrayStartState, '['))
        return false;
    for (const ns::Value& element : array) {
        if (!writeElement(element))
            return false;
        m_state = kArrayValueState;
    }
    closeNested(']');
    return true;
}

// One value with the separator and whitespace before it; the state is left for the caller to
// move on.
bool JsonStreamWriter::writeElement(const ns::Value& value)
{
    using Kind = ns::Value::Kind;
    switch (value.kind()) {
    case Kind::Dictionary: return writeObjectBody(*value.ifDictionary());
    case Kind::Array: return writeArrayBody(*value.ifArray());
    case Kind::String:
        beginToken();
        appendEscaped(*value.ifString());
        return true;
    case Kind::Bool:
        beginToken();
        if (value.asBool())
            append("true", 4);
        else
            append("false", 5);
        return true;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
    case Kind::Double:
    case Kind::Decimal: beginToken(); return putNumber(value);
    case Kind::Null:
        beginToken();
        append("null", 4);
        return true;
    case Kind::Object:
        if (const auto* proxying = dynamic_cast<const JsonProxying*>(value.asObject().get())) {
            if (m_proxyDepth >= kMaxProxyChain) {
                m_error = "Nested too deep";
                return false;
            }
            ++m_proxyDepth;
            bool written = writeElement(proxying->proxyForJson());
            --m_proxyDepth;
            return written;
        }
        return unsupported(value);
    default: return unsupported(value);
    }
}

// MARK: Tokens

bool JsonStreamWriter::unsupported(const ns::Value& value)
{
    m_error = "JSON serialisation not supported for " + className(value);
    return false;
}

void JsonStreamWriter::appendEscaped(std::string_view string)
{
    const char* bytes = string.data();
    const size_t length = string.size();
    size_t index = 0;
    if (length <= kShortString) {
        // Most keys and many values: checked and copied in one go, quotes included.
        char* out = reserve(kShortString + 2);
        if (copyShortUnescaped(out + 1, bytes, length)) {
            out[0] = '"';
            out[length + 1] = '"';
            m_bufferUsed += length + 2;
            return;
        }
        while (!kNeedsEscape[static_cast<uint8_t>(bytes[index])])
            ++index;
    } else {
#if defined(__SSE2__)
        while (index + 16 <= length && escapeMask16(bytes + index) == 0)
            index += 16;
        // The last few bytes as one chunk, overlapping what was already looked at.
        if (index < length && index + 16 > length && escapeMask16(bytes + length - 16) == 0)
            index = length;
#else
        while (index + 8 <= length && !needsEscape(bytes + index))
            index += 8;
        if (index < length && index + 8 > length && !needsEscape(bytes + length - 8))
            index = length;
#endif
        while (index < length && !kNeedsEscape[static_cast<uint8_t>(bytes[index])])
            ++index;
        if (index == length) {
            // Nothing to escape: copying is cheaper than a cache lookup, which would hash and
            // compare the same bytes.
            if (length + 2 <= kBufferSize / 2) {
                char* out = reserve(length + 2);
                out[0] = '"';
                std::memcpy(out + 1, bytes, length);
                out[length + 1] = '"';
                m_bufferUsed += length + 2;
            } else {
                put('"');
                append(bytes, length);
                put('"');
            }
            return;
        }
    }

    if (auto cached = m_cache.find(string); cached != m_cache.end()) {
        append(cached->second.data(), cached->second.size());
        return;
    }
    std::string escaped;
    escaped.reserve(length + length / 10 + 2);
    escaped += '"';
    size_t runStart = 0;
    while (index < length) {
        if (index + 8 <= length && !needsEscape(bytes + index)) {
            index += 8;
            continue;
        }
        const char* escape = kEscapes[static_cast<uint8_t>(bytes[index])];
        if (!escape) {
            ++index;
            continue;
        }
        escaped.append(bytes + runStart, index - runStart);
        escaped.append(escape);
        runStart = ++index;
    }
    escaped.append(bytes + runStart, length - runStart);
    escaped += '"';
    append(escaped.data(), escaped.size());
    m_cache.emplace(std::string(string), std::move(escaped));
}

bool JsonStreamWriter::putNumber(const ns::Value& number)
{
    // Room for any integer or "%.17g" double (128 bytes), and for any decimal's full text.
    char* out = reserve(256);
    char* end = out;
    switch (number.kind()) {
    case ns::Value::Kind::Float:
    case ns::Value::Kind::Double: {
        double value = number.doubleValue();
        if (std::isinf(value)) {
            m_error = value > 0 ? "+Infinity is not a valid number in JSON"
                                : "-Infinity is not a valid number in JSON";
            return false;
        }
        if (std::isnan(value)) {
            m_error = "NaN is not a valid number in JSON";
            return false;
        }
        // The same text as printf's "%.17g".
        end = std::to_chars(out, out + 128, value, std::chars_format::general, 17).ptr;
        break;
    }
    case ns::Value::Kind::Decimal: {
        const ns::Decimal& decimal = *number.ifDecimal();
        if (decimal.isNaN()) {
            m_error = "NaN is not a valid number in JSON";
            return false;
        }
        end = out + formatDecimal(decimal, out);
        break;
    }
    case ns::Value::Kind::UInt: end = writeUnsigned(number.asUInt64(), out); break;
    default: end = writeSigned(number.asInt64(), out); break;
    }
    m_bufferUsed += static_cast<size_t>(end - out);
    return true;
}
