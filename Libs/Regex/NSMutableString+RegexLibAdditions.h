#pragma once

// Regular-expression replacement in place (see RegexLib.h): every match in the receiver, or in a
// range of it, is replaced by a template or by what a block returns, and the new text is written
// back over that range; the rest of the receiver stays as it was. Ranges are UTF-16 units.

#include <cstdint>
#include <optional>
#include <string>

#include "Libs/Regex/RegexLib.h"
#include "foundation/Text.h"

namespace ns {
class Error;
}

namespace regexlibadditions {

/// Replaces every match by the template ("$1" inserts capture 1, "\$" a dollar sign); returns the
/// number of replacements, -1 on failure (the receiver then stays unchanged).
int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXNullableText withString);
int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXNullableText withString, ns::Range range);
int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXNullableText withString, RGXRegexOptions options,
                                  ns::Range range, std::optional<ns::Error>* error);
/// Replaces every match by what the block returns for it; returns the number of block calls,
/// -1 on failure (the receiver then stays unchanged).
int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  const RGXReplacementBlock& usingBlock);
int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXRegexOptions options, ns::Range inRange,
                                  std::optional<ns::Error>* error,
                                  RGXRegexEnumerationOptions enumerationOptions,
                                  const RGXReplacementBlock& usingBlock);

} // namespace regexlibadditions
