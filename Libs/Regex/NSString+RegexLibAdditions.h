#pragma once

// Regular-expression operations on strings (see RegexLib.h): capture counts and validity, match
// tests, the range or text of a match or capture, splitting, collecting matches and captures as
// arrays or dictionaries, replacement into a new text, and block enumeration. The subject comes
// first; ranges are UTF-16 units of the subject, ns::kNotFound where nothing was found.
//
// Arguments that a form does not take have the defaults: options 0, the whole subject as range
// (kWholeRange), capture 0, no error out-parameter. Programming errors (a missing pattern, a range
// past the end, a capture the pattern does not have) raise ns::Exception; a pattern that does not
// compile gives the form's failure value (nothing, false, -1 or {ns::kNotFound, 0}) and an
// ns::Error in kRGXICURegexErrorDomain through `error` when given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Libs/Regex/RegexLib.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {
class Error;
}

namespace regexlibadditions {

// MARK: Cache

/// Empties every cache of the library: each pattern compiles again at its next use.
void clearStringCache();
/// Forgets everything cached about `subject` as a subject.
void flushCachedRegexData(std::string_view subject);

// MARK: Capture count and validity

/// The number of capture groups of `regex`; -1 when it does not compile.
int64_t captureCountForRegex(RGXNullableText regex);
int64_t captureCountForRegex(RGXNullableText regex, RGXRegexOptions options,
                             std::optional<ns::Error>* error);
/// The number of capture groups of `pattern` (the receiver is the pattern).
int64_t captureCount(std::string_view pattern);
int64_t captureCountWithOptions(std::string_view pattern, RGXRegexOptions options,
                                std::optional<ns::Error>* error);
/// Whether `pattern` compiles.
bool isRegexValid(std::string_view pattern);
bool isRegexValidWithOptions(std::string_view pattern, RGXRegexOptions options,
                             std::optional<ns::Error>* error);

// MARK: Matching

bool isMatchedByRegex(std::string_view subject, RGXNullableText regex);
bool isMatchedByRegex(std::string_view subject, RGXNullableText regex, ns::Range inRange);
bool isMatchedByRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                      ns::Range inRange, std::optional<ns::Error>* error);

/// The range of the first match, or of its capture; {ns::kNotFound, 0} when none.
ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex);
ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex, int64_t capture);
ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex, ns::Range inRange);
ns::Range rangeOfRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                       ns::Range inRange, int64_t capture, std::optional<ns::Error>* error);

/// The text of the first match, or of its capture; nothing when there is no match.
std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex);
std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex,
                                            int64_t capture);
std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex,
                                            ns::Range inRange);
std::optional<std::string> stringByMatching(std::string_view subject, RGXNullableText regex,
                                            RGXRegexOptions options, ns::Range inRange,
                                            int64_t capture, std::optional<ns::Error>* error);

// MARK: Extraction

/// The pieces between matches, each followed by the match's captures; trailing empty pieces are
/// dropped.
std::optional<std::vector<std::string>> componentsSeparatedByRegex(std::string_view subject,
                                                                   RGXNullableText regex);
std::optional<std::vector<std::string>>
componentsSeparatedByRegex(std::string_view subject, RGXNullableText regex, ns::Range range);
std::optional<std::vector<std::string>>
componentsSeparatedByRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                           ns::Range range, std::optional<ns::Error>* error);

/// One text per match: the match, or its capture (empty where the capture did not take part).
std::optional<std::vector<std::string>> componentsMatchedByRegex(std::string_view subject,
                                                                 RGXNullableText regex);
std::optional<std::vector<std::string>>
componentsMatchedByRegex(std::string_view subject, RGXNullableText regex, int64_t capture);
std::optional<std::vector<std::string>>
componentsMatchedByRegex(std::string_view subject, RGXNullableText regex, ns::Range range);
std::optional<std::vector<std::string>>
componentsMatchedByRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                         ns::Range range, int64_t capture, std::optional<ns::Error>* error);

/// The first match and all its captures.
std::optional<std::vector<std::string>> captureComponentsMatchedByRegex(std::string_view subject,
                                                                        RGXNullableText regex);
std::optional<std::vector<std::string>>
captureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex, ns::Range range);
std::optional<std::vector<std::string>>
captureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                RGXRegexOptions options, ns::Range range,
                                std::optional<ns::Error>* error);

/// For every match, the match and all its captures.
std::optional<std::vector<std::vector<std::string>>>
arrayOfCaptureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex);
std::optional<std::vector<std::vector<std::string>>>
arrayOfCaptureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                       ns::Range range);
std::optional<std::vector<std::vector<std::string>>>
arrayOfCaptureComponentsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                       RGXRegexOptions options, ns::Range range,
                                       std::optional<ns::Error>* error);

