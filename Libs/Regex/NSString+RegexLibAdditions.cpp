/*
 * Runs non-mutating regex queries on a string: matching, ranges, captured text, splitting,
 * key-to-capture dictionaries, replacement and enumeration. Each public overload fills defaults
 * (options 0, kWholeRange, capture 0, no error out-parameter) and forwards to a private helper
 * together with its selector name. Each helper builds one request and calls rgx_performRegexOp,
 * rgx_compileAndCount or rgx_performEnumerationUsingBlock. A result arrives either through an
 * out-pointer in the request or as the RGXOpResult variant, from which the helper takes the
 * alternative its operation produces. Variable key and capture lists are first flattened into the
 * fixed KeyPairs arrays.
 */
#include "Libs/Regex/NSString+RegexLibAdditions.h"

#include <array>
#include <vector>

#include "Libs/Regex/RegexCache.h"
#include "Libs/Regex/RegexEnumeration.h"
#include "Libs/Regex/RegexOperations.h"
#include "foundation/Error.h"

namespace regexlibadditions {

namespace {

// The dictionary forms read at most this many key and capture pairs.
constexpr size_t kMaximumKeyPairs = 62;

// A class-kind caller, used only by the captureCountForRegex forms that take the pattern as an
// argument.
RGXCaller classCall(std::string_view selector)
{
    return RGXCaller{RGXCaller::Kind::Class, "NSString", selector};
}

// An instance-kind caller; every query on a subject or a pattern receiver uses this one.
RGXCaller instanceCall(std::string_view selector)
{
    return RGXCaller{RGXCaller::Kind::Instance, "NSString", selector};
}

// The caller's range is copied into this parameter and passed by address, so the caller's value is
// never changed.
ns::Range performRange(std::string_view selector, std::string_view subject, RGXNullableText regex,
                       RGXRegexOptions options, ns::Range range, int64_t capture,
                       std::optional<ns::Error>* error)
{
    // Starts as not found, so a call that writes no range (a failed compile or no match) yields
    // location kNotFound.
    ns::Range found{ns::kNotFound, 0};
    rgx_performRegexOp({.caller = instanceCall(selector),
                        .operation = RGXOpRange,
                        .regex = regex,
                        .options = options,
                        .capture = capture,
                        .subject = subject,
                        .range = &range,
                        .error = error,
                        .resultRange = &found});
    return found;
}

std::optional<std::string> performStringByMatching(std::string_view selector,
                                                   std::string_view subject, RGXNullableText regex,
                                                   RGXRegexOptions options, ns::Range range,
                                                   int64_t capture, std::optional<ns::Error>* error)
{
    const ns::Range found = performRange(selector, subject, regex, options, range, capture, error);
    // Both failure and no match give nullopt, so callers cannot tell them apart without the error
    // out-parameter.
    if (found.location == ns::kNotFound)
        return std::nullopt;
    // Cuts the subject at the found range, which counts UTF-16 units like every range here.
    return ns::text::substring(subject, found);
}

// Result names the variant alternative the operation yields, such as std::vector<std::string> for
// RGXOpSplit or a vector of vectors with the group-captures flag.
template <typename Result>
std::optional<Result> performCollecting(std::string_view selector, RGXRegexOp operation,
                                        std::string_view subject, RGXNullableText regex,
                                        RGXRegexOptions options, ns::Range range, int64_t capture,
                                        std::optional<ns::Error>* error)
{
    RGXOpResult result = rgx_performRegexOp({.caller = instanceCall(selector),
                                             .operation = operation,
                                             .regex = regex,
                                             .options = options,
                                             .capture = capture,
                                             .subject = subject,
                                             .range = &range,
                                             .error = error});
    // Any other alternative in the variant, including what a failed call leaves, becomes nullopt.
    if (auto* collected = std::get_if<Result>(&result))
        return std::move(*collected);
    return std::nullopt;
}

// The keys and captures of a variable list: key, capture, key, capture, ... up to a nil key, the
// end of the list or the 62nd pair.
struct KeyPairs {
    // Only the first count entries are filled and passed on; the rest stay default.
    std::array<RGXNullableText, kMaximumKeyPairs> keys;
    // Value-initialized so the unused slots hold zero rather than indeterminate values.
    std::array<int32_t, kMaximumKeyPairs> captures{};
    // Number of complete key and capture pairs read, never more than kMaximumKeyPairs.
    size_t count = 0;
};

// Reads arguments two at a time and stops at the first pair whose first element is not a key or
// whose second is not a capture. It also stops when a pair would run past the end, or at 62 pairs.
KeyPairs readKeyPairs(const std::vector<RGXArgument>& arguments)
{
    KeyPairs pairs;
    // For example, [k1, 1, k2, 2, k3] gives two pairs and drops the trailing k3, while [k1, k2, 1]
    // gives none because k2 is not a capture.
    for (size_t index = 0; pairs.count < kMaximumKeyPairs && index + 1 < arguments.size() &&
                           arguments[index].isKey() && arguments[index + 1].isCapture();
         index += 2) {
        pairs.keys[pairs.count] = arguments[index].key();
        pairs.captures[pairs.count] = arguments[index + 1].capture();
        pairs.count += 1;
    }
    return pairs;
}

// Copies the argument list into a vector so the same pair reader serves both list forms.
KeyPairs readKeyPairs(RGXArguments keysAndCaptures)
{
    return readKeyPairs(std::vector<RGXArgument>(keysAndCaptures));
}

KeyPairs readKeyPairs(RGXArgument firstKey, RGXArguments arguments)
{
    // The first key goes in front so pairing starts with it: firstKey, capture, key, capture, and
    // so on.
    std::vector<RGXArgument> list{firstKey};
    list.insert(list.end(), arguments.begin(), arguments.end());
    return readKeyPairs(list);
}

// keys and captures must each hold at least keyCount entries; they are passed as raw pointers with
// that count.
template <typename Result>
std::optional<Result> performDictionaries(std::string_view selector, RGXRegexOp operation,
                                          std::string_view subject, RGXNullableText regex,
                                          RGXRegexOptions options, ns::Range range,
                                          std::optional<ns::Error>* error, size_t keyCount,
                                          const RGXNullableText* keys, const int32_t* captures)
{
    RGXOpResult result = rgx_performRegexOp({.caller = instanceCall(selector),
                                             .operation = operation,
                                             .regex = regex,
                                             .options = options,
                                             .subject = subject,
                                             .range = &range,
                                             .error = error,
                                             .keyCount = keyCount,
                                             .keys = keys,
                                             .captureIndexes = captures});
    // As in performCollecting, any variant alternative other than Result becomes nullopt.
    if (auto* collected = std::get_if<Result>(&result))
        return std::move(*collected);
    return std::nullopt;
}

// The first-match form, asking for one dictionary.
std::optional<ns::Dictionary>
performFirstDictionary(std::string_view selector, std::string_view subject, RGXNullableText regex,
                       RGXRegexOptions options, ns::Range range, std::optional<ns::Error>* error,
                       const KeyPairs& pairs)
{
    return performDictionaries<ns::Dictionary>(selector, RGXOpFirstDictionary, subject, regex,
                                               options, range, error, pairs.count,
                                               pairs.keys.data(), pairs.captures.data());
}

// The all-matches form, asking for a vector with one dictionary per match.
std::optional<std::vector<ns::Dictionary>>
performAllDictionaries(std::string_view selector, std::string_view subject, RGXNullableText regex,
                       RGXRegexOptions options, ns::Range range, std::optional<ns::Error>* error,
                       const KeyPairs& pairs)
{
    return performDictionaries<std::vector<ns::Dictionary>>(
        selector, RGXOpAllDictionaries, subject, regex, options, range, error, pairs.count,
        pairs.keys.data(), pairs.captures.data());
}

// Returns a new string; the subject is a view and stays unchanged.
std::optional<std::string> performTemplateReplacement(std::string_view selector,
                                                      std::string_view subject,
                                                      RGXNullableText regex,
                                                      RGXNullableText replacement,
                                                      RGXRegexOptions options, ns::Range range,
                                                      std::optional<ns::Error>* error)
{
    RGXOpResult result = rgx_performRegexOp({.caller = instanceCall(selector),
                                             .operation = RGXOpReplace,
                                             .regex = regex,
                                             .options = options,
                                             .subject = subject,
                                             .range = &range,
                                             .replacement = replacement,
                                             .error = error});
    // Only a string result counts as success; anything else becomes nullopt.
    if (auto* replaced = std::get_if<std::string>(&result))
        return std::move(*replaced);
    return std::nullopt;
}

// Enumerates without replacement, so the replacement block is empty and no count is requested.
bool performEnumeration(std::string_view selector, RGXRegexOp operation, std::string_view subject,
                        RGXNullableText regex, RGXRegexOptions options, ns::Range range,
                        std::optional<ns::Error>* error,
                        RGXRegexEnumerationOptions enumerationOptions, const RGXStringsBlock& block)
{
    // Starts false, so the result is false unless the enumeration reports that it ran without
    // error.
    bool errorFree = false;
    // The optional string this call returns is unused, since nothing is replaced here.
    rgx_performEnumerationUsingBlock(instanceCall(selector), operation, regex, options, subject,
                                     range, RGXBlockEnumerationOp::RGXBlockOpEnumerate,
                                     enumerationOptions, nullptr, &errorFree, error, block, {});
    return errorFree;
}

} // namespace

// MARK: Cache

void clearStringCache()
{
    // The flush runs while the cache lock scope is held.
    RGXCacheLockScope lock;
    rgx_flushAllCaches();
    lock.unlock();
}

void flushCachedRegexData(std::string_view subject)
{
    // Drops only data cached for this subject, not the compiled regexes that clearStringCache also
    // flushes.
    rgx_flushCachedRegexData(subject);
}

// MARK: Capture count and validity

int64_t captureCountForRegex(RGXNullableText regex)
{
    // Stays -1 unless the compile succeeds and writes the count.
    int64_t count = -1;
    rgx_compileAndCount(classCall("captureCountForRegex:"), regex, 0, &count, nullptr);
    return count;
}

// Same as the short form, adding options and an error out-parameter for a failed compile.
int64_t captureCountForRegex(RGXNullableText regex, RGXRegexOptions options,
                             std::optional<ns::Error>* error)
{
    int64_t count = -1;
    rgx_compileAndCount(classCall("captureCountForRegex:options:error:"), regex, options, &count,
                        error);
    return count;
}

int64_t captureCount(std::string_view pattern)
{
    int64_t count = -1;
    // The pattern is the receiver here, so the caller is instance-kind rather than class-kind.
    rgx_compileAndCount(instanceCall("captureCount"), pattern, 0, &count, nullptr);
    return count;
}

int64_t captureCountWithOptions(std::string_view pattern, RGXRegexOptions options,
                                std::optional<ns::Error>* error)
{
    int64_t count = -1;
    rgx_compileAndCount(instanceCall("captureCountWithOptions:error:"), pattern, options, &count,
                        error);
    return count;
}

bool isRegexValid(std::string_view pattern)
{
    // Passes no count pointer; only the compile's success or failure is returned.
    return rgx_compileAndCount(instanceCall("isRegexValid"), pattern, 0, nullptr, nullptr);
}

// Returns false with the error filled when a compile error is reported through the error
// out-parameter.
bool isRegexValidWithOptions(std::string_view pattern, RGXRegexOptions options,
                             std::optional<ns::Error>* error)
{
    return rgx_compileAndCount(instanceCall("isRegexValidWithOptions:error:"), pattern, options,
                               nullptr, error);
}

// MARK: Matching

bool isMatchedByRegex(std::string_view subject, RGXNullableText regex)
{
    // True when a range was found; a failed compile also gives false, because the range stays
    // kNotFound.
    return performRange("isMatchedByRegex:", subject, regex, 0, kWholeRange, 0, nullptr).location !=
           ns::kNotFound;
}

bool isMatchedByRegex(std::string_view subject, RGXNullableText regex, ns::Range inRange)
{
    // Same test limited to inRange.
    return performRange("isMatchedByRegex:inRange:", subject, regex, 0, inRange, 0, nullptr)
               .location != ns::kNotFound;
}

bool isMatchedByRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                      ns::Range inRange, std::optional<ns::Error>* error)
{
    // The full form; only this form reports why it failed, through error.
    return performRange("isMatchedByRegex:options:inRange:error:", subject, regex, options, inRange,
                        0, error)
               .location != ns::kNotFound;
}

ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex)
{
    // {kNotFound, 0} when there is no match or the regex fails.
    return performRange("rangeOfRegex:", subject, regex, 0, kWholeRange, 0, nullptr);
}

ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex, int64_t capture)
{
    // Returns the range of the given capture rather than capture 0.
    return performRange("rangeOfRegex:capture:", subject, regex, 0, kWholeRange, capture, nullptr);
}

ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex, ns::Range inRange)
{
    // Searches only inside inRange; the result still counts from the start of the subject.
    return performRange("rangeOfRegex:inRange:", subject, regex, 0, inRange, 0, nullptr);
}

ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                       ns::Range inRange, int64_t capture, std::optional<ns::Error>* error)
{
    // The full form, passing every argument through unchanged.
    return performRange("rangeOfRegex:options:inRange:capture:error:", subject, regex, options,
                        inRange, capture, error);
}

