#pragma once

// Template replacement: every match in the range set on a cache slot is replaced by ICU's
// expansion of a template ("$1" inserts capture 1, a backslash makes the next character literal).
// Runs under the cache lock, from the dispatcher. Internal to Libs/Regex and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Libs/Regex/RegexCache.h"
#include "Libs/Regex/RegexErrors.h"

/// The text of the range with every match replaced, or nothing on failure. The replaced count
/// is stored when asked (-1 on failure). In place, everything cached about the subject is
/// forgotten once something was replaced, since the subject is about to change.
std::optional<std::string> rgx_replaceWithTemplate(RGXCachedRegex* slot, const RGXSubject& subject,
                                                   int64_t subjectLength,
                                                   std::string_view replacement,
                                                   int64_t* replacedCount, bool inPlace,
                                                   RGXRecordedItem& exception, UErrorCode* status);

/// Appends every replacement and the tail into the output; returns the units written, stores the
/// number of matches and the length the whole output needs. U_BUFFER_OVERFLOW_ERROR when the
/// output was too small.
int32_t rgx_appendAllReplacements(RGXCachedRegex* slot, const char16_t* replacement,
                                  int32_t replacementLength, char16_t* output, int32_t capacity,
                                  int64_t* replacedCount, int32_t* neededLength,
                                  UErrorCode* status);
