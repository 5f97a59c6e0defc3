#pragma once

// Editing arithmetic the text inputs share: ranges are in UTF-16 units, as the delegates see
// them, while texts are UTF-8.

#include <string>
#include <string_view>

#include "foundation/Text.h"

namespace ui::textediting {

/// The text with the UTF-16 range replaced (a range past the end is cut to the end).
std::string replaced(std::string_view text, ns::Range range, std::string_view replacement);
/// The range of the last character (a surrogate pair counts as one); empty for empty text.
ns::Range lastCharacter(std::string_view text);
/// The range at the end of the text where typing inserts.
ns::Range insertionPoint(std::string_view text);

} // namespace ui::textediting