std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex)
{
    // The matched text, or nullopt when nothing matched or the call failed.
    return performStringByMatching("stringByMatching:", subject, regex, 0, kWholeRange, 0, nullptr);
}

std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex,
                                            int64_t capture)
{
    // The text of the given capture instead of capture 0.
    return performStringByMatching("stringByMatching:capture:", subject, regex, 0, kWholeRange,
                                   capture, nullptr);
}

std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex,
                                            ns::Range inRange)
{
    // The matched text found inside inRange only.
    return performStringByMatching("stringByMatching:inRange:", subject, regex, 0, inRange, 0,
                                   nullptr);
}

std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex,
                                            RGXRegexOptions options, ns::Range inRange,
                                            int64_t capture, std::optional<ns::Error>* error)
{
    // The full form of the matched-text query.
    return performStringByMatching("stringByMatching:options:inRange:capture:error:", subject,
                                   regex, options, inRange, capture, error);
}

// MARK: Extraction

std::optional<std::vector<std::string>> componentsSeparatedByRegex(std::string_view subject,
                                                                   RGXNullableText regex)
{
    // Splits on the regex and yields the pieces as a vector of strings.
    return performCollecting<std::vector<std::string>>("componentsSeparatedByRegex:", RGXOpSplit,
                                                       subject, regex, 0, kWholeRange, 0, nullptr);
}