/// The first match as a dictionary from keys to capture texts; a capture that did not take part
/// leaves its key out. Keys and captures come as {key, capture, key, capture, ...}, ended by the
/// list's end or a nil key (at most 62 pairs are read), or as two plain arrays and their count.
std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex,
                                                        RGXArguments withKeysAndCaptures);
std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex, ns::Range range,
                                                        RGXArguments withKeysAndCaptures);
std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex,
                                                        RGXRegexOptions options, ns::Range range,
                                                        std::optional<ns::Error>* error,
                                                        RGXArguments withKeysAndCaptures);
/// `arguments` holds the first key's capture, then further key and capture pairs.
std::optional<ns::Dictionary>
dictionaryByMatchingRegex(std::string_view subject, RGXNullableText regex, RGXRegexOptions options,
                          ns::Range range, std::optional<ns::Error>* error,
                          RGXArgument withFirstKey, RGXArguments arguments);
std::optional<ns::Dictionary> dictionaryByMatchingRegex(std::string_view subject,
                                                        RGXNullableText regex,
                                                        RGXRegexOptions options, ns::Range range,
                                                        std::optional<ns::Error>* error,
                                                        const RGXNullableText* withKeys,
                                                        const int32_t* forCaptures, size_t count);

/// One such dictionary per match.
std::optional<std::vector<ns::Dictionary>>
arrayOfDictionariesByMatchingRegex(std::string_view subject, RGXNullableText regex,
                                   RGXArguments withKeysAndCaptures);
std::optional<std::vector<ns::Dictionary>>
arrayOfDictionariesByMatchingRegex(std::string_view subject, RGXNullableText regex, ns::Range range,
                                   RGXArguments withKeysAndCaptures);
std::optional<std::vector<ns::Dictionary>> arrayOfDictionariesByMatchingRegex(
    std::string_view subject, RGXNullableText regex, RGXRegexOptions options, ns::Range range,
    std::optional<ns::Error>* error, RGXArguments withKeysAndCaptures);
std::optional<std::vector<ns::Dictionary>> arrayOfDictionariesByMatchingRegex(
    std::string_view subject, RGXNullableText regex, RGXRegexOptions options, ns::Range range,
    std::optional<ns::Error>* error, RGXArgument withFirstKey, RGXArguments arguments);
std::optional<std::vector<ns::Dictionary>>
arrayOfDictionariesByMatchingRegex(std::string_view subject, RGXNullableText regex,
                                   RGXRegexOptions options, ns::Range range,
                                   std::optional<ns::Error>* error, const RGXNullableText* withKeys,
                                   const int32_t* forCaptures, size_t count);

// MARK: Replacement

/// The text of the range with every match replaced by the template ("$1" inserts capture 1, "\$"
/// a dollar sign); nothing on failure.
std::optional<std::string> stringByReplacingOccurrencesOfRegex(std::string_view subject,
                                                               RGXNullableText regex,
                                                               RGXNullableText withString);
std::optional<std::string> stringByReplacingOccurrencesOfRegex(std::string_view subject,
                                                               RGXNullableText regex,
                                                               RGXNullableText withString,
                                                               ns::Range range);
std::optional<std::string>
stringByReplacingOccurrencesOfRegex(std::string_view subject, RGXNullableText regex,
                                    RGXNullableText withString, RGXRegexOptions options,
                                    ns::Range range, std::optional<ns::Error>* error);
/// Every match replaced by what the block returns for it (nothing deletes the match).
std::optional<std::string>
stringByReplacingOccurrencesOfRegex(std::string_view subject, RGXNullableText regex,
                                    const RGXReplacementBlock& usingBlock);
std::optional<std::string> stringByReplacingOccurrencesOfRegex(
    std::string_view subject, RGXNullableText regex, RGXRegexOptions options, ns::Range inRange,
    std::optional<ns::Error>* error, RGXRegexEnumerationOptions enumerationOptions,
    const RGXReplacementBlock& usingBlock);

// MARK: Enumeration

/// Calls the block once per match with the match and its captures; true when the walk ran to
/// its end or the block stopped it, false when it failed.
bool enumerateStringsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                    const RGXStringsBlock& usingBlock);
bool enumerateStringsMatchedByRegex(std::string_view subject, RGXNullableText regex,
                                    RGXRegexOptions options, ns::Range inRange,
                                    std::optional<ns::Error>* error,
                                    RGXRegexEnumerationOptions enumerationOptions,
                                    const RGXStringsBlock& usingBlock);
/// Calls the block once per piece between matches, with the captures of the match after it.
bool enumerateStringsSeparatedByRegex(std::string_view subject, RGXNullableText regex,
                                      const RGXStringsBlock& usingBlock);
bool enumerateStringsSeparatedByRegex(std::string_view subject, RGXNullableText regex,
                                      RGXRegexOptions options, ns::Range inRange,
                                      std::optional<ns::Error>* error,
                                      RGXRegexEnumerationOptions enumerationOptions,
                                      const RGXStringsBlock& usingBlock);

} // namespace regexlibadditions
