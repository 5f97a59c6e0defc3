/*
 * Makes, parses and prints 16-byte identifiers. New ones take their bytes from getrandom and get
 * the version and variant bits stamped in. fromString reads the 36-character hyphenated form into
 * bytes, and UUIDString writes it back in upper-case hex.
 */
#include "foundation/UUID.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

#include "foundation/Text.h"

namespace ns {

namespace {

// Offsets of the "-" in the text form.
constexpr size_t kHyphens[] = {8, 13, 18, 23};
constexpr size_t kTextLength = 36;

bool isHyphenOffset(size_t offset)
{
    for (size_t hyphen : kHyphens) {
        if (offset == hyphen)
            return true;
    }
    return false;
}

void fillRandom(uint8_t* bytes, size_t length)
{
    size_t filled = 0;
    while (filled < length) {
        // getrandom may fill less than asked, so the loop resumes at the first unfilled byte; an
        // interrupted call is retried.
        ssize_t got = getrandom(bytes + filled, length - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Without the kernel's random source no identifier can be unique; carrying on with
            // predictable bytes would hand out colliding ids.
            std::fprintf(stderr, "UUID: the system's random source failed (errno %d)\n", errno);
            std::abort();
        }
        filled += static_cast<size_t>(got);
    }
}

} // namespace

UUID::UUID()
{
    fillRandom(m_bytes.data(), m_bytes.size());
    // Keeps the low nibble and sets the high one to 4, so a random 0xFF becomes 0x4F.
    m_bytes[6] = static_cast<uint8_t>((m_bytes[6] & 0x0F) | 0x40); // version 4
    m_bytes[8] = static_cast<uint8_t>((m_bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(std::string_view text)
{
    if (text.size() != kTextLength)
        return std::nullopt;
    Bytes bytes{};
    size_t byte = 0;
    // Every group has an even length, so a digit pair never straddles a hyphen. Offsets 0 to 7
    // give bytes 0 to 3, offset 8 must be -, and the 32 digits fill exactly 16 bytes.
    for (size_t offset = 0; offset < kTextLength;) {
        if (isHyphenOffset(offset)) {
            if (text[offset] != '-')
                return std::nullopt;
            ++offset;
            continue;
        }
        int high = text::hexDigitValue(text[offset]);
        int low = text::hexDigitValue(text[offset + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        offset += 2;
    }
    return UUID(bytes);
}

std::string UUID::UUIDString() const
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kTextLength);
    for (size_t index = 0; index < m_bytes.size(); ++index) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout that fromString expects.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += kHexDigits[m_bytes[index] >> 4];
        text += kHexDigits[m_bytes[index] & 0xF];
    }
    return text;
}

} // namespace ns