std::optional<std::vector<std::string>>
componentsSeparatedByRegex(std::string_view subject, RGXNullableText regex, ns::Range range)
{
    // Splits only within range.
    return performCollecting<std::vector<std::string>>(
        "componentsSeparatedByRegex:range:", RGXOpSplit, subject, regex, 0, range, 0, nullptr);
}

std::optional<std::vector<std::string>>
componentsSeparatedByRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                           ns::Range range, std::optional<ns::Error>* error)
{
    // The full split form with options and an error out-parameter.
    return performCollecting<std::vector<std::string>>(
        "componentsSeparatedByRegex:options:range:error:", RGXOpSplit, subject, regex, options,
        range, 0, error);
}

std::optional<std::vector<std::string>> componentsMatchedByRegex(std::string_view subject,
                                                                 RGXNullableText regex)
{
    // Collects the matches with RGXOpStrings, using capture 0.
    return performCollecting<std::vector<std::string>>("componentsMatchedByRegex:", RGXOpStrings,
                                                       subject, regex, 0, kWholeRange, 0, nullptr);
}

std::optional<std::vector<std::string>>
componentsMatchedByRegex(std::string_view subject, RGXNullableText regex, int64_t capture)
{
    // Collects the given capture from each match instead of capture 0.
    return performCollecting<std::vector<std::string>>(
        "componentsMatchedByRegex:capture:", RGXOpStrings, subject, regex, 0, kWholeRange, capture,
        nullptr);
}

