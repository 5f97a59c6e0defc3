/*
 * Every member works on the one vector held in m_bytes, so pointers, spans and views taken from
 * bytes(), mutableBytes(), span() or view() stop being valid once append(), setLength(), reserve()
 * or the non-const vector() makes it reallocate. Equality compares lengths and then bytes in
 * order, and a default-made Data is empty.
 */
#pragma once

// A byte buffer: reply bodies, archives, images, digests. Copies are independent.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class Data {
public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // Copies `length` bytes starting at `bytes`; a length of 0 gives an empty buffer.
    Data(const void* bytes, size_t length)
        : m_bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length)
    {}
    /// The bytes of a text, as they stand (no terminator).
    static Data fromString(std::string_view text) { return Data(text.data(), text.size()); }

    const uint8_t* bytes() const { return m_bytes.data(); }
    uint8_t* mutableBytes() { return m_bytes.data(); }
    size_t length() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::span<const uint8_t> span() const { return m_bytes; }
    const std::vector<uint8_t>& vector() const { return m_bytes; }
    std::vector<uint8_t>& vector() { return m_bytes; }

    void append(const void* bytes, size_t length)
    {
        auto* begin = static_cast<const uint8_t*>(bytes);
        m_bytes.insert(m_bytes.end(), begin, begin + length);
    }
    void append(const Data& other) { append(other.bytes(), other.length()); }
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Growing the buffer fills the new bytes with zeros; shrinking drops the tail.
    void setLength(size_t length) { m_bytes.resize(length); }
    void reserve(size_t capacity) { m_bytes.reserve(capacity); }

    // Nothing is checked here: location + length must not exceed length(). For example, subdata(2,
    // 3) of a 10-byte buffer copies the bytes at indices 2, 3 and 4.
    Data subdata(size_t location, size_t length) const
    {
        return Data(m_bytes.data() + location, length);
    }
    /// The bytes read as text (no validation; see ns::text::isValidUTF8).
    std::string toString() const { return std::string(m_bytes.begin(), m_bytes.end()); }
    // The view borrows this buffer's storage and holds only while the Data lives unchanged.
    std::string_view view() const
    {
        return std::string_view(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
    }

    bool operator==(const Data& other) const = default;

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace ns
