#pragma once

// The block walk: one match (or one piece of a split) per pass, handed to the caller's block with
// its captures, on a private copy of the pattern and subject so that no lock is held while the
// block runs. In replacement mode the walk builds the new text from the block's answers.
// Internal to Libs/Regex and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Libs/Regex/RegexErrors.h"
#include "Libs/Regex/RegexLib.h"
#include "Libs/Regex/RegexOperations.h"

namespace ns {
class Error;
}

/// What the walk does with each pass.
enum class RGXBlockEnumerationOp : uint32_t {
    RGXBlockOpEnumerate = 1, // call the strings block
    RGXBlockOpReplace = 2,   // call the replacement block and build a new text
};

/// Walks `range` of `subject` (kUIntegerMax as its length: to the end). `count` receives the
/// number of block calls (-1 when the walk failed), `errorFree` whether it ended normally. In
/// replacement mode returns the new text, nothing on failure.
std::optional<std::string> rgx_performEnumerationUsingBlock(
    const RGXCaller& caller, RGXRegexOp operation, RGXNullableText regex, RGXRegexOptions options,
    std::string_view subject, ns::Range range, RGXBlockEnumerationOp mode,
    RGXRegexEnumerationOptions enumerationOptions, int64_t* count, bool* errorFree,
    std::optional<ns::Error>* error, const RGXStringsBlock& stringsBlock,
    const RGXReplacementBlock& replacementBlock);