std::optional<std::vector<std::string>>
componentsMatchedByRegex(std::string_view subject, RGXNullableText regex, ns::Range range)
{
    // Collects matches within range only.
    return performCollecting<std::vector<std::string>>(
        "componentsMatchedByRegex:range:", RGXOpStrings, subject, regex, 0, range, 0, nullptr);
}

std::optional<std::vector<std::string>>
componentsMatchedByRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                         ns::Range range, int64_t capture, std::optional<ns::Error>* error)
{
    // The full collecting form, passing every argument through unchanged.
    return performCollecting<std::vector<std::string>>(
        "componentsMatchedByRegex:options:range:capture:error:", RGXOpStrings, subject, regex,
        options, range, capture, error);
}

std::optional<std::vector<std::string>> captureComponentsMatchedByRegex(std::string_view subject,
                                                                        RGXNullableText regex)
{
    // Asks for RGXOpFirstCaptures and expects a flat vector of strings.
    return performCollecting<std::vector<std::string>>(
        "captureComponentsMatchedByRegex:", RGXOpFirstCaptures, subject, regex, 0, kWholeRange, 0,
        nullptr);
}

std::optional<std::vector<std::string>>
captureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex, ns::Range range)
{
    // Same capture query limited to range.
    return performCollecting<std::vector<std::string>>(
        "captureComponentsMatchedByRegex:range:", RGXOpFirstCaptures, subject, regex, 0, range, 0,
        nullptr);
}

