/*
 * Runs a block enumeration. It checks the enumeration options and the range against the subject's
 * UTF-16 length, has RGXBlockEnumerationHelper build a private copy of the compiled pattern and
 * subject, then walks that copy one pass at a time through rgx_findRanges. Each pass's captured
 * strings and ranges go to the caller's block. In replacement mode the text between matches is
 * copied through and each match is swapped for the block's answer. Failures recorded during the
 * walk are raised only after it ends; the count, error-free flag and error are then filled from
 * the walk's outcome.
 */
#include "Libs/Regex/RegexEnumeration.h"

#include <climits>
#include <new>
#include <vector>

#include "Libs/Regex/RGXBlockEnumerationHelper.h"
#include "foundation/Error.h"
#include "foundation/Text.h"

namespace {

constexpr RGXRegexEnumerationOptions kKnownEnumerationOptions = RGXEnumerationNoCapturedStrings |
                                                                RGXEnumerationReleaseReplacement |
                                                                RGXEnumerationReusedCapturedStrings;

// Rejects any bit outside the three known options, asking for no captured strings and reused ones
// at once, and releasing the replacement when the mode only enumerates.
bool areValidOptions(RGXRegexEnumerationOptions options, RGXBlockEnumerationOp mode)
{
    if (options & ~kKnownEnumerationOptions)
        return false;
    if ((options & RGXEnumerationNoCapturedStrings) &&
        (options & RGXEnumerationReusedCapturedStrings))
        return false;
    return !((options & RGXEnumerationReleaseReplacement) &&
             mode == RGXBlockEnumerationOp::RGXBlockOpEnumerate);
}

// Converts the UTF-16 units in [from, to) to UTF-8; an empty or reversed span gives an empty
// string, so a match starting where the previous one ended adds nothing.
std::string unitsText(const char16_t* units, size_t from, size_t to)
{
    return to > from ? ns::text::fromUTF16(std::u16string_view(units + from, to - from))
                     : std::string();
}

// What one walk over the private copy produced.
struct WalkOutcome {
    // One per block call, which is one per pass.
    int64_t calls = 0;
    bool failed = false;
    // Set only in replacement mode, and only when the walk reaches its end without an ICU error or
    // an assertion.
    std::optional<std::string> replaced;
};

WalkOutcome walk(RGXBlockEnumerationHelper& helper, RGXRegexOp operation, ns::Range range,
                 RGXBlockEnumerationOp mode, RGXRegexEnumerationOptions enumerationOptions,
                 const RGXStringsBlock& stringsBlock, const RGXReplacementBlock& replacementBlock,
                 RGXRecordedItem& exception, UErrorCode* status)
{
    // The slot and buffer are the helper's private copies, so they are read without the cache lock
    // while the block runs.
    RGXCachedRegex& slot = helper.cachedRegex();
    const char16_t* units = helper.buffer().uniChar;
    const int64_t captures = slot.captureCount;
    const bool noStrings = enumerationOptions & RGXEnumerationNoCapturedStrings;
    const bool reusedStrings = enumerationOptions & RGXEnumerationReusedCapturedStrings;

    // One match per pass: the ranges never outgrow (c + 5) * 5 entries.
    std::vector<std::string> strings(static_cast<size_t>(captures + 1));
    // Every entry starts as {kNotFound, kNotFound}; with 2 captures the list holds (2 + 5) * 5 =
    // 35 ranges.
    std::vector<ns::Range> ranges(static_cast<size_t>((captures + 5) * 5),
                                  ns::Range{ns::kNotFound, ns::kNotFound});
    RGXFindAll findAll;
    findAll.rangeList = ranges.data();
    findAll.rangeCapacity = static_cast<int64_t>(ranges.size());
    findAll.rangeBytes = ranges.size() * sizeof(ns::Range);
    findAll.searchRange = findAll.nextRange = range;
    // A match limit of 1 makes each rgx_findRanges call stop after one match, so the block sees
    // exactly one match per call.
    findAll.matchLimit = 1;
    findAll.scratchRanges = &helper.scratchBuffer();
    // Null when captured strings are not wanted; otherwise it is refreshed after each refill,
    // because swapping vectors changes what data() points to.
    const std::string* stringsArgument = noStrings ? nullptr : strings.data();

    WalkOutcome outcome;
    std::string replaced;
    // Starts as an empty match at the range's start, so the first pass copies the text before the
    // first match.
    ns::Range previousMatch{range.location, 0};
    for (;;) {
        const bool passFailed = rgx_findRanges(&slot, operation, &findAll, exception, status);
        // A positive ICU status is an error.
        if (*status > U_ZERO_ERROR) {
            // An ICU error ends the walk as a failure, never as a complete walk.
            outcome.failed = true;
            return outcome;
        }
        // A pass that failed, found nothing, recorded an exception, or left an ICU warning (a
        // negative status) ends the walk without marking it failed; in enumeration mode the caller
        // still turns a warning into an error.
        if (passFailed || findAll.rangeCount < 1 || rgx_isRecorded(exception) ||
            *status != U_ZERO_ERROR)
            break;

        const ns::Range* passRanges = findAll.rangeList;
        // Copies the text between the previous match's end and this match's start.
        if (mode == RGXBlockEnumerationOp::RGXBlockOpReplace)
            replaced += unitsText(units, previousMatch.end(), passRanges[0].location);

        // Trailing pieces are not handed to the block, unless a split's whole pass is its one
        // trailing piece: rangeCount 1 with trailingPieces 1 gives passCount 1 instead of 0.
        const int64_t count = findAll.rangeCount - findAll.trailingPieces;
        const bool onlyTrailingPiece = (operation & RGXOpCodeMask) == RGXOpSplit &&
                                       findAll.rangeCount == 1 && findAll.trailingPieces == 1;
        const int64_t passCount = onlyTrailingPiece ? 1 : count;
        // More ranges than the whole match plus its groups breaks an invariant; it is recorded as
        // an assertion and the walk fails.
        if (passCount > captures + 1) {
            rgx_record(exception,
                       rgx_assertionRecord(
                           __PRETTY_FUNCTION__, __LINE__, "Invalid parameter not satisfying: %s",
                           "passCaptureCountBlockArgument <= captureCountBlockArgument"));
            outcome.failed = true;
            return outcome;
        }
        if (!noStrings) {
            // Reused strings are refilled in place (their storage is kept from pass to pass);
            // otherwise every pass makes new strings that replace those of the previous pass.
            std::vector<std::string> fresh;
            if (!reusedStrings)
                fresh.resize(strings.size());
            std::vector<std::string>& target = reusedStrings ? strings : fresh;
            for (int64_t index = 0; index < passCount; ++index) {
                const ns::Range piece = passRanges[index];
                std::string& text = target[static_cast<size_t>(index)];
                // An empty or unmatched group gives an empty string.
                if (piece.length == 0 || piece.location == ns::kNotFound)
                    text.clear();
                else
                    text.assign(rgx_substring(slot, piece));
            }
            if (!reusedStrings)
                strings.swap(fresh);
            stringsArgument = strings.data();
        }
        // Clears the strings and ranges past this pass's count, up to index captures + 1, so the
        // block never sees values left from an earlier pass; the range list always has room, since
        // (c + 5) * 5 exceeds c + 2.
        for (int64_t index = passCount; index <= captures + 1; ++index) {
            if (index <= captures)
                strings[static_cast<size_t>(index)].clear();
            findAll.rangeList[index] = ns::Range{ns::kNotFound, ns::kNotFound};
        }

        bool stop = false;
        if (mode == RGXBlockEnumerationOp::RGXBlockOpReplace) {
            // With no block, or a block that returns nothing, the match is dropped from the new
            // text.
            if (replacementBlock) {
                if (auto text = replacementBlock(passCount, stringsArgument, passRanges, &stop))
                    replaced += *text;
            }
        } else if (mode == RGXBlockEnumerationOp::RGXBlockOpEnumerate) {
            if (stringsBlock)
                stringsBlock(passCount, stringsArgument, passRanges, &stop);
        } else {
            // Any other mode value records an assertion and fails the walk.
            rgx_record(exception, rgx_assertionRecord(__PRETTY_FUNCTION__, __LINE__,
                                                      "Unknown blockEnumerationOp code."));
            outcome.failed = true;
            return outcome;
        }

        outcome.calls += 1;
        previousMatch = passRanges[0];
        // The counts are cleared and the next search starts from nextRange as rgx_findRanges left
        // it; a stop request takes effect only after this bookkeeping.
        findAll.rangeCount = 0;
        findAll.trailingPieces = 0;
        findAll.searchRange = findAll.nextRange;
        if (stop)
            break;
    }

    // With no block calls the range is copied unchanged; otherwise the text after the last match
    // is added. Example: range {0, 10} with matches {2, 3} and {7, 1} gives units 0–2, answer one,
    // units 5–7, answer two, units 8–10.
    if (mode == RGXBlockEnumerationOp::RGXBlockOpReplace) {
        if (outcome.calls == 0) {
            outcome.replaced = unitsText(units, range.location, range.end());
        } else {
            replaced += unitsText(units, previousMatch.end(), range.end());
            outcome.replaced = std::move(replaced);
        }
    }
    return outcome;
}

} // namespace

