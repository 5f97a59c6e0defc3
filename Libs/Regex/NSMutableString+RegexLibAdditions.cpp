/*
 * Performs regex replacement directly on a std::string and returns a count. Template replacement
 * hands the whole request to rgx_performRegexOp with RGXOpFlagInPlace and the receiver as the
 * mutable subject, so that call writes the result itself. Block replacement gets the replaced text
 * of the range back from rgx_performEnumerationUsingBlock and splices it over that range here.
 * Each public overload only fills defaults (options 0, kWholeRange, no error out-parameter,
 * enumeration options 0) and names its selector in the RGXCaller.
 */
#include "Libs/Regex/NSMutableString+RegexLibAdditions.h"

#include "Libs/Regex/RegexEnumeration.h"
#include "Libs/Regex/RegexOperations.h"
#include "foundation/Error.h"

namespace regexlibadditions {

namespace {

// Identifies the request as an instance call on NSMutableString with the given selector.
RGXCaller mutableCall(std::string_view selector)
{
    return RGXCaller{RGXCaller::Kind::Instance, "NSMutableString", selector};
}

int64_t performInPlaceTemplate(std::string_view selector, std::string& receiver,
                               RGXNullableText regex, RGXNullableText replacement,
                               RGXRegexOptions options, ns::Range range,
                               std::optional<ns::Error>* error)
{
    // Stays -1 unless the operation writes a count, which is how failure reaches the caller.
    int64_t count = -1;
    // The range is passed by the address of this function's own copy, so the caller's range is
    // never touched.
    rgx_performRegexOp({.caller = mutableCall(selector),
                        .operation = RGXOpReplace | RGXOpFlagInPlace,
                        .regex = regex,
                        .options = options,
                        .subject = receiver,
                        .mutableSubject = &receiver,
                        .range = &range,
                        .replacement = replacement,
                        .error = error,
                        .replacedCount = &count});
    return count;
}

int64_t performInPlaceBlock(std::string_view selector, std::string& receiver, RGXNullableText regex,
                            RGXRegexOptions options, ns::Range range,
                            std::optional<ns::Error>* error,
                            RGXRegexEnumerationOptions enumerationOptions,
                            const RGXReplacementBlock& block)
{
    int64_t count = -1;
    // Write-back needs errorFree set by the enumeration; with it false, the receiver keeps its old
    // text.
    bool errorFree = false;
    std::optional<std::string> replaced =
        rgx_performEnumerationUsingBlock(mutableCall(selector), RGXOpFirstCaptures, regex, options,
                                         receiver, range, RGXBlockEnumerationOp::RGXBlockOpReplace,
                                         enumerationOptions, &count, &errorFree, error, {}, block);
    // No write-back when the block was never called, so a receiver without matches is left as it
    // was.
    if (errorFree && count >= 1 && replaced) {
        // The walk worked on a copy; the block may have changed the receiver meanwhile, so the
        // range is measured again now.
        const size_t length = ns::text::utf16Length(receiver);
        // kUIntegerMax means to the end. For 10 units and location 4 the length becomes 6, and a
        // location past the end gives 0.
        if (range.length == kUIntegerMax)
            range.length = length - std::min(range.location, length);
        // Ranges count UTF-16 units but std::string::replace needs byte offsets, so both ends are
        // converted against the current receiver.
        const size_t from = ns::text::utf8Offset(receiver, range.location);
        const size_t to = ns::text::utf8Offset(receiver, range.end());
        receiver.replace(from, to - from, *replaced);
    }
    return count;
}

} // namespace

int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXNullableText withString)
{
    return performInPlaceTemplate("replaceOccurrencesOfRegex:withString:", receiver, regex,
                                  withString, 0, kWholeRange, nullptr);
}

int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXNullableText withString, ns::Range range)
{
    return performInPlaceTemplate("replaceOccurrencesOfRegex:withString:range:", receiver, regex,
                                  withString, 0, range, nullptr);
}

int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXNullableText withString, RGXRegexOptions options,
                                  ns::Range range, std::optional<ns::Error>* error)
{
    return performInPlaceTemplate("replaceOccurrencesOfRegex:withString:options:range:error:",
                                  receiver, regex, withString, options, range, error);
}

int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  const RGXReplacementBlock& usingBlock)
{
    // No error out-parameter, so a failure shows only as the -1 count.
    return performInPlaceBlock("replaceOccurrencesOfRegex:usingBlock:", receiver, regex, 0,
                               kWholeRange, nullptr, 0, usingBlock);
}

int64_t replaceOccurrencesOfRegex(std::string& receiver, RGXNullableText regex,
                                  RGXRegexOptions options, ns::Range inRange,
                                  std::optional<ns::Error>* error,
                                  RGXRegexEnumerationOptions enumerationOptions,
                                  const RGXReplacementBlock& usingBlock)
{
    return performInPlaceBlock(
        "replaceOccurrencesOfRegex:options:inRange:error:enumerationOptions:usingBlock:", receiver,
        regex, options, inRange, error, enumerationOptions, usingBlock);
}

} // namespace regexlibadditions