std::optional<std::vector<std::string>>
captureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                RGXRegexOptions options, ns::Range range,
                                std::optional<ns::Error>* error)
{
    // The full form with options and an error out-parameter; capture stays 0 because the operation
    // returns every capture.
    return performCollecting<std::vector<std::string>>(
        "captureComponentsMatchedByRegex:options:range:error:", RGXOpFirstCaptures, subject, regex,
        options, range, 0, error);
}

std::optional<std::vector<std::vector<std::string>>>
arrayOfCaptureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex)
{
    // The group-captures flag makes the result a vector of vectors, one inner vector per match.
    return performCollecting<std::vector<std::vector<std::string>>>(
        "arrayOfCaptureComponentsMatchedByRegex:", RGXOpAllCaptures | RGXOpFlagGroupCaptures,
        subject, regex, 0, kWholeRange, 0, nullptr);
}

std::optional<std::vector<std::vector<std::string>>>
arrayOfCaptureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                       ns::Range range)
{
    // Same grouped result limited to range.
    return performCollecting<std::vector<std::vector<std::string>>>(
        "arrayOfCaptureComponentsMatchedByRegex:range:", RGXOpAllCaptures | RGXOpFlagGroupCaptures,
        subject, regex, 0, range, 0, nullptr);
}

std::optional<std::vector<std::vector<std::string>>>
arrayOfCaptureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                       RGXRegexOptions options, ns::Range range,
                                       std::optional<ns::Error>* error)
{
    // The full grouped form; any other variant alternative gives nullopt.
    return performCollecting<std::vector<std::vector<std::string>>>(
        "arrayOfCaptureComponentsMatchedByRegex:options:range:error:",
        RGXOpAllCaptures | RGXOpFlagGroupCaptures, subject, regex, options, range, 0, error);
}

std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex,
                                                        RGXArguments withKeysAndCaptures)
{
    // Reads the key and capture list into pairs before the call, and passes no error
    // out-parameter.
    return performFirstDictionary("dictionaryByMatchingRegex:withKeysAndCaptures:", subject, regex,
                                  0, kWholeRange, nullptr, readKeyPairs(withKeysAndCaptures));
}

std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex, ns::Range range,
                                                        RGXArguments withKeysAndCaptures)
{
    // Same as above, limited to range.
    return performFirstDictionary("dictionaryByMatchingRegex:range:withKeysAndCaptures:", subject,
                                  regex, 0, range, nullptr, readKeyPairs(withKeysAndCaptures));
}

std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex,
                                                        RGXRegexOptions options, ns::Range range,
                                                        std::optional<ns::Error>* error,
                                                        RGXArguments withKeysAndCaptures)
{
    // The full list form with options and an error out-parameter.
    return performFirstDictionary("dictionaryByMatchingRegex:options:range:error:"
                                  "withKeysAndCaptures:",
                                  subject, regex, options, range, error,
                                  readKeyPairs(withKeysAndCaptures));
}

