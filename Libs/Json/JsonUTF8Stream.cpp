#include "Libs/Json/JsonUTF8Stream.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Data.h"

namespace {

// Most documents are read in one piece; this covers a typical reply without growing.
constexpr size_t kInitialCapacity = 4096;

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t load64(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// High bit set in each byte of `word` that is zero (exact for the lowest such byte, which is all
// the callers ask: whether there is one).
uint64_t zeroBytes(uint64_t word)
{
    return (word - kOnes) & ~word & kHighBits;
}

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

JsonUTF8Stream::JsonUTF8Stream()
{
    m_data.reserve(kInitialCapacity);
}

void JsonUTF8Stream::appendData(std::span<const uint8_t> data)
{
    keepUnread();
    if (m_index > 0) {
        size_t consumed = m_index < m_data.size() ? m_index : m_data.size();
        m_data.erase(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(consumed));
        m_index = 0;
    }
    m_data.insert(m_data.end(), data.begin(), data.end());
    m_bytes = m_data.data();
    m_length = m_data.size();
}

void JsonUTF8Stream::appendData(const ns::Data& data)
{
    appendData(data.span());
}

void JsonUTF8Stream::borrowData(std::span<const uint8_t> data)
{
    if (m_borrowed || m_index < m_length) {
        appendData(data);
        return;
    }
    // A whole document read in one call need not be copied first.
    m_data.clear();
    m_bytes = data.data();
    m_length = data.size();
    m_index = 0;
    m_borrowed = true;
}

void JsonUTF8Stream::keepUnread()
{
    if (!m_borrowed)
        return;
    size_t start = m_index < m_length ? m_index : m_length;
    m_data.assign(m_bytes + start, m_bytes + m_length);
    m_bytes = m_data.data();
    m_length = m_data.size();
    m_index = 0;
    m_borrowed = false;
}

bool JsonUTF8Stream::getStringFragment(std::string_view& fragment, bool& validUTF8)
{
    const size_t start = m_index;
    size_t index = m_index;
    // Whether a byte past ASCII was seen: plain text then needs no second pass for validation.
    bool pastASCII = false;
    auto found = [&](size_t stop) {
        fragment = std::string_view(reinterpret_cast<const char*>(m_bytes + start), stop - start);
        m_index = stop;
        validUTF8 = !pastASCII || isValidUTF8(m_bytes + start, stop - start);
        return true;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time; the first byte that ends the fragment is found from the chunk's
    // mask, so a short string (most keys) costs one step.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (index + 16 <= m_length) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_bytes + index));
        __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(_mm_min_epu8(chunk, lastControl), chunk));
        unsigned stopMask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        unsigned highMask = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (stopMask != 0) {
            unsigned position = static_cast<unsigned>(std::countr_zero(stopMask));
            pastASCII |= (highMask & ((1u << position) - 1)) != 0;
            return found(index + position);
        }
        pastASCII |= highMask != 0;
        index += 16;
    }
#endif
    // Eight bytes at a time. On a little-endian machine the lowest flagged byte of a word is
    // exact (a borrow only ever flags bytes above a true one), which is the one wanted;
    // otherwise the bytes finish the search.
    uint64_t highBits = 0;
    while (index + 8 <= m_length) {
        uint64_t word = load64(m_bytes + index);
        uint64_t stop = ((word - kOnes * 0x20) & ~word & kHighBits) |
                        zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
        if (stop) {
            if constexpr (std::endian::native == std::endian::little) {
                unsigned position = static_cast<unsigned>(std::countr_zero(stop)) / 8;
                highBits |= word & ((uint64_t{1} << (8 * position)) - 1);
                pastASCII |= (highBits & kHighBits) != 0;
                return found(index + position);
            }
            break;
        }
        highBits |= word;
        index += 8;
    }
    pastASCII |= (highBits & kHighBits) != 0;
    for (; index < m_length; ++index) {
        uint8_t ch = m_bytes[index];
        if (ch < 0x20 || ch == '"' || ch == '\\')
            return found(index);
        pastASCII |= ch >= 0x80;
    }
    m_index = index;
    return false;
}

void JsonUTF8Stream::skipWhitespaceRun()
{
#if defined(__SSE2__)
    // Indented text puts a line break and a run of spaces before most tokens: sixteen bytes at a
    // time cover most runs in one step.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    while (m_index + 16 <= m_length) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_bytes + m_index));
        __m128i blank = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, lineFeed)),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, carriageReturn), _mm_cmpeq_epi8(chunk, tab)));
        unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (others != 0) {
            m_index += static_cast<size_t>(std::countr_zero(others));
            return;
        }
        m_index += 16;
    }
#endif
    while (m_index < m_length) {
        uint8_t ch = m_bytes[m_index];
        if (ch == ' ' && m_index + 8 <= m_length) {
            // Indentation comes in runs of spaces: skip them a word at a time.
            uint64_t others = load64(m_bytes + m_index) ^ (kOnes * ' ');
            if (others == 0) {
                m_index += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                m_index += static_cast<size_t>(std::countr_zero(others)) / 8;
            else
                m_index += static_cast<size_t>(std::countl_zero(others)) / 8;
            continue;
        }
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
            break;
        ++m_index;
    }
}

bool JsonUTF8Stream::skipCharacters(const char* characters, size_t length)
{
    if (!haveRemainingCharacters(length) || std::memcmp(m_bytes + m_index, characters, length) != 0)
        return false;
    m_index += length;
    return true;
}

std::string JsonUTF8Stream::stringWithRange(size_t location, size_t length) const
{
    return std::string(reinterpret_cast<const char*>(m_bytes + location), length);
}

bool JsonUTF8Stream::isValidUTF8(const uint8_t* bytes, size_t length)
{
    size_t index = 0;
    for (;;) {
        // ASCII runs, the bulk of most text, a few words at a time.
        while (index + 32 <= length && ((load64(bytes + index) | load64(bytes + index + 8) |
                                         load64(bytes + index + 16) | load64(bytes + index + 24)) &
                                        kHighBits) == 0)
            index += 32;
        while (index + 8 <= length && (load64(bytes + index) & kHighBits) == 0)
            index += 8;
        if (index >= length)
            return true;
        // Then character by character (text in other scripts is mostly multi-byte characters)
        // until a word of ASCII comes again.
        do {
            uint8_t lead = bytes[index];
            if (lead < 0x80) {
                ++index;
                continue;
            }
            // The second byte's range rules out overlong forms, surrogates and values past
            // U+10FFFF.
            size_t extra;
            uint8_t low = 0x80, high = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF) {
                extra = 1;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                extra = 2;
                if (lead == 0xE0)
                    low = 0xA0;
                else if (lead == 0xED)
                    high = 0x9F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                extra = 3;
                if (lead == 0xF0)
                    low = 0x90;
                else if (lead == 0xF4)
                    high = 0x8F;
            } else {
                return false;
            }
            if (length - index <= extra)
                return false;
            uint8_t second = bytes[index + 1];
            if (second < low || second > high)
                return false;
            for (size_t i = 2; i <= extra; ++i) {
                if (!isContinuation(bytes[index + i]))
                    return false;
            }
            index += extra + 1;
        } while (index < length &&
                 (index + 8 > length || (load64(bytes + index) & kHighBits) != 0));
    }
}
