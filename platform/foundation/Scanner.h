#pragma once

// ns::Scanner reads values from the front of a text, the way the platform's scanner does: each
// scan first skips white space and line ends, then reads a string, the text up to a string, or a
// number; a scan that finds nothing fitting answers false and leaves the scan location where it
// was. Texts are compared without regard to case unless told otherwise. Header values (content
// types, "Keep-Alive", "Cache-Control") and number tests are read with it. Locations count UTF-16
// units, as the platform's do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ns {

class Scanner {
public:
    /// A scanner at the start of `text` (scannerWithString:).
    explicit Scanner(std::string_view text);

    /// The whole text scanned.
    std::string string() const;
    /// Where the next scan starts, in UTF-16 units.
    size_t scanLocation() const { return m_location; }
    /// Moves the scan location; a location past the end moves to the end.
    void setScanLocation(size_t location);
    /// Whether strings are compared with their case (false unless set).
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }

    /// Reads `string` when the text continues with it; `into` receives the text as written.
    bool scanString(std::string_view string, std::string* into = nullptr);
    /// Reads everything up to `stop` (or to the end when it does not come); false when nothing
    /// comes before it.
    bool scanUpToString(std::string_view stop, std::string* into = nullptr);
    /// Reads a decimal integer with an optional sign; a value out of range gives the largest or
    /// smallest value of the type (all its digits are read).
    bool scanInt(int32_t* value = nullptr);
    bool scanInteger(int64_t* value = nullptr);
    bool scanLongLong(int64_t* value = nullptr);
    /// Reads a decimal number with an optional sign, fraction and exponent.
    bool scanDouble(double* value = nullptr);
    bool scanFloat(float* value = nullptr);
    /// Whether only characters that scans skip are left.
    bool isAtEnd() const;

private:
    size_t skippedLocation() const;
    bool matchesAt(size_t location, std::u16string_view string) const;
    // Reads an optionally signed run of digits, saturating at the bounds.
    bool scanDecimalInteger(int64_t minimum, int64_t maximum, int64_t* value);

    std::u16string m_text;
    size_t m_location = 0;
    bool m_caseSensitive = false;
};

} // namespace ns
