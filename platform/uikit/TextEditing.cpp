/*
 * Maps UTF-16 ranges onto UTF-8 byte offsets to splice the text, and builds the ranges that
 * deleting the last character or appending at the end need.
 */
#include "uikit/TextEditing.h"

#include <algorithm>

namespace ui::textediting {

std::string replaced(std::string_view text, ns::Range range, std::string_view replacement)
{
    size_t length = ns::text::utf16Length(text);
    // Both ends are clamped to the length: range {3, 10} on a 5-unit text replaces units 3 to 5.
    size_t start = std::min(range.location, length);
    size_t end = std::min(range.location + range.length, length);
    size_t from = ns::text::utf8Offset(text, start);
    size_t to = ns::text::utf8Offset(text, end);
    std::string result(text.substr(0, from));
    result.append(replacement);
    result.append(text.substr(to));
    return result;
}

ns::Range lastCharacter(std::string_view text)
{
    if (text.empty())
        return ns::Range{};
    size_t start = text.size() - 1;
    // Step back over continuation bytes to the start of the last UTF-8 sequence.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           text.size() - start < 4)
        --start;
    size_t index = ns::text::utf16Index(text, start);
    // A four-byte sequence gives a range of length 2, a surrogate pair.
    return ns::Range{index, ns::text::utf16Length(text) - index};
}

ns::Range insertionPoint(std::string_view text)
{
    return ns::Range{ns::text::utf16Length(text), 0};
}

} // namespace ui::textediting
