/*
 * Implements template replacement for the dispatcher. rgx_replaceWithTemplate converts the
 * template to UTF-16 and sizes an output buffer. rgx_appendAllReplacements runs ICU's find and
 * append-replacement loop over the slot's set text, counting replacements and the length really
 * needed. When the first buffer is too small, the whole loop runs again from a reset matcher with
 * that length. Before an in-place edit, forgetReplacedSubject clears the cached buffers holding
 * the old subject.
 */
#include "Libs/Regex/RegexReplacement.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "foundation/Text.h"

namespace {

constexpr ns::Range kNoRange{ns::kNotFound, 0};

// Forgets every copy of the subject before it is changed in place, so that no cached state
// describes the old contents.
void forgetReplacedSubject(RGXCachedRegex* slot)
{
    // The slot's own buffer is emptied and detached first.
    if (RGXCharacterBuffer* buffer = slot->buffer) {
        buffer->string.reset();
        buffer->hash = 0;
        buffer->length = 0;
        slot->buffer = nullptr;
    }
    // Buffers are kept in two groups by subject length, and only the group for this length is
    // scanned. An entry is emptied only when length, hash and contents all match; the hash test
    // avoids most string comparisons.
    RGXCharacterBuffer* group =
        slot->setToLength < kRGXShortBufferUnits ? rgx_shortBuffers : rgx_longBuffers;
    for (int index = 0; index < kRGXBuffersPerGroup; ++index) {
        RGXCharacterBuffer& buffer = group[index];
        if (buffer.string && slot->setToString && buffer.length == slot->setToLength &&
            buffer.hash == slot->setToHash && *buffer.string == *slot->setToString)
            rgx_emptyCharacterBuffer(&buffer, false);
    }
    // The scan above reads the slot's setTo fields, so the slot's subject is forgotten only after
    // it.
    rgx_forgetSubject(slot);
}

} // namespace

int32_t rgx_appendAllReplacements(RGXCachedRegex* slot, const char16_t* replacement,
                                  int32_t replacementLength, char16_t* output, int32_t capacity,
                                  int64_t* replacedCount, int32_t* neededLength, UErrorCode* status)
{
    // Resetting ICU to position 0 and clearing the remembered ranges makes a second call start the
    // whole pass afresh.
    slot->lastMatchRange = slot->lastFindRange = kNoRange;
    uregex_reset(slot->icu_regex, 0, status);
    if (slot->setToRange.length == 0 && *status == U_INDEX_OUTOFBOUNDS_ERROR)
        *status = U_ZERO_ERROR; // an empty text

    int64_t count = 0;
    int64_t needed = 0;
    bool overflowed = false;
    char16_t* cursor = output;
    int32_t remaining = capacity;
    // Overflow is cleared after each append so the loop keeps finding matches. count ends as the
    // full number of replacements and needed as the full output length, even when output filled
    // early.
    while (uregex_findNext(slot->icu_regex, status)) {
        count += 1;
        needed += uregex_appendReplacement(slot->icu_regex, replacement, replacementLength, &cursor,
                                           &remaining, status);
        // ICU keeps counting the length needed once the output is full.
        if (*status == U_BUFFER_OVERFLOW_ERROR) {
            *status = U_ZERO_ERROR;
            overflowed = true;
        }
    }
    if (*status == U_BUFFER_OVERFLOW_ERROR) {
        *status = U_ZERO_ERROR;
        overflowed = true;
    }
    // The tail after the last match is appended only when there is no error. Treating an exact
    // fill as overflow makes the caller rerun with needed + 8 units, leaving room.
    if (*status <= U_ZERO_ERROR) {
        needed += uregex_appendTail(slot->icu_regex, &cursor, &remaining, status);
        // The output filled the buffer exactly, with no room for a terminator.
        if (*status == U_STRING_NOT_TERMINATED_WARNING)
            *status = U_BUFFER_OVERFLOW_ERROR;
    }
    // An overflow seen during the loop is still reported when the tail itself fitted.
    if (overflowed && *status <= U_ZERO_ERROR)
        *status = U_BUFFER_OVERFLOW_ERROR;

    *replacedCount = count;
    *neededLength = static_cast<int32_t>(std::min<int64_t>(needed, INT_MAX));
    // The return value is the number of units written; neededLength is clamped to INT_MAX.
    return capacity - remaining;
}

