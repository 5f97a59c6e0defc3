#pragma once

// The JSON reader's byte buffer: the bytes of the document with a read position and the primitive
// reads the tokeniser is made of. Reads work on raw bytes; nothing is decoded here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
class Data;
}

class JsonUTF8Stream {
public:
    JsonUTF8Stream();

    /// Drops the bytes already read, then appends `data`.
    void appendData(std::span<const uint8_t> data);
    void appendData(const ns::Data& data);
    /// As appendData, but when every byte so far has been read the stream reads `data` where it
    /// lies instead of copying it; keepUnread() must follow before `data` goes away.
    void borrowData(std::span<const uint8_t> data);
    /// Copies the bytes not read yet into the stream's own buffer, if they are borrowed.
    void keepUnread();

    /// The byte at the read position; false at the end of the buffer.
    bool getUnichar(uint8_t& ch) const
    {
        if (m_index >= m_length)
            return false;
        ch = m_bytes[m_index];
        return true;
    }
    /// Advances by one, then reads as getUnichar (the position moves even at the end).
    bool getNextUnichar(uint8_t& ch)
    {
        ++m_index;
        return getUnichar(ch);
    }
    /// The bytes from the read position up to the first control byte (below 0x20), backslash or
    /// quote, leaving the position on that byte, and whether they are valid UTF-8; false when the
    /// buffer ends first.
    bool getStringFragment(std::string_view& fragment, bool& validUTF8);
    void skip() { ++m_index; }
    /// Skips space, tab, line feed and carriage return.
    void skipWhitespace()
    {
        // Compact text has none: one test and out. Indented text has one space after each colon.
        if (m_index < m_length && m_bytes[m_index] > ' ')
            return;
        if (m_index + 1 < m_length && m_bytes[m_index] == ' ' && m_bytes[m_index + 1] > ' ') {
            ++m_index;
            return;
        }
        skipWhitespaceRun();
    }
    bool haveRemainingCharacters(size_t count) const
    {
        return m_index <= m_length && m_length - m_index >= count;
    }
    /// Advances past `length` bytes only when they equal `characters`.
    bool skipCharacters(const char* characters, size_t length);
    /// The bytes of [location, location + length) as text.
    std::string stringWithRange(size_t location, size_t length) const;

    size_t index() const { return m_index; }
    void setIndex(size_t index) { m_index = index; }

    /// The buffer, for the tokeniser's tight loops.
    const uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }

    /// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
    static bool isValidUTF8(const uint8_t* bytes, size_t length);

private:
    void skipWhitespaceRun();

    const uint8_t* m_bytes = nullptr;
    std::vector<uint8_t> m_data;
    bool m_borrowed = false;
    size_t m_length = 0;
    size_t m_index = 0;
};
