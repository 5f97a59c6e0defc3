/*
 * Builds and raises the library's failure reports: first-wins recording, method-prefixed exception
 * reasons, ICU status exceptions, user-info dictionaries describing a call, and assertion records.
 * Code holding the cache lock only records an exception or an assertion dictionary into an
 * RGXRecordedItem. Later, rgx_raiseDeferred turns it into a thrown ns::Exception, while
 * rgx_raiseNow throws straight away.
 */
#include "Libs/Regex/RegexErrors.h"

#include <cstdlib>
#include <memory>

#include <unicode/parseerr.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "Libs/Regex/RGXRangeValue.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace {

// A user info stops growing here, however many pairs a caller adds.
constexpr size_t kMaximumUserInfoEntries = 62;

// ICU's parse-error contexts are NUL-terminated UTF-16, so u_strlen measures them before the
// conversion to UTF-8.
std::string contextText(const UChar* context)
{
    return ns::text::fromUTF16(
        std::u16string_view(context, static_cast<size_t>(u_strlen(context))));
}

} // namespace

void rgx_record(RGXRecordedItem& place, RGXRecordedItem item)
{
    // An empty place takes the item; a place already holding anything keeps it, so later failures
    // of the same call are dropped.
    if (!rgx_isRecorded(place))
        place = std::move(item);
}

std::string rgx_methodPrefixedReasonText(const RGXCaller& caller, std::string_view reason)
{
    // Instance calls get '-', class calls and calls of no kind get '+'. Example: an instance call
    // of "match:" on "RGXRegex" with reason "bad" gives "*** -[RGXRegex match:]: bad".
    const char sign = caller.kind == RGXCaller::Kind::Instance ? '-' : '+';
    // A caller of no kind is shown as "<NULL>" even when it names a class.
    const std::string_view className =
        caller.kind == RGXCaller::Kind::None || caller.className.empty() ? "<NULL>"
                                                                         : caller.className;
    const std::string_view selector = caller.selector.empty() ? ":NULL:" : caller.selector;
    return ns::format("*** %c[%@ %@]: %@", sign, className, selector, reason);
}

ns::Exception rgx_icuStatusException(RGXNullableText pattern, RGXRegexOptions options,
                                     int32_t status)
{
    const auto code = static_cast<UErrorCode>(status);
    return ns::Exception(
        kRGXICURegexException,
        ns::format("ICU regular expression error #%d, %s.", status, u_errorName(code)),
        rgx_errorUserInfo(0, pattern, options, nullptr, status, std::nullopt,
                          ns::Range{ns::kNotFound, 0}, std::nullopt, std::nullopt, 0, 0, {}));
}

