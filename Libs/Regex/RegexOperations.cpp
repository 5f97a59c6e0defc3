/*
 * Runs every dispatched regex operation. rgx_performRegexOp checks the call, gets a cached
 * compiled pattern set to the subject, and validates the range and capture numbers. It then sends
 * split, strings, captures and dictionary codes through one find-all pass, replacement to the
 * template replacer, and range lookups to a single match. The find-all pass writes flat groups of
 * ranges (a match or split piece, then its captures) into a list that starts on the stack and
 * grows into a caller-owned vector. Builders turn these UTF-16 ranges into UTF-8 strings, groups
 * or dictionaries. Problems are recorded under the cache lock and raised only after it is
 * released.
 */
#include "Libs/Regex/RegexOperations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "Libs/Regex/RegexReplacement.h"
#include "foundation/Error.h"
#include "foundation/Text.h"

namespace {

// A find-all pass starts with this many ranges on the stack and no allocation.
constexpr int64_t kFirstRangeCapacity = 2048;
// The range of a capture that did not take part, or of no match: location ns::kNotFound and length
// 0.
constexpr ns::Range kNoRange{ns::kNotFound, 0};

// Both dictionary codes need keys and capture indexes, and they share buildDictionaries.
bool isDictionaryCode(RGXRegexOp code)
{
    return code == RGXOpFirstDictionary || code == RGXOpAllDictionaries;
}

// ICU counts from the start of the text the slot was set to, so setToRange.location is added to
// get subject positions. Example: a set range starting at 10 with ICU start 3 and end 7 gives {13,
// 4}. ICU's start of -1 (the capture is not in this match) or any error status gives kNoRange.
ns::Range captureRange(const RGXCachedRegex* slot, int32_t capture, UErrorCode* status)
{
    const int32_t start = uregex_start(slot->icu_regex, capture, status);
    if (start == -1 || *status > U_ZERO_ERROR)
        return kNoRange;
    const int32_t end = uregex_end(slot->icu_regex, capture, status);
    if (*status > U_ZERO_ERROR)
        return kNoRange;
    return ns::Range{slot->setToRange.location + static_cast<size_t>(start),
                     static_cast<size_t>(end - start)};
}

// Grows the range list, sizing it from the density of ranges found so far so that a long subject
// grows it about once. False when the memory cannot be had (the pass then fails quietly).
bool growRangeList(const RGXCachedRegex* slot, RGXFindAll* findAll, size_t lastEnd)
{
    const int64_t grown = findAll->rangeCapacity + findAll->rangeCapacity / 2;
    // This is subject units per range found so far. The +1s keep it nonzero when lastEnd is 0 and
    // finite when no ranges exist yet.
    const float density =
        static_cast<float>(lastEnd + 1) / static_cast<float>(findAll->rangeCount + 1);
    // Clamped only so that an absurd estimate cannot overflow the conversion; such a size then
    // simply cannot be allocated.
    const float estimated = std::min(static_cast<float>(slot->setToLength) / density, 0x1p60f);
    const auto estimate = static_cast<int64_t>(estimated);
    // Example: capacity 2048, 2000 ranges ending at unit 9999 of a 100000-unit set text, and no
    // captures. Then grown is 3072, density is 10000/2001, the estimate is 20010, and capacity is
    // (20010 + 3072) / 2 + 12 = 11553. The 4 * captureCount + 12 term matches the headroom
    // rgx_findRanges keeps free.
    const int64_t capacity = 4 * slot->captureCount + (std::max(estimate, grown) + grown) / 2 + 12;

    std::vector<ns::Range>& scratch = *findAll->scratchRanges;
    try {
        // The first growth leaves the stack array: the ranges so far are copied into a new vector,
        // which becomes the scratch storage. Later growths resize the scratch vector, which keeps
        // its contents.
        if (findAll->rangeList != scratch.data()) {
            std::vector<ns::Range> list(static_cast<size_t>(capacity));
            std::copy_n(findAll->rangeList, findAll->rangeCapacity, list.begin());
            scratch.swap(list);
        } else {
            scratch.resize(static_cast<size_t>(capacity));
        }
    } catch (const std::exception&) {
        // The record is emptied and the scratch freed together, so rangeList never points into
        // released memory. rgx_findRanges then returns true and findAllOperation gives no result.
        findAll->rangeCapacity = 0;
        findAll->rangeBytes = 0;
        findAll->rangeList = nullptr;
        std::vector<ns::Range>().swap(scratch);
        return false;
    }
    findAll->rangeCapacity = capacity;
    findAll->rangeBytes = static_cast<size_t>(capacity) * sizeof(ns::Range);
    findAll->rangeList = scratch.data();
    return true;
}

// With RGXOpFlagGroupCaptures, the flat list is cut into groups of captureCount + 1 (the match,
// then its captures), and the strings are moved into the groups. Example: one capture and ranges
// m0 c0 m1 c1 give [[m0, c0], [m1, c1]].
RGXOpResult buildStringArrays(const RGXCachedRegex* slot, RGXRegexOp operation,
                              const RGXFindAll& findAll)
{
    std::vector<std::string> strings;
    strings.reserve(static_cast<size_t>(findAll.rangeCount));
    for (int64_t index = 0; index < findAll.rangeCount; ++index)
        strings.push_back(rgx_substring(*slot, findAll.rangeList[index]));
    if (!(operation & RGXOpFlagGroupCaptures))
        return strings;

    const auto perMatch = static_cast<size_t>(slot->captureCount + 1);
    std::vector<std::vector<std::string>> groups(strings.size() / perMatch);
    for (size_t group = 0; group < groups.size(); ++group) {
        const auto first = strings.begin() + static_cast<std::ptrdiff_t>(group * perMatch);
        groups[group].assign(
            std::make_move_iterator(first),
            std::make_move_iterator(first + static_cast<std::ptrdiff_t>(perMatch)));
    }
    return groups;
}

// Each match fills captureCount + 1 consecutive ranges. A key's value is the text at its capture
// index inside that group, so index 0 maps the whole match, and an empty capture that took part
// gives an empty string.
RGXOpResult buildDictionaries(const RGXCachedRegex* slot, RGXRegexOp operation,
                              const RGXFindAll& findAll, const RGXRegexOpCall& call)
{
    const auto perMatch = slot->captureCount + 1;
    const int64_t matches = findAll.rangeCount / perMatch;
    std::vector<ns::Dictionary> dictionaries;
    dictionaries.reserve(static_cast<size_t>(matches));
    for (int64_t match = 0; match < matches; ++match) {
        const ns::Range* group = findAll.rangeList + match * perMatch;
        ns::Dictionary dictionary;
        for (size_t pair = 0; pair < call.keyCount; ++pair) {
            const ns::Range range = group[call.captureIndexes[pair]];
            // A capture that did not take part leaves its key out.
            if (range.location != ns::kNotFound)
                dictionary.set(std::string(*call.keys[pair]), rgx_substring(*slot, range));
        }
        dictionaries.push_back(std::move(dictionary));
    }
    // front() needs at least one match; findAllOperation returns an empty dictionary before
    // reaching here when nothing matched.
    if ((operation & RGXOpCodeMask) == RGXOpFirstDictionary)
        return std::move(dictionaries.front());
    return dictionaries;
}

// Checks the key and capture pairs of the dictionary operations; the first bad pair is recorded.
void checkKeyPairs(const RGXRegexOpCall& call, int64_t captureCount, RGXRecordedItem& exception)
{
    // Valid capture numbers run from 0 (the whole match) to captureCount inclusive. Only the first
    // bad pair is reported, and the pairs after it are not examined.
    for (size_t pair = 0; pair < call.keyCount; ++pair) {
        if (!call.keys[pair]) {
            rgx_record(exception,
                       ns::Exception(kRGXInvalidArgumentException,
                                     ns::format("The capture key (key %lu of %lu) is NULL.",
                                                pair + 1, call.keyCount)));
            return;
        }
        const int32_t capture = call.captureIndexes[pair];
        if (capture < 0 || capture > captureCount) {
            rgx_record(
                exception,
                ns::Exception(kRGXInvalidArgumentException,
                              ns::format("The capture argument %d (capture %lu of %lu) for "
                                         "key '%@' is not valid.",
                                         capture, pair + 1, call.keyCount, *call.keys[pair])));
            return;
        }
    }
}

RGXOpResult findAllOperation(RGXCachedRegex* slot, const RGXRegexOpCall& call, ns::Range range,
                             RGXRecordedItem& exception, UErrorCode* status)
{
    const RGXRegexOp code = call.operation & RGXOpCodeMask;
    // The pass starts with 2048 ranges on the stack. scratchRanges receives any growth and lives
    // until this function returns, so the builders below can still read a grown list.
    std::array<ns::Range, kFirstRangeCapacity> stackRanges;
    std::vector<ns::Range> scratchRanges;
    RGXFindAll findAll;
    findAll.rangeList = stackRanges.data();
    findAll.rangeCapacity = kFirstRangeCapacity;
    findAll.rangeBytes = sizeof(stackRanges);
    findAll.searchRange = findAll.nextRange = range;
    // The limit counts ranges, but one match adds captureCount + 1 ranges, so a limit of 1 stops
    // the First codes after their first match.
    findAll.matchLimit = code == RGXOpFirstCaptures || code == RGXOpFirstDictionary
                             ? 1
                             : static_cast<int64_t>(ns::kNotFound);
    findAll.captureIndex = call.capture;
    findAll.scratchRanges = &scratchRanges;

    // A failed pass yields monostate; the recorded exception or ICU status is reported by the
    // dispatcher.
    if (rgx_findRanges(slot, call.operation, &findAll, exception, status))
        return {};
    // No match gives an empty container of the type a match would have produced, not nil. Grouping
    // changes the empty type only for RGXOpAllCaptures.
    if (findAll.rangeCount == 0) {
        if (code == RGXOpFirstDictionary)
            return ns::Dictionary();
        if (code == RGXOpAllCaptures && (call.operation & RGXOpFlagGroupCaptures))
            return std::vector<std::vector<std::string>>();
        if (code == RGXOpAllDictionaries)
            return std::vector<ns::Dictionary>();
        return std::vector<std::string>();
    }
    if (isDictionaryCode(code))
        return buildDictionaries(slot, call.operation, findAll, call);
    return buildStringArrays(slot, call.operation, findAll);
}

// Looks only at the first match in range and returns its whole range (capture 0) or one capture's
// range. No match, an ICU error, or a capture absent from this match gives kNoRange.
ns::Range rangeOperation(RGXCachedRegex* slot, const RGXRegexOpCall& call, ns::Range range,
                         UErrorCode* status)
{
    ns::Range search = range;
    if (!rgx_nextMatch(slot, &search, false, status) || *status > U_ZERO_ERROR)
        return kNoRange;
    if (call.capture == 0)
        return slot->lastMatchRange;
    return captureRange(slot, static_cast<int32_t>(call.capture), status);
}

} // namespace

