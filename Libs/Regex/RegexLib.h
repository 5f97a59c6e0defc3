#pragma once

// RegexLib: regular expressions on strings, over ICU's regular-expression engine. Compiled
// patterns are kept in one process-wide cache, so a pattern used again is not compiled again.
// Texts are UTF-8, but every position and range the library takes or gives is counted in UTF-16
// units of the subject, as the platform's strings count them. The operations are free functions
// in namespace regexlibadditions: NSString+RegexLibAdditions.h (matching, extraction,
// replacement into a new string, block enumeration) and NSMutableString+RegexLibAdditions.h
// (replacement in place). This header holds the types they share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Text.h"

/// ICU's pattern flags (UREGEX_CASE_INSENSITIVE, UREGEX_MULTILINE, ...), handed to ICU unchanged.
using RGXRegexOptions = uint32_t;

/// Options of the block enumerations.
using RGXRegexEnumerationOptions = uint64_t;
/// The block gets no strings (a null string array), only the count and the ranges.
inline constexpr RGXRegexEnumerationOptions RGXEnumerationNoCapturedStrings = 0x200;
/// Replacement walks only: the replacement block hands its string over to the walk. Strings are
/// values here, so this changes nothing but is accepted where the walk accepts it.
inline constexpr RGXRegexEnumerationOptions RGXEnumerationReleaseReplacement = 0x400;
/// The block gets the same string objects at every call, refilled for each match; they must not
/// be kept beyond the call.
inline constexpr RGXRegexEnumerationOptions RGXEnumerationReusedCapturedStrings = 0x800;

/// A text argument that may be missing (the platform's nil): std::nullopt.
using RGXNullableText = std::optional<std::string_view>;

/// The strings block of an enumeration: `capturedCount` entries, entry 0 the whole match (or the
/// piece, when splitting) and then the captures; a capture that did not take part has the range
/// {ns::kNotFound, 0} and the empty string. `capturedStrings` is null with
/// RGXEnumerationNoCapturedStrings. Setting `*stop` ends the walk. Strings and ranges are valid
/// only during the call.
using RGXStringsBlock =
    std::function<void(int64_t capturedCount, const std::string* capturedStrings,
                       const ns::Range* capturedRanges, bool* stop)>;
/// The replacement block: the same arguments; returns the text for the match, std::nullopt for
/// none (the match is deleted).
using RGXReplacementBlock = std::function<std::optional<std::string>(
    int64_t capturedCount, const std::string* capturedStrings, const ns::Range* capturedRanges,
    bool* stop)>;

/// One argument of the dictionary forms' variable list: a key, a capture number, or nil (which
/// ends the list), as in {"name", 1, "value", 2}.
class RGXArgument {
public:
    RGXArgument(int32_t capture) : m_kind(Kind::Capture), m_capture(capture) {}
    RGXArgument(const char* key) : m_kind(key ? Kind::Key : Kind::Nil)
    {
        if (key)
            m_key = key;
    }
    RGXArgument(std::string_view key) : m_kind(Kind::Key), m_key(key) {}
    RGXArgument(const std::string& key) : m_kind(Kind::Key), m_key(key) {}
    RGXArgument(std::nullptr_t) : m_kind(Kind::Nil) {}

    bool isKey() const { return m_kind == Kind::Key; }
    bool isCapture() const { return m_kind == Kind::Capture; }
    std::string_view key() const { return m_key; }
    int32_t capture() const { return m_capture; }

private:
    enum class Kind { Nil, Key, Capture };
    Kind m_kind;
    std::string_view m_key;
    int32_t m_capture = 0;
};
using RGXArguments = std::initializer_list<RGXArgument>;

/// The error domain of patterns that do not compile and of unexpected ICU results; the code is
/// the ICU status.
inline constexpr const char* kRGXICURegexErrorDomain = "RGXICURegexErrorDomain";
/// The name of the exception raised for an ICU error while matching.
inline constexpr const char* kRGXICURegexException = "RGXICURegexException";

/// User-info keys of the library's errors and exceptions.
inline constexpr const char* kRGXICURegexRegexErrorKey = "RGXICURegexRegex";
inline constexpr const char* kRGXICURegexRegexOptionsErrorKey = "RGXICURegexRegexOptions";
inline constexpr const char* kRGXICURegexErrorCodeErrorKey = "RGXICURegexErrorCode";
inline constexpr const char* kRGXICURegexErrorNameErrorKey = "RGXICURegexErrorName";
inline constexpr const char* kRGXICURegexSubjectStringErrorKey = "RGXICURegexSubjectString";
inline constexpr const char* kRGXICURegexSubjectRangeErrorKey = "RGXICURegexSubjectRange";
inline constexpr const char* kRGXICURegexReplacementStringErrorKey = "RGXICURegexReplacementString";
inline constexpr const char* kRGXICURegexReplacedStringErrorKey = "RGXICURegexReplacedString";
inline constexpr const char* kRGXICURegexReplacedCountErrorKey = "RGXICURegexReplacedCount";
inline constexpr const char* kRGXICURegexEnumerationOptionsErrorKey =
    "RGXICURegexEnumerationOptions";
inline constexpr const char* kRGXICURegexLineErrorKey = "RGXICURegexLine";
inline constexpr const char* kRGXICURegexOffsetErrorKey = "RGXICURegexOffset";
inline constexpr const char* kRGXICURegexPreContextErrorKey = "RGXICURegexPreContext";
inline constexpr const char* kRGXICURegexPostContextErrorKey = "RGXICURegexPostContext";

namespace regexlibadditions {

/// The range length that means "to the end of the subject" (the platform's NSUIntegerMax).
inline constexpr size_t kUIntegerMax = SIZE_MAX;
/// The whole subject.
inline constexpr ns::Range kWholeRange{0, kUIntegerMax};

} // namespace regexlibadditions