std::optional<std::string> rgx_replaceWithTemplate(RGXCachedRegex* slot, const RGXSubject& subject,
                                                   int64_t subjectLength,
                                                   std::string_view replacement,
                                                   int64_t* replacedCount, bool inPlace,
                                                   RGXRecordedItem& exception, UErrorCode* status)
{
    // count stays -1 and result stays empty unless a pass finishes cleanly.
    int64_t count = -1;
    std::optional<std::string> result;
    try {
        const std::u16string units = ns::text::toUTF16(replacement);
        const auto templateLength = static_cast<int64_t>(units.size());
        // ICU lengths are int32, so a template or estimated output too close to INT_MAX is refused
        // before anything is allocated.
        if (templateLength > INT_MAX - 1 || templateLength * 2 + subjectLength / 2 >= INT_MAX) {
            rgx_record(exception, ns::Exception(kRGXRangeException,
                                                "Replacement string length exceeds INT_MAX."));
        } else {
            // Sized so that most replacements fit at once; an overflow costs one more pass with
            // the exact length ICU reported.
            auto capacity = static_cast<int32_t>(std::min<int64_t>(
                subjectLength + subjectLength / 2 + templateLength * 2 + 16, INT_MAX));
            // Example: 100 subject units and a 4-unit template give 100 + 50 + 8 + 16 = 174 units.
            std::vector<char16_t> output(static_cast<size_t>(capacity));
            int32_t needed = 0;
            int32_t written =
                rgx_appendAllReplacements(slot, units.data(), static_cast<int32_t>(templateLength),
                                          output.data(), capacity, &count, &needed, status);
            // A needed length of INT_MAX - 4 units or more is refused.
            if (static_cast<int64_t>(needed) + 4 >= INT_MAX) {
                rgx_record(exception, ns::Exception(kRGXInternalInconsistencyException,
                                                    "Replaced string length exceeds INT_MAX."));
            } else {
                // The first buffer was too small, so the pass reruns with the length ICU reported
                // plus 8. rgx_appendAllReplacements resets the matcher, so count and needed start
                // over.
                if (*status == U_BUFFER_OVERFLOW_ERROR) {
                    capacity = needed + 8;
                    output.assign(static_cast<size_t>(capacity), u'\0');
                    *status = U_ZERO_ERROR;
                    written = rgx_appendAllReplacements(
                        slot, units.data(), static_cast<int32_t>(templateLength), output.data(),
                        capacity, &count, &needed, status);
                }
                if (*status == U_ZERO_ERROR) {
                    // No output units gives the empty string.
                    if (written == 0) {
                        result = std::string();
                    } else if (written == subjectLength && count == 0) {
                        // Nothing replaced in the whole subject: its own text, or nothing to
                        // write back in place.
                        if (!inPlace)
                            result = std::string(subject.text);
                    } else {
                        result = ns::text::fromUTF16(
                            std::u16string_view(output.data(), static_cast<size_t>(written)));
                    }
                    // The receiver is about to be edited, so cached copies of its old text are
                    // dropped now, while the caller still holds the cache lock.
                    if (inPlace && count >= 1)
                        forgetReplacedSubject(slot);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        result.reset();
        count = -1;
    }
    // Any non-zero status, warnings included, or any recorded exception discards the result and
    // reports -1 replacements.
    if (*status != U_ZERO_ERROR || rgx_isRecorded(exception)) {
        count = -1;
        result.reset();
    }
    if (replacedCount)
        *replacedCount = count;
    return result;
}