std::optional<ns::Dictionary>
dictionaryByMatchingRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                          ns::Range range, std::optional<ns::Error>* error,
                          RGXArgument withFirstKey, RGXArguments arguments)
{
    // The first key arrives apart from the list, so it is put in front before pairing.
    return performFirstDictionary("dictionaryByMatchingRegex:options:range:error:withFirstKey:"
                                  "arguments:",
                                  subject, regex, options, range, error,
                                  readKeyPairs(withFirstKey, arguments));
}

std::optional<ns::Dictionary>
dictionaryByMatchingRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                          ns::Range range, std::optional<ns::Error>* error,
                          const RGXNullableText* withKeys, const int32_t* forCaptures, size_t count)
{
    // Takes caller-owned arrays directly, so withKeys and forCaptures must hold at least count
    // entries; no 62-pair limit applies here.
    return performDictionaries<ns::Dictionary>(
        "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:",
        RGXOpFirstDictionary, subject, regex, options, range, error, count, withKeys, forCaptures);
}

std::optional<std::vector<ns::Dictionary>>
arrayOfDictionariesByMatchingRegex(std::string_view subject, RGXNullableText regex,
                                   RGXArguments withKeysAndCaptures)
{
    // The all-matches counterpart of the first dictionary form above.
    return performAllDictionaries(
        "arrayOfDictionariesByMatchingRegex:withKeysAndCaptures:", subject, regex, 0, kWholeRange,
        nullptr, readKeyPairs(withKeysAndCaptures));
}

std::optional<std::vector<ns::Dictionary>>
arrayOfDictionariesByMatchingRegex(std::string_view subject, RGXNullableText regex, ns::Range range,
                                   RGXArguments withKeysAndCaptures)
{
    // All matches within range.
    return performAllDictionaries(
        "arrayOfDictionariesByMatchingRegex:range:withKeysAndCaptures:", subject, regex, 0, range,
        nullptr, readKeyPairs(withKeysAndCaptures));
}

std::optional<std::vector<ns::Dictionary>> arrayOfDictionariesByMatchingRegex(
    std::string_view subject, RGXNullableText regex, RGXRegexOptions options, ns::Range range,
    std::optional<ns::Error>* error, RGXArguments withKeysAndCaptures)
{
    // The full all-matches list form.
    return performAllDictionaries("arrayOfDictionariesByMatchingRegex:options:range:error:"
                                  "withKeysAndCaptures:",
                                  subject, regex, options, range, error,
                                  readKeyPairs(withKeysAndCaptures));
}

std::optional<std::vector<ns::Dictionary>> arrayOfDictionariesByMatchingRegex(
    std::string_view subject, RGXNullableText regex, RGXRegexOptions options, ns::Range range,
    std::optional<ns::Error>* error, RGXArgument withFirstKey, RGXArguments arguments)
{
    // The first key is put in front of the list before pairing, as in the first-match form.
    return performAllDictionaries("arrayOfDictionariesByMatchingRegex:options:range:error:"
                                  "withFirstKey:arguments:",
                                  subject, regex, options, range, error,
                                  readKeyPairs(withFirstKey, arguments));
}

std::optional<std::vector<ns::Dictionary>>
arrayOfDictionariesByMatchingRegex(std::string_view subject, RGXNullableText regex,
                                   RGXRegexOptions options, ns::Range range,
                                   std::optional<ns::Error>* error, const RGXNullableText* withKeys,
                                   const int32_t* forCaptures, size_t count)
{
    // Uses caller-owned arrays of count entries, with no limit of 62 pairs.
    return performDictionaries<std::vector<ns::Dictionary>>(
        "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:",
        RGXOpAllDictionaries, subject, regex, options, range, error, count, withKeys, forCaptures);
}

// MARK: Replacement

std::optional<std::string> stringByReplacingOccurrencesOfRegex(std::string_view subject,
                                                               RGXNullableText regex,
                                                               RGXNullableText withString)
{
    // Replaces every match by the template and returns the new string, or nullopt on failure.
    return performTemplateReplacement("stringByReplacingOccurrencesOfRegex:withString:", subject,
                                      regex, withString, 0, kWholeRange, nullptr);
}

