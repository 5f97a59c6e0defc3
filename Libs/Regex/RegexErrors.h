#pragma once

// How the regular-expression library reports what goes wrong. Programming errors of the caller
// raise ns::Exception with a reason naming the method that was called; a pattern that does not
// compile, or an ICU warning where none was expected, becomes an ns::Error in
// "RGXICURegexErrorDomain"; broken invariants become assertion records. Failures found while the
// cache lock is held are only recorded there (the first one wins) and raised by
// rgx_raiseDeferred once the lock is released. Internal to Libs/Regex and its tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Libs/Regex/RegexLib.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "foundation/Value.h"

struct UParseError;

inline constexpr const char* kRGXInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRGXInternalInconsistencyException =
    "NSInternalInconsistencyException";
inline constexpr const char* kRGXRangeException = "NSRangeException";

/// The library's source path, named in assertion records and in the malformed-record log line.
inline constexpr const char* kRGXSourcePath = "Libs/Regex/RegexLib";

/// User-info flags of rgx_errorUserInfo.
inline constexpr unsigned kRGXUserInfoSubjectRange = 1;
inline constexpr unsigned kRGXUserInfoReplacedCount = 2;
inline constexpr unsigned kRGXUserInfoEnumerationOptions = 4;

/// The receiver and method of a public call, as the reasons of raised exceptions name them.
struct RGXCaller {
    enum class Kind { None, Class, Instance };
    Kind kind = Kind::None;
    std::string_view className;
    /// The method's selector; empty when there is none.
    std::string_view selector;
};

/// A failure recorded under the cache lock: nothing yet, an exception, or an assertion record.
using RGXRecordedItem = std::variant<std::monostate, ns::Exception, ns::Dictionary>;

/// Stores the item unless something is stored already: only the first failure counts.
void rgx_record(RGXRecordedItem& place, RGXRecordedItem item);
inline bool rgx_isRecorded(const RGXRecordedItem& place)
{
    return !std::holds_alternative<std::monostate>(place);
}

/// One (value, key) pair appended to a user info; an absent value or an empty key ends the list.
struct RGXUserInfoPair {
    ns::Value value;
    std::string_view key;
};

/// "*** %c[%@ %@]: %@": the sign, the class and the selector of the call, then the reason.
std::string rgx_methodPrefixedReasonText(const RGXCaller& caller, std::string_view reason);
template <typename... Args>
std::string rgx_methodPrefixedReason(const RGXCaller& caller, std::string_view format,
                                     const Args&... arguments)
{
    return rgx_methodPrefixedReasonText(caller, ns::format(format, arguments...));
}

/// The exception "RGXICURegexException" for an ICU status, with its user info.
ns::Exception rgx_icuStatusException(RGXNullableText pattern, RGXRegexOptions options,
                                     int32_t status);

/// The user info describing a call: the pattern, options and status, then what the flags and the
/// given values add, the failure reason, and the caller's pairs (at most 62 entries in all).
ns::Dictionary rgx_errorUserInfo(unsigned flags, RGXNullableText pattern, RGXRegexOptions options,
                                 const UParseError* parseError, int32_t status,
                                 RGXNullableText subject, ns::Range subjectRange,
                                 RGXNullableText replacement, RGXNullableText replaced,
                                 int64_t replacedCount,
                                 RGXRegexEnumerationOptions enumerationOptions,
                                 std::span<const RGXUserInfoPair> pairs);

/// An assertion record: "description", "function", "file", "line" and "exceptionName".
ns::Dictionary rgx_assertionRecordText(std::string_view function, int line,
                                       std::string description);
template <typename... Args>
ns::Dictionary rgx_assertionRecord(std::string_view function, int line, std::string_view format,
                                   const Args&... arguments)
{
    return rgx_assertionRecordText(function, line, ns::format(format, arguments...));
}

/// Raises a recorded item: an exception again with the method prefix added once, an assertion
/// record as the assertion handler does (NSInternalInconsistencyException). Does nothing when
/// nothing is recorded. Never call it while holding the cache lock.
void rgx_raiseDeferred(const RGXCaller& caller, const RGXRecordedItem& item);

/// Raises at once the exception `name` with the method-prefixed reason (argument checks that run
/// before the lock is taken).
[[noreturn]] void rgx_raiseNow(const RGXCaller& caller, const char* name, std::string_view reason);