ns::Dictionary rgx_errorUserInfo(unsigned flags, RGXNullableText pattern, RGXRegexOptions options,
                                 const UParseError* parseError, int32_t status,
                                 RGXNullableText subject, ns::Range subjectRange,
                                 RGXNullableText replacement, RGXNullableText replaced,
                                 int64_t replacedCount,
                                 RGXRegexEnumerationOptions enumerationOptions,
                                 std::span<const RGXUserInfoPair> pairs)
{
    const char* errorName = u_errorName(static_cast<UErrorCode>(status));
    // A line of -1 means there is no parse position; then only the plain failure reason is stored.
    const bool hasParseError = parseError && parseError->line != -1;

    ns::Dictionary userInfo;
    // The pattern, options, status code and status name are stored on every call; a null pattern
    // is stored as "<NULL regex>".
    userInfo.set(kRGXICURegexRegexErrorKey,
                 pattern ? std::string(*pattern) : std::string("<NULL regex>"));
    userInfo.set(kRGXICURegexRegexOptionsErrorKey, options);
    userInfo.set(kRGXICURegexErrorCodeErrorKey, status);
    userInfo.set(kRGXICURegexErrorNameErrorKey, errorName);
    if (subject)
        userInfo.set(kRGXICURegexSubjectStringErrorKey, std::string(*subject));
    // The range is stored only under its flag, boxed as an RGXRangeValue.
    if (flags & kRGXUserInfoSubjectRange)
        userInfo.set(kRGXICURegexSubjectRangeErrorKey,
                     std::make_shared<RGXRangeValue>(subjectRange));
    if (replacement)
        userInfo.set(kRGXICURegexReplacementStringErrorKey, std::string(*replacement));
    if (replaced)
        userInfo.set(kRGXICURegexReplacedStringErrorKey, std::string(*replaced));
    if (flags & kRGXUserInfoReplacedCount)
        userInfo.set(kRGXICURegexReplacedCountErrorKey, replacedCount);
    if (flags & kRGXUserInfoEnumerationOptions)
        userInfo.set(kRGXICURegexEnumerationOptionsErrorKey, enumerationOptions);
    if (hasParseError) {
        const std::string preContext = contextText(parseError->preContext);
        const std::string postContext = contextText(parseError->postContext);
        userInfo.set(kRGXICURegexLineErrorKey, parseError->line);
        userInfo.set(kRGXICURegexOffsetErrorKey, parseError->offset);
        userInfo.set(kRGXICURegexPreContextErrorKey, preContext);
        userInfo.set(kRGXICURegexPostContextErrorKey, postContext);
        userInfo.set(ns::kLocalizedFailureReasonErrorKey,
                     ns::format("The error %@ occurred at line %d, column %d: %@<<HERE>>%@",
                                errorName, parseError->line, parseError->offset, preContext,
                                postContext));
    } else {
        userInfo.set(ns::kLocalizedFailureReasonErrorKey,
                     ns::format("The error %@ occurred.", errorName));
    }

    // Caller pairs are added in order until one has an absent value or an empty key, or the
    // dictionary already holds 62 entries; the fixed entries above count toward that limit.
    for (const RGXUserInfoPair& pair : pairs) {
        if (pair.value.isAbsent() || pair.key.empty() || userInfo.size() >= kMaximumUserInfoEntries)
            break;
        userInfo.set(std::string(pair.key), pair.value);
    }
    return userInfo;
}

ns::Dictionary rgx_assertionRecordText(std::string_view function, int line, std::string description)
{
    return ns::Dictionary{
        {"description", std::move(description)},
        {"function", std::string(function)},
        {"file", kRGXSourcePath},
        {"line", line},
        {"exceptionName", kRGXInternalInconsistencyException},
    };
}

// When nothing is recorded, both checks fall through and the function returns without raising.
void rgx_raiseDeferred(const RGXCaller& caller, const RGXRecordedItem& item)
{
    // A recorded exception holds the bare reason; it is thrown again with the caller's method
    // prefix, keeping its name and user info.
    if (const auto* exception = std::get_if<ns::Exception>(&item)) {
        throw ns::Exception(exception->name(),
                            rgx_methodPrefixedReasonText(caller, exception->reason()),
                            exception->userInfo());
    }
    if (const auto* record = std::get_if<ns::Dictionary>(&item)) {
        const ns::Value* function = record->find("function");
        const ns::Value* file = record->find("file");
        const ns::Value* description = record->find("description");
        const ns::Value* line = record->find("line");
        // A record missing any of the four keys cannot be raised, so it is logged and the process
        // aborts.
        if (!function || !file || !description || !line) {
            ns::log("%@:%ld: Invalid parameter not satisfying: %s\n", kRGXSourcePath,
                    static_cast<long>(__LINE__),
                    "(functionString != NULL) && (fileString != NULL) && "
                    "(descriptionString != NULL) && (lineNumber != NULL)");
            std::abort();
        }
        // What the platform's assertion handler does with a failure in a function: raise the
        // description as the whole reason.
        throw ns::Exception(kRGXInternalInconsistencyException, description->stringValue());
    }
}

void rgx_raiseNow(const RGXCaller& caller, const char* name, std::string_view reason)
{
    // Unlike an exception raised through rgx_raiseDeferred, this one carries no user info.
    throw ns::Exception(name, rgx_methodPrefixedReasonText(caller, reason));
}