std::optional<std::string> stringByReplacingOccurrencesOfRegex(std::string_view subject,
                                                               RGXNullableText regex,
                                                               RGXNullableText withString,
                                                               ns::Range range)
{
    // Replaces only within range; text outside it is kept in the returned string.
    return performTemplateReplacement("stringByReplacingOccurrencesOfRegex:withString:range:",
                                      subject, regex, withString, 0, range, nullptr);
}

std::optional<std::string>
stringByReplacingOccurrencesOfRegex(std::string_view subject, RGXNullableText regex,
                                    RGXNullableText withString, RGXRegexOptions options,
                                    ns::Range range, std::optional<ns::Error>* error)
{
    // The full template form with options and an error out-parameter.
    return performTemplateReplacement(
        "stringByReplacingOccurrencesOfRegex:withString:options:range:error:", subject, regex,
        withString, options, range, error);
}

std::optional<std::string>
stringByReplacingOccurrencesOfRegex(std::string_view subject, RGXNullableText regex,
                                    const RGXReplacementBlock& usingBlock)
{
    // Calls the enumeration directly with no count, no error flag and no error out-parameter, and
    // returns its optional string as the result.
    return rgx_performEnumerationUsingBlock(
        instanceCall("stringByReplacingOccurrencesOfRegex:usingBlock:"), RGXOpFirstCaptures, regex,
        0, subject, kWholeRange, RGXBlockEnumerationOp::RGXBlockOpReplace, 0, nullptr, nullptr,
        nullptr, {}, usingBlock);
}

std::optional<std::string> stringByReplacingOccurrencesOfRegex(
    std::string_view subject, RGXNullableText regex, RGXRegexOptions options, ns::Range inRange,
    std::optional<ns::Error>* error, RGXRegexEnumerationOptions enumerationOptions,
    const RGXReplacementBlock& usingBlock)
{
    // The full block form; only error can report a failure, since no error flag is requested.
    return rgx_performEnumerationUsingBlock(
        instanceCall("stringByReplacingOccurrencesOfRegex:options:inRange:error:"
                     "enumerationOptions:usingBlock:"),
        RGXOpFirstCaptures, regex, options, subject, inRange,
        RGXBlockEnumerationOp::RGXBlockOpReplace, enumerationOptions, nullptr, nullptr, error, {},
        usingBlock);
}

// MARK: Enumeration

bool enumerateStringsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                    const RGXStringsBlock& usingBlock)
{
    // Hands each match's captures to the block; true only when the enumeration reports no error.
    return performEnumeration("enumerateStringsMatchedByRegex:usingBlock:", RGXOpFirstCaptures,
                              subject, regex, 0, kWholeRange, nullptr, 0, usingBlock);
}

bool enumerateStringsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                    RGXRegexOptions options, ns::Range inRange,
                                    std::optional<ns::Error>* error,
                                    RGXRegexEnumerationOptions enumerationOptions,
                                    const RGXStringsBlock& usingBlock)
{
    // The full enumeration form with options, inRange and enumeration options.
    return performEnumeration("enumerateStringsMatchedByRegex:options:inRange:error:"
                              "enumerationOptions:usingBlock:",
                              RGXOpFirstCaptures, subject, regex, options, inRange, error,
                              enumerationOptions, usingBlock);
}

bool enumerateStringsSeparatedByRegex(std::string_view subject, RGXNullableText regex,
                                      const RGXStringsBlock& usingBlock)
{
    // Hands the pieces between matches to the block instead of the matches.
    return performEnumeration("enumerateStringsSeparatedByRegex:usingBlock:", RGXOpSplit, subject,
                              regex, 0, kWholeRange, nullptr, 0, usingBlock);
}

bool enumerateStringsSeparatedByRegex(std::string_view subject, RGXNullableText regex,
                                      RGXRegexOptions options, ns::Range inRange,
                                      std::optional<ns::Error>* error,
                                      RGXRegexEnumerationOptions enumerationOptions,
                                      const RGXStringsBlock& usingBlock)
{
    // The full split enumeration, passing every argument through unchanged.
    return performEnumeration("enumerateStringsSeparatedByRegex:options:inRange:error:"
                              "enumerationOptions:usingBlock:",
                              RGXOpSplit, subject, regex, options, inRange, error,
                              enumerationOptions, usingBlock);
}

} // namespace regexlibadditions