// The length test comes first, so kNoRange, whose location is kNotFound, is never used as an
// offset into setToUniChar. Ranges are subject UTF-16 units, and the text comes back as UTF-8.
std::string rgx_substring(const RGXCachedRegex& slot, ns::Range range)
{
    if (range.length == 0)
        return {};
    return ns::text::fromUTF16(
        std::u16string_view(slot.setToUniChar + range.location, range.length));
}

bool rgx_findRanges(RGXCachedRegex* slot, RGXRegexOp operation, RGXFindAll* findAll,
                    RGXRecordedItem& exception, UErrorCode* status)
{
    const RGXRegexOp code = operation & RGXOpCodeMask;
    const int64_t captureCount = slot->captureCount;
    ns::Range search = findAll->searchRange;
    size_t lastEnd = search.location;
    // lastEnd is where the previous match ended, starting at the search start. lastKept is the
    // range count just after the last group whose first range is non-empty; split truncates to it
    // at the end.
    int64_t lastKept = 0;
    findAll->rangeCount = 0;

    while (findAll->rangeCount < findAll->matchLimit) {
        // Ends the pass rather than write past a full list.
        if (findAll->rangeCount > 0 && findAll->rangeCount >= findAll->rangeCapacity)
            break;
        // Growth happens once fewer than 4 * captureCount + 12 slots remain, which is room for
        // this match's captureCount + 1 ranges plus a trailing split piece. Example: 3 captures
        // and capacity 2048 grow when the count reaches 2024. A failed growth fails the pass.
        if (findAll->rangeCount >= findAll->rangeCapacity - 4 * captureCount - 12 &&
            !growRangeList(slot, findAll, lastEnd))
            return true;

        bool found = rgx_nextMatch(slot, &search, true, status);
        // An empty match right after the previous one makes no piece.
        while (code == RGXOpSplit && found && slot->lastMatchRange.length == 0 &&
               slot->lastMatchRange.location == lastEnd)
            found = rgx_nextMatch(slot, &search, true, status);
        findAll->nextRange = search;
        if (!found)
            break;

        const ns::Range match = slot->lastMatchRange;
        const int64_t first = findAll->rangeCount;
        switch (code) {
        case RGXOpSplit:
        case RGXOpAllCaptures:
        case RGXOpFirstCaptures:
        case RGXOpFirstDictionary:
        case RGXOpAllDictionaries:
            // For split, the piece runs from the previous match's end to this match's start.
            // Example: a previous match ending at 4 and a match at 7 record the piece {4, 3}.
            findAll->rangeList[first] =
                code == RGXOpSplit ? ns::Range{lastEnd, match.location - lastEnd} : match;
            // Captures fill the slots after first. When this loop ends, rangeCount indexes the
            // last capture, and the +1 below moves past the group.
            for (int32_t capture = 1; capture <= captureCount; ++capture) {
                findAll->rangeCount += 1;
                findAll->rangeList[findAll->rangeCount] = captureRange(slot, capture, status);
                if (*status > U_ZERO_ERROR)
                    return true;
            }
            break;
        case RGXOpStrings:
            findAll->rangeList[first] =
                findAll->captureIndex == 0
                    ? match
                    : captureRange(slot, static_cast<int32_t>(findAll->captureIndex), status);
            if (*status > U_ZERO_ERROR)
                return true;
            break;
        default:
            rgx_record(exception,
                       rgx_assertionRecord(__PRETTY_FUNCTION__, __LINE__, "Unknown regexOp."));
            return true;
        }
        // rangeCount + 1 is the count after this group, so lastKept marks the end of the last
        // group with a non-empty first range.
        if (findAll->rangeList[first].length != 0)
            lastKept = findAll->rangeCount + 1;
        lastEnd = match.end();
        findAll->rangeCount += 1;
    }
    if (*status > U_ZERO_ERROR)
        return true;

    // Example: splitting "a,b,," on "," records the pieces {0,1}, {2,1} and the empty {4,0}.
    // lastEnd is 5, the search end, so no trailing piece is added, and rangeCount 3 is cut to
    // lastKept 2, giving "a" and "b". Empty pieces between matches are kept.
    if (code == RGXOpSplit) {
        const size_t searchEnd = findAll->searchRange.end();
        if (lastEnd != searchEnd) {
            findAll->trailingPieces += 1;
            // The text after the last match becomes the final piece; the headroom kept before each
            // match leaves a slot for it.
            findAll->rangeList[findAll->rangeCount] = ns::Range{lastEnd, searchEnd - lastEnd};
            findAll->rangeCount += 1;
            lastKept = findAll->rangeCount;
        }
        // Trailing groups whose piece is empty are dropped with their captures.
        findAll->rangeCount = lastKept;
    }
    return false;
}

