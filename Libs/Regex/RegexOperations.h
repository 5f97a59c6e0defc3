#pragma once

// The dispatcher every matching, extraction and template-replacement operation goes through: it
// checks the arguments, looks the pattern up and sets the subject under the cache lock, runs the
// operation and builds its result while still holding the lock, and raises what it recorded only
// after releasing it. Also the find-all pass shared with the block enumerations. Internal to
// Libs/Regex and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Libs/Regex/RegexCache.h"
#include "Libs/Regex/RegexErrors.h"
#include "Libs/Regex/RegexLib.h"
#include "foundation/Value.h"

namespace ns {
class Error;
}

/// Operation codes: the low four bits are the code, two flag bits above.
using RGXRegexOp = uint32_t;
inline constexpr RGXRegexOp RGXOpSplit = 1;
inline constexpr RGXRegexOp RGXOpReplace = 2;
inline constexpr RGXRegexOp RGXOpRange = 3;
inline constexpr RGXRegexOp RGXOpStrings = 4;
inline constexpr RGXRegexOp RGXOpAllCaptures = 5;
inline constexpr RGXRegexOp RGXOpFirstCaptures = 6;
inline constexpr RGXRegexOp RGXOpFirstDictionary = 7;
inline constexpr RGXRegexOp RGXOpAllDictionaries = 8;
inline constexpr RGXRegexOp RGXOpCodeMask = 0xF;
/// With RGXOpReplace: write the result back into the subject.
inline constexpr RGXRegexOp RGXOpFlagInPlace = 0x10;
/// With RGXOpAllCaptures: one inner array per match instead of one flat array.
inline constexpr RGXRegexOp RGXOpFlagGroupCaptures = 0x20;

/// The result of an operation: nothing (the platform's nil), a text, strings, groups of strings,
/// a dictionary or dictionaries.
using RGXOpResult = std::variant<std::monostate, std::string, std::vector<std::string>,
                                 std::vector<std::vector<std::string>>, ns::Dictionary,
                                 std::vector<ns::Dictionary>>;

/// The arguments of one dispatched call.
struct RGXRegexOpCall {
    RGXCaller caller{};
    RGXRegexOp operation = 0;
    RGXNullableText regex{};
    RGXRegexOptions options = 0;
    int64_t capture = 0;
    RGXNullableText subject{};
    /// The receiver the in-place replacement writes back into.
    std::string* mutableSubject = nullptr;
    /// In/out: a length of kUIntegerMax becomes the subject's length.
    ns::Range* range = nullptr;
    RGXNullableText replacement{};
    std::optional<ns::Error>* error = nullptr;
    /// RGXOpRange: the range found.
    ns::Range* resultRange = nullptr;
    /// RGXOpReplace: the number of replacements, -1 on failure.
    int64_t* replacedCount = nullptr;
    size_t keyCount = 0;
    const RGXNullableText* keys = nullptr;
    const int32_t* captureIndexes = nullptr;
};

RGXOpResult rgx_performRegexOp(const RGXRegexOpCall& call);

/// Compiles (or finds) the pattern and gives its capture count, -1 when it does not compile.
bool rgx_compileAndCount(const RGXCaller& caller, RGXNullableText pattern, RGXRegexOptions options,
                         int64_t* count, std::optional<ns::Error>* error);

/// The working record of one find-all pass.
struct RGXFindAll {
    ns::Range* rangeList = nullptr;
    ns::Range searchRange{};
    ns::Range nextRange{};
    int64_t rangeCapacity = 0;
    int64_t rangeCount = 0;
    int64_t matchLimit = 0;
    int64_t captureIndex = 0;
    int64_t trailingPieces = 0;
    size_t rangeBytes = 0;
    /// Where a grown rangeList lives (the memory is the caller's, freed when the call ends).
    std::vector<ns::Range>* scratchRanges = nullptr;
};

/// Collects the ranges of the matches (and captures, or pieces for a split) in the search range
/// into the record; returns true on failure.
bool rgx_findRanges(RGXCachedRegex* slot, RGXRegexOp operation, RGXFindAll* findAll,
                    RGXRecordedItem& exception, UErrorCode* status);

/// The text of a range of the slot's subject; an empty range gives the empty string.
std::string rgx_substring(const RGXCachedRegex& slot, ns::Range range);