std::optional<std::string> rgx_performEnumerationUsingBlock(
    const RGXCaller& caller, RGXRegexOp operation, RGXNullableText regex, RGXRegexOptions options,
    std::string_view subject, ns::Range range, RGXBlockEnumerationOp mode,
    RGXRegexEnumerationOptions enumerationOptions, int64_t* count, bool* errorFree,
    std::optional<ns::Error>* error, const RGXStringsBlock& stringsBlock,
    const RGXReplacementBlock& replacementBlock)
{
    // Clears an earlier error so that any error seen afterwards comes from this call.
    if (error && error->has_value())
        error->reset();
    // A null pattern raises at once, before anything else is checked.
    if (!regex)
        rgx_raiseNow(caller, kRGXInvalidArgumentException,
                     "The regular expression argument is NULL.");

    RGXRecordedItem exception;
    UErrorCode status = U_ZERO_ERROR;
    WalkOutcome outcome;
    // Failed until a walk runs, so invalid options, a bad range, an oversized subject or a helper
    // that could not be made all count as failures.
    outcome.failed = true;

    // All lengths and ranges here are in UTF-16 units.
    const size_t subjectLength = ns::text::utf16Length(subject);
    if (range.length == regexlibadditions::kUIntegerMax)
        range.length = subjectLength;
    // The checks run in order and only the first failure is recorded; the range test compares the
    // length with what remains after the location, so location + length is never computed and
    // cannot overflow.
    if (!areValidOptions(enumerationOptions, mode)) {
        rgx_record(exception,
                   ns::Exception(kRGXInvalidArgumentException,
                                 "The RGXRegexEnumerationOptions argument is not valid."));
    } else if (range.location > subjectLength || range.length > subjectLength - range.location) {
        rgx_record(exception, ns::Exception(kRGXRangeException, "Range or index out of bounds."));
    } else if (subjectLength >= static_cast<size_t>(INT_MAX)) {
        // ICU takes text lengths as int32_t.
        rgx_record(exception, ns::Exception(kRGXRangeException, "String length exceeds INT_MAX."));
    } else {
        try {
            if (auto helper = RGXBlockEnumerationHelper::initWithRegex(*regex, options, subject,
                                                                       range, error)) {
                outcome = walk(*helper, operation, range, mode, enumerationOptions, stringsBlock,
                               replacementBlock, exception, &status);
            }
        } catch (const std::bad_alloc&) {
            // Running out of memory fails the walk with zero calls instead of raising.
            outcome = WalkOutcome{0, true, std::nullopt};
        }
    }
    // A failed walk never returns partial replacement text.
    if (outcome.failed)
        outcome.replaced.reset();

    // Raises any recorded failure with the method prefix; when it raises, count, errorFree and
    // error are left unset.
    rgx_raiseDeferred(caller, exception);

    const bool replacing = mode == RGXBlockEnumerationOp::RGXBlockOpReplace;
    // An error already filled (the helper receives the same error pointer) is kept; otherwise one
    // is made for a failure, for a replacement with no text, or for an enumeration that ended on a
    // non-zero ICU status.
    if (error && !error->has_value() &&
        (outcome.failed || (replacing && !outcome.replaced) ||
         (!replacing && status != U_ZERO_ERROR))) {
        const RGXUserInfoPair description{"An unexpected error occurred.",
                                          ns::kLocalizedDescriptionKey};
        const unsigned flags = kRGXUserInfoSubjectRange | kRGXUserInfoEnumerationOptions |
                               (replacing ? kRGXUserInfoReplacedCount : 0);
        *error = ns::Error(kRGXICURegexErrorDomain, status,
                           rgx_errorUserInfo(flags, regex, options, nullptr, status, subject, range,
                                             std::nullopt, std::nullopt, outcome.calls,
                                             enumerationOptions, {&description, 1}));
    }
    if (count)
        *count = outcome.failed ? -1 : outcome.calls;
    if (errorFree)
        *errorFree = !outcome.failed;
    return outcome.replaced;
}