RGXOpResult rgx_performRegexOp(const RGXRegexOpCall& call)
{
    if (call.error && call.error->has_value())
        call.error->reset();

    const RGXRegexOp code = call.operation & RGXOpCodeMask;
    // Missing required arguments are raised at once, before the lock is taken. Keys and capture
    // indexes are required only by the dictionary codes.
    if (!call.regex)
        rgx_raiseNow(call.caller, kRGXInvalidArgumentException,
                     "The regular expression argument is NULL.");
    if (!call.subject)
        rgx_raiseNow(call.caller, kRGXInternalInconsistencyException,
                     "The match string argument is NULL.");
    if (!call.range)
        rgx_raiseNow(call.caller, kRGXInternalInconsistencyException,
                     "The match range argument is NULL.");
    if (code == RGXOpReplace && !call.replacement)
        rgx_raiseNow(call.caller, kRGXInvalidArgumentException,
                     "The replacement string argument is NULL.");
    if (isDictionaryCode(code) && !call.keys)
        rgx_raiseNow(call.caller, kRGXInvalidArgumentException, "The keys argument is NULL.");
    if (isDictionaryCode(code) && !call.captureIndexes)
        rgx_raiseNow(call.caller, kRGXInvalidArgumentException, "The captures argument is NULL.");

    const RGXSubject subject = RGXSubject::measure(*call.subject);
    ns::Range& range = *call.range;
    RGXRecordedItem exception;
    UErrorCode status = U_ZERO_ERROR;
    RGXOpResult result;
    int64_t subjectLength = 0;

    RGXCacheLockScope lock;
    // The slot comes back set to the subject, with subjectLength filled. A null slot ends the
    // operation, and the later checks test failed before reading slot.
    RGXCachedRegex* slot = rgx_getCachedRegexSetToString(
        *call.regex, call.options, subject, &subjectLength, &range, call.error, exception, &status);
    const bool failed = slot == nullptr;
    // A length of kUIntegerMax means "to the subject's end". Because range refers to *call.range,
    // the caller's range is updated too.
    if (range.length == regexlibadditions::kUIntegerMax)
        range.length = static_cast<size_t>(subjectLength);

    if (!rgx_isRecorded(exception)) {
        const auto length = static_cast<size_t>(subjectLength);
        // The test uses length - location so that location + length cannot wrap around. Example:
        // subject length 10 and range {4, 7}: 7 > 6, so it is out of bounds.
        if (range.location > length || range.length > length - range.location) {
            rgx_record(exception,
                       ns::Exception(kRGXRangeException, "Range or index out of bounds."));
        } else if (subjectLength >= INT_MAX) {
            rgx_record(exception,
                       ns::Exception(kRGXRangeException, "String length exceeds INT_MAX."));
        }
    }
    // Range and Strings take one capture number, valid from 0 to captureCount.
    if (!failed && (code == RGXOpRange || code == RGXOpStrings) &&
        (call.capture < 0 || call.capture > slot->captureCount)) {
        rgx_record(exception, ns::Exception(kRGXInvalidArgumentException,
                                            "The capture argument is not valid."));
    }
    if (!failed && !rgx_isRecorded(exception) && isDictionaryCode(code) && call.keyCount > 0)
        checkKeyPairs(call, slot->captureCount, exception);

    // Runs only when every check passed. The operation and its result are built here under the
    // cache lock, because they read the slot's set subject.
    if (!rgx_isRecorded(exception) && status <= U_ZERO_ERROR && !failed) {
        try {
            switch (code) {
            case RGXOpSplit:
            case RGXOpStrings:
            case RGXOpAllCaptures:
            case RGXOpFirstCaptures:
            case RGXOpFirstDictionary:
            case RGXOpAllDictionaries:
                result = findAllOperation(slot, call, range, exception, &status);
                break;
            case RGXOpReplace:
                if (auto replaced = rgx_replaceWithTemplate(
                        slot, subject, subjectLength, *call.replacement, call.replacedCount,
                        (call.operation & RGXOpFlagInPlace) != 0, exception, &status))
                    result = std::move(*replaced);
                break;
            case RGXOpRange: {
                const ns::Range found = rangeOperation(slot, call, range, &status);
                // Only RGXOpRange writes resultRange; its RGXOpResult stays monostate.
                if (call.resultRange)
                    *call.resultRange = found;
                break;
            }
            default:
                rgx_record(exception, rgx_assertionRecord(__PRETTY_FUNCTION__, __LINE__,
                                                          "Unknown regexOp code."));
            }
        } catch (const std::bad_alloc&) {
            // Memory for the ranges or the result could not be had: nothing, no exception.
            result = std::monostate();
        }
    }
    // The lock is released before anything is raised and before the receiver is edited.
    lock.unlock();

    // Positive ICU codes are errors. One becomes an exception only when nothing else was recorded
    // first, so the first failure is the one reported.
    if (status > U_ZERO_ERROR && !rgx_isRecorded(exception))
        rgx_record(exception, rgx_icuStatusException(call.regex, call.options, status));
    rgx_raiseDeferred(call.caller, exception);

    const bool isNil = std::holds_alternative<std::monostate>(result);
    // Write-back needs a non-nil result, at least one replacement and an exactly zero status. The
    // range is in UTF-16 units, so both ends are converted to UTF-8 byte offsets in the receiver
    // before that span is replaced.
    if ((call.operation & RGXOpFlagInPlace) && call.mutableSubject && !isNil &&
        call.replacedCount && *call.replacedCount >= 1 && status == U_ZERO_ERROR) {
        std::string& receiver = *call.mutableSubject;
        const size_t from = ns::text::utf8Offset(receiver, range.location);
        const size_t to = ns::text::utf8Offset(receiver, range.end());
        receiver.replace(from, to - from, std::get<std::string>(result));
    }

    // ICU's negative codes are warnings. A warning left with no result is reported through *error,
    // with the replaced count added for replacements; positive codes were already recorded as
    // exceptions above.
    if (call.error && isNil && status < U_ZERO_ERROR) {
        const bool withCount = code == RGXOpReplace && call.replacedCount;
        const RGXUserInfoPair description{"The ICU library returned an unexpected error.",
                                          ns::kLocalizedDescriptionKey};
        *call.error = ns::Error(
            kRGXICURegexErrorDomain, status,
            rgx_errorUserInfo(
                kRGXUserInfoSubjectRange | (withCount ? kRGXUserInfoReplacedCount : 0), call.regex,
                call.options, nullptr, status, call.subject, range, call.replacement, std::nullopt,
                withCount ? *call.replacedCount : 0, 0, {&description, 1}));
    }
    return result;
}

// Finds or compiles the pattern under the cache lock and reads its capture count before unlocking.
// The count is written before any recorded problem is raised.
bool rgx_compileAndCount(const RGXCaller& caller, RGXNullableText pattern, RGXRegexOptions options,
                         int64_t* count, std::optional<ns::Error>* error)
{
    if (error && error->has_value())
        error->reset();
    if (!pattern)
        rgx_raiseNow(caller, kRGXInvalidArgumentException,
                     "The regular expression argument is NULL.");

    RGXRecordedItem exception;
    RGXCacheLockScope lock;
    const RGXCachedRegex* slot = rgx_lookupCompiledRegex(*pattern, options, error, exception);
    const int64_t captureCount = slot ? slot->captureCount : -1;
    lock.unlock();

    if (count)
        *count = captureCount;
    rgx_raiseDeferred(caller, exception);
    return slot != nullptr;
}
