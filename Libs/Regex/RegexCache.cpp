/*
 * Holds the process-wide cache of compiled patterns and the UTF-16 subject buffers, all guarded by
 * rgx_cacheSpinLock. A lookup tries the last used slot first. Next it tries a look-aside entry
 * picked by the pattern text's address, then the ways of a set chosen by pattern hash and options.
 * On a miss it compiles into that set's least recently used way. rgx_getCachedRegexSetToString
 * then attaches a subject: it finds or fills a short or long buffer and resets ICU's text only
 * when the range changes. rgx_nextMatch walks matches from that state, and the clean-up functions
 * detach subjects, close patterns and empty buffers.
 */
#include "Libs/Regex/RegexCache.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace {

// The cache outlives every other object of the process: a thread still matching while the
// process exits must find it intact, so its destructor never runs.
template <typename T> union Immortal {
    // Value-initialising the member lets the whole state be constant-initialised where `constinit`
    // is used.
    constexpr Immortal() : value() {}
    ~Immortal() {}
    T value;
};

// Slots and buffers sit in one object so that a single Immortal keeps them all.
struct SlotsAndBuffers {
    RGXCachedRegex slots[kRGXCacheSlots];
    RGXCharacterBuffer shortBuffers[kRGXBuffersPerGroup];
    RGXCharacterBuffer longBuffers[kRGXBuffersPerGroup];
};

// Made before any dynamic initialiser runs. Clang 14 (the fuzzing tree) cannot evaluate the
// standard library's string constructor at compile time, so there it is made dynamically; nothing
// of that tree matches before main().
#if defined(__clang__) && __clang_major__ < 15
Immortal<SlotsAndBuffers> g_state;
#else
constinit Immortal<SlotsAndBuffers> g_state;
#endif
// One row per short buffer, with the same index as the buffer. A row holds fewer than
// kRGXShortBufferUnits units, because a subject counts as short only below that length.
char16_t g_shortBufferStorage[kRGXBuffersPerGroup][kRGXShortBufferUnits];

std::atomic<uint64_t> g_debugCacheSpinLockCalls{0};
std::atomic<bool> g_printedForcedUnlock{false};
std::atomic<bool> g_printedNotLocked{false};

// ICU is handed this when a subject is forgotten, so it never keeps a pointer into a buffer.
constexpr char16_t kEmptyText[1] = {0};
// A location of kNotFound with length 0 marks "no range" and "no match" throughout.
constexpr ns::Range kNoRange{ns::kNotFound, 0};

// std::less gives a total order even for pointers outside the array, so private slots such as an
// enumeration helper's can be tested.
bool isCacheSlot(const RGXCachedRegex* slot)
{
    const std::less<const RGXCachedRegex*> before;
    return !before(slot, &rgx_regexCache[0]) && before(slot, &rgx_regexCache[0] + kRGXCacheSlots);
}

int slotNumber(const RGXCachedRegex* slot)
{
    // Only meaningful for slots inside rgx_regexCache.
    return static_cast<int>(slot - &rgx_regexCache[0]);
}

size_t lookasideIndex(const void* patternObject, RGXRegexOptions options)
{
    const auto address = reinterpret_cast<uintptr_t>(patternObject);
    // The address is divided by 16, so texts 16 bytes apart pick neighbouring entries. For
    // example, address 0x1000 with options 2 gives 256 + 2 + 0 = 258, taken modulo
    // kRGXLookasideEntries.
    return static_cast<size_t>((address / 16) + options + (options / 16)) % kRGXLookasideEntries;
}

int setOf(uint64_t hash, RGXRegexOptions options)
{
    // Options are mixed into the hash, so one pattern with different options may use a different
    // set.
    return static_cast<int>((hash ^ static_cast<uint64_t>(options)) % kRGXCacheSets);
}

bool holdsPattern(const RGXCachedRegex& slot, std::string_view pattern, RGXRegexOptions options)
{
    // The cheap field checks run first and the string comparison last; a slot without a compiled
    // regex never matches.
    return slot.regexString && slot.options == options && slot.icu_regex &&
           *slot.regexString == pattern;
}

// A hit: the slot becomes the last one used, the look-aside entry of the caller's text points at
// it and its way becomes the most recent of its set.
RGXCachedRegex* rememberHit(RGXCachedRegex* slot, const void* patternObject)
{
    // Slots are laid out as set * kRGXCacheWays + way, so `number % kRGXCacheWays` is the way
    // inside its set.
    const int number = slotNumber(slot);
    rgx_lastRegex = slot;
    rgx_regexLookaside[lookasideIndex(patternObject, slot->options)] = static_cast<uint8_t>(number);
    rgx_markUsed(rgx_cacheSetOrder[setOf(slot->regexHash, slot->options)], number % kRGXCacheWays);
    return slot;
}

RGXCachedRegex* compileIntoSet(int set, uint64_t hash, std::string_view pattern,
                               RGXRegexOptions options, std::optional<ns::Error>* error,
                               RGXRecordedItem& exception)
{
    // The set's least recently used way is evicted, whatever it held.
    RGXCachedRegex* slot =
        &rgx_regexCache[set * kRGXCacheWays + rgx_leastRecentlyUsed(rgx_cacheSetOrder[set])];
    // Closes any previous regex and detaches its subject before the slot is reused.
    rgx_emptyCacheSlot(slot);
    slot->regexString = std::make_shared<const std::string>(pattern);
    slot->regexHash = hash;
    slot->options = options;

    // ICU takes an int32_t length, so a pattern of INT_MAX UTF-16 units or more is refused with a
    // range exception before conversion.
    if (ns::text::utf16Length(pattern) >= static_cast<size_t>(INT_MAX)) {
        rgx_record(exception,
                   ns::Exception(kRGXRangeException, "Regex string length exceeds INT_MAX"));
        rgx_emptyCacheSlot(slot);
        return nullptr;
    }
    const std::u16string units = ns::text::toUTF16(*slot->regexString);

    UParseError parseError{};
    parseError.line = -1;
    parseError.offset = -1;
    UErrorCode status = U_ZERO_ERROR;
    slot->icu_regex = uregex_open(units.data(), static_cast<int32_t>(units.size()), options,
                                  &parseError, &status);
    // A warning status (negative) still lets the compile succeed.
    if (slot->icu_regex && status <= U_ZERO_ERROR) {
        slot->captureCount = uregex_groupCount(slot->icu_regex, &status);
        if (status <= U_ZERO_ERROR)
            return rememberHit(slot, pattern.data()); // warnings count as success
    }

    // The partly built slot is emptied, so holdsPattern can never match it later.
    rgx_emptyCacheSlot(slot);
    if (status > U_ZERO_ERROR) {
        rgx_lastRegex = nullptr;
        // The error is filled only for an ICU failure; the length exception above leaves it
        // untouched.
        if (error) {
            const RGXUserInfoPair description{
                "There was an error compiling the regular expression.",
                ns::kLocalizedDescriptionKey};
            *error = ns::Error(kRGXICURegexErrorDomain, status,
                               rgx_errorUserInfo(0, pattern, options, &parseError, status,
                                                 std::nullopt, kNoRange, std::nullopt, std::nullopt,
                                                 0, 0, {&description, 1}));
        }
    }
    return nullptr;
}

bool rangeWithin(ns::Range range, int64_t length)
{
    const auto units = static_cast<size_t>(length);
    // Written as length <= units - location so the sum cannot overflow. With a length of 10, {8,2}
    // fits, {8,3} does not, and {11,0} fails on the location.
    return range.location <= units && range.length <= units - range.location;
}

// The resume point of the next search: the end of the last match, one further past an empty
// match that does not end the text (ICU's findNext steps over it).
size_t resumePoint(const RGXCachedRegex& slot)
{
    // For example, a match {5,3} resumes at 8. An empty match {5,0} with setToRange ending at 10
    // resumes at 6, and an empty match at 10 stays at 10.
    const ns::Range match = slot.lastMatchRange;
    size_t resume = match.location + match.length;
    if (match.length == 0 && match.location < slot.setToRange.end())
        resume += 1;
    return resume;
}

bool sameSubject(const std::shared_ptr<const std::string>& text, uint64_t hash, int64_t length,
                 const RGXSubject& subject)
{
    // Hash and length are compared before the full text, so most mismatches are settled without a
    // string comparison.
    return text && hash == subject.hash && length == subject.length && *text == subject.text;
}

// Copies the subject into its group's least recently used buffer; false when memory is short.
bool fillBuffer(RGXCachedRegex* slot, const RGXSubject& subject, bool isShort,
                RGXCharacterBuffer* group, uint16_t order, RGXCharacterBuffer** filled)
{
    // Clears the buffer's identity first, so a failed conversion leaves it matching no subject.
    const int index = rgx_leastRecentlyUsed(order);
    RGXCharacterBuffer& buffer = group[index];
    buffer.string.reset();
    buffer.hash = 0;
    buffer.length = 0;
    try {
        std::u16string units = ns::text::toUTF16(subject.text);
        if (isShort) {
            // No terminator is written; ICU gets the length explicitly.
            std::copy(units.begin(), units.end(), g_shortBufferStorage[index]);
            buffer.uniChar = g_shortBufferStorage[index];
        } else {
            buffer.heapStorage = std::move(units);
            buffer.uniChar = buffer.heapStorage.data();
        }
    } catch (const std::bad_alloc&) {
        // Only long buffers release storage here, because short storage is the static rows.
        rgx_emptyCharacterBuffer(&buffer, !isShort);
        return false;
    }
    // The caller has already set the slot's identity to this subject, so the buffer takes the same
    // shared string.
    buffer.string = slot->setToString;
    buffer.hash = slot->setToHash;
    buffer.length = slot->setToLength;
    *filled = &buffer;
    return true;
}

} // namespace

// MARK: State

RGXSpinLock rgx_cacheSpinLock;
RGXCachedRegex (&rgx_regexCache)[kRGXCacheSlots] = g_state.value.slots;
uint8_t rgx_regexLookaside[kRGXLookasideEntries] = {};
RGXCachedRegex* rgx_lastRegex = nullptr;
uint16_t rgx_cacheSetOrder[kRGXCacheSets] = {
    kRGXInitialUsageOrder, kRGXInitialUsageOrder, kRGXInitialUsageOrder, kRGXInitialUsageOrder,
    kRGXInitialUsageOrder, kRGXInitialUsageOrder, kRGXInitialUsageOrder, kRGXInitialUsageOrder,
    kRGXInitialUsageOrder, kRGXInitialUsageOrder, kRGXInitialUsageOrder, kRGXInitialUsageOrder,
    kRGXInitialUsageOrder};
RGXCharacterBuffer (&rgx_shortBuffers)[kRGXBuffersPerGroup] = g_state.value.shortBuffers;
RGXCharacterBuffer (&rgx_longBuffers)[kRGXBuffersPerGroup] = g_state.value.longBuffers;
uint16_t rgx_shortBufferOrder = kRGXInitialUsageOrder;
uint16_t rgx_longBufferOrder = kRGXInitialUsageOrder;
std::atomic<uint32_t> rgx_startUpDone{0};

RGXSubject RGXSubject::measure(std::string_view text)
{
    return RGXSubject{text, rgx_stringHash(text),
                      static_cast<int64_t>(ns::text::utf16Length(text))};
}

uint64_t rgx_stringHash(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

// MARK: Lock

void RGXSpinLock::lock()
{
    unsigned spins = 0;
    // Test-and-test-and-set: it spins on a relaxed read until the lock looks free and only then
    // retries the acquiring exchange. `spins` is never reset, so after 64 spins in total every
    // further check yields.
    while (m_locked.exchange(true, std::memory_order_acquire)) {
        while (m_locked.load(std::memory_order_relaxed)) {
            if (++spins > 64)
                std::this_thread::yield();
        }
    }
}

bool RGXSpinLock::tryLock()
{
    // The relaxed pre-check skips the exchange when the lock is visibly held; only a successful
    // exchange acquires.
    return !m_locked.load(std::memory_order_relaxed) &&
           !m_locked.exchange(true, std::memory_order_acquire);
}

void RGXSpinLock::unlock()
{
    // The release pairs with the acquire in lock() and tryLock().
    m_locked.store(false, std::memory_order_release);
}

RGXCacheLockScope::RGXCacheLockScope()
{
    rgx_cacheSpinLock.lock();
    // Bit 1 records "locked", and bit 2 is added by unlock().
    m_status |= 1;
}

// For a caller that already holds the lock through tryLock(); the destructor then checks it like
// any other scope.
RGXCacheLockScope::RGXCacheLockScope(std::adopt_lock_t) : m_status(1) {}

RGXCacheLockScope::~RGXCacheLockScope()
{
    // The destructor never unlocks by itself; it only checks that unlock() was called.
    rgx_lockStatusCheck(m_status);
}

void RGXCacheLockScope::unlock()
{
    rgx_cacheSpinLock.unlock();
    m_status |= 2;
}

void rgx_lockStatusCheck(unsigned status)
{
    // There is nothing to report unless the scope locked and never unlocked.
    if ((status & 1) == 0 || (status & 2) != 0)
        return;
    // If the lock is still held it is forced open; otherwise only the warning is logged. Each
    // message prints at most once per process, through the exchange.
    if (rgx_cacheSpinLock.isLocked()) {
        if (!g_printedForcedUnlock.exchange(true)) {
            ns::log("[RegexLib] Unusual condition detected: Recorded that rgx_cacheSpinLock was "
                    "locked, but for some reason it was not unlocked.  Forcibly unlocking "
                    "rgx_cacheSpinLock. Set a breakpoint at rgx_debugCacheSpinLock to debug. This "
                    "warning is only printed once.");
        }
        rgx_debugCacheSpinLock();
        rgx_cacheSpinLock.unlock();
    } else {
        if (!g_printedNotLocked.exchange(true)) {
            ns::log("[RegexLib] Unusual condition detected: Recorded that rgx_cacheSpinLock was "
                    "locked, but for some reason it was not unlocked, yet rgx_cacheSpinLock is "
                    "currently not locked? Set a breakpoint at rgx_debugCacheSpinLock to debug. "
                    "This warning is only printed once.");
        }
        rgx_debugCacheSpinLock();
    }
}

void rgx_debugCacheSpinLock()
{
    g_debugCacheSpinLockCalls.fetch_add(1, std::memory_order_relaxed);
}

uint64_t rgx_debugCacheSpinLockCalls()
{
    return g_debugCacheSpinLockCalls.load(std::memory_order_relaxed);
}

// MARK: Usage words

void rgx_markUsed(uint16_t& order, int member)
{
    // The word holds four 4-bit rows, one per member. Marking a member sets its row and clears bit
    // (3 - member) of every row. For example, marking member 1 from 0 gives 0x00F0 & ~0x4444 =
    // 0x00B0.
    order = static_cast<uint16_t>(order | (0xF << (4 * member)));
    order = static_cast<uint16_t>(order & ~(0x1111 << (3 - member)));
}

int rgx_leastRecentlyUsed(uint16_t order)
{
    for (int member = kRGXBuffersPerGroup - 1; member >= 0; --member) {
        // A row with no bits set belongs to a member not marked since every other one. For 0x00B0
        // the scan returns member 3.
        if (((order >> (4 * member)) & 0xF) == 0)
            return member;
    }
    // When no row is zero, the last member is taken.
    return kRGXBuffersPerGroup - 1;
}

// MARK: Lookup

RGXCachedRegex* rgx_lookupCompiledRegex(std::string_view pattern, RGXRegexOptions options,
                                        std::optional<ns::Error>* error, RGXRecordedItem& exception)
{
    // The last used slot is checked first; this answers repeated use of one pattern without any
    // hashing.
    if (rgx_lastRegex && holdsPattern(*rgx_lastRegex, pattern, options))
        return rgx_lastRegex;
    // rememberHit sets this again on any later hit or successful compile.
    rgx_lastRegex = nullptr;

    // The caller's text address picks a look-aside entry, so the same text used again is found
    // without hashing; the entry is only a hint, the hit still compares the pattern.
    RGXCachedRegex* candidate =
        &rgx_regexCache[rgx_regexLookaside[lookasideIndex(pattern.data(), options)]];
    if (holdsPattern(*candidate, pattern, options))
        return rememberHit(candidate, pattern.data());

    const uint64_t hash = rgx_stringHash(pattern);
    const int set = setOf(hash, options);
    // The ways are scanned from high to low, and the stored hash is compared before the string.
    for (int way = kRGXCacheWays - 1; way >= 0; --way) {
        RGXCachedRegex* slot = &rgx_regexCache[set * kRGXCacheWays + way];
        if (slot->regexHash == hash && holdsPattern(*slot, pattern, options))
            return rememberHit(slot, pattern.data());
    }
    // On a miss the pattern is compiled, evicting the set's least recently used way; null is
    // returned when compilation fails.
    return compileIntoSet(set, hash, pattern, options, error, exception);
}

// MARK: Subject

RGXCachedRegex* rgx_getCachedRegexSetToString(std::string_view pattern, RGXRegexOptions options,
                                              const RGXSubject& subject, int64_t* subjectLength,
                                              ns::Range* range, std::optional<ns::Error>* error,
                                              RGXRecordedItem& exception, UErrorCode* status)
{
    RGXCachedRegex* slot = rgx_lookupCompiledRegex(pattern, options, error, exception);
    *subjectLength = subject.length;
    if (!slot)
        return nullptr;
    // A length of kUIntegerMax is replaced by the subject's full UTF-16 length.
    if (range->length == regexlibadditions::kUIntegerMax)
        range->length = static_cast<size_t>(subject.length);
    // An out-of-range request returns the compiled slot without attaching the subject or touching
    // ICU's text.
    if (!rangeWithin(*range, subject.length))
        return slot;

    // For a different subject, the old one is detached from ICU first and the new identity is
    // recorded with no UTF-16 pointer yet.
    if (!sameSubject(slot->setToString, slot->setToHash, slot->setToLength, subject)) {
        if (slot->setToString)
            rgx_forgetSubject(slot);
        slot->setToString = std::make_shared<const std::string>(subject.text);
        slot->setToUniChar = nullptr;
        slot->setToNeedsConversion = true;
        slot->setToHash = subject.hash;
        slot->setToRange = kNoRange;
        slot->setToLength = subject.length;
    }

    // The subject is short only below kRGXShortBufferUnits UTF-16 units; short and long subjects
    // keep separate buffers and usage words.
    const bool isShort = slot->setToLength < kRGXShortBufferUnits;
    RGXCharacterBuffer* group = isShort ? rgx_shortBuffers : rgx_longBuffers;
    uint16_t& order = isShort ? rgx_shortBufferOrder : rgx_longBufferOrder;

    RGXCharacterBuffer* buffer = slot->buffer;
    // The slot's own buffer is reused only while it still holds the same shared string, hash and
    // length.
    if (!(buffer && buffer->string == slot->setToString && buffer->hash == slot->setToHash &&
          buffer->length == slot->setToLength)) {
        slot->buffer = nullptr;
        buffer = nullptr;
        for (int index = kRGXBuffersPerGroup - 1; index >= 0; --index) {
            // Another slot may already have converted this subject, and its buffer is shared
            // instead of converting again.
            if (sameSubject(group[index].string, group[index].hash, group[index].length, subject)) {
                buffer = &group[index];
                slot->setToString = buffer->string; // one copy of the text is enough
                break;
            }
        }
        if (!buffer) {
            slot->setToUniChar = nullptr;
            slot->setToRange = kNoRange;
            // Fills the group's least recently used buffer, evicting whatever subject it held.
            if (!fillBuffer(slot, subject, isShort, group, order, &buffer)) {
                slot->setToRange = slot->lastFindRange = slot->lastMatchRange = kNoRange;
                rgx_record(exception, rgx_assertionRecord(__PRETTY_FUNCTION__, __LINE__,
                                                          "Failed to set up UTF16 buffer."));
                return nullptr;
            }
        }
    }
    // A new UTF-16 pointer clears setToRange, which forces uregex_setText below.
    if (buffer->uniChar != slot->setToUniChar) {
        slot->setToUniChar = buffer->uniChar;
        slot->setToRange = kNoRange;
    }
    rgx_markUsed(order, static_cast<int>(buffer - group));
    slot->buffer = buffer;

    // ICU's text is reset only when the range changes, so repeated calls on the same subject and
    // range keep ICU's position for findNext.
    if (slot->setToRange != *range) {
        slot->lastMatchRange = slot->lastFindRange = kNoRange;
        slot->setToRange = *range;
        uregex_setText(slot->icu_regex, slot->setToUniChar + range->location,
                       static_cast<int32_t>(range->length), status);
        // On an ICU error the slot is detached from its buffer, so the next call rebuilds the
        // state.
        if (*status > U_ZERO_ERROR) {
            slot->buffer = nullptr;
            slot->setToRange = slot->lastFindRange = slot->lastMatchRange = kNoRange;
            rgx_record(exception, rgx_assertionRecord(__PRETTY_FUNCTION__, __LINE__,
                                                      "Failed to set up UTF16 buffer."));
            return nullptr;
        }
    }
    return slot;
}

// MARK: Matching

bool rgx_nextMatch(RGXCachedRegex* slot, ns::Range* searchRange, bool update, UErrorCode* status)
{
    const ns::Range lastMatch = slot->lastMatchRange;
    // After an empty match the stored result is not reused, so a repeat search with the same range
    // goes to ICU.
    const bool emptyMatchAtLocation = lastMatch.location != ns::kNotFound && lastMatch.length == 0;
    bool found = false;
    // The same range as the last find is answered from the stored match without calling ICU.
    if (*searchRange == slot->lastFindRange && !emptyMatchAtLocation) {
        found = lastMatch.location != ns::kNotFound;
    } else {
        // Computed before lastFindRange changes; it depends only on the previous match.
        const size_t resume = resumePoint(*slot);
        slot->lastFindRange = *searchRange;
        const size_t textEnd = static_cast<size_t>(slot->setToLength);
        // Prefetching happens only when more than 64 units follow the search start.
        if (searchRange->location + 64 < textEnd) {
            __builtin_prefetch(slot->setToUniChar + searchRange->location + 32);
            __builtin_prefetch(slot->setToUniChar + searchRange->location + 64);
        }
        bool icuFound = false;
        // A search starting where the last match resumes continues with findNext. Otherwise
        // uregex_find starts at an offset relative to setToRange, e.g. setToRange {100,50}
        // searched from 120 becomes find(20).
        if (searchRange->location == resume) {
            icuFound = uregex_findNext(slot->icu_regex, status);
        } else {
            icuFound = uregex_find(
                slot->icu_regex,
                static_cast<int32_t>(searchRange->location - slot->setToRange.location), status);
        }
        if (icuFound) {
            const int32_t start = uregex_start(slot->icu_regex, 0, status);
            const int32_t end = uregex_end(slot->icu_regex, 0, status);
            // ICU's offsets are converted back to subject positions, e.g. start 5 and end 9 with
            // setToRange.location 100 give {105,4}.
            slot->lastMatchRange =
                start == -1 || *status > U_ZERO_ERROR
                    ? kNoRange
                    : ns::Range{slot->setToRange.location + static_cast<size_t>(start),
                                static_cast<size_t>(end - start)};
        }
        found =
            icuFound && *status <= U_ZERO_ERROR && slot->lastMatchRange.location != ns::kNotFound;
    }
    // A miss clears both stored ranges. With `update`, the search range collapses to its end with
    // length 0.
    if (!found) {
        slot->lastFindRange = slot->lastMatchRange = kNoRange;
        if (update)
            *searchRange = ns::Range{searchRange->end(), 0};
        return false;
    }
    if (update) {
        // With searchRange {100,50} and match {110,3} the range becomes {113,37}. An empty match
        // {110,0} gives {111,39}, and the start is clamped to the range's end.
        const size_t searchEnd = searchRange->end();
        const size_t location = std::min(resumePoint(*slot), searchEnd);
        *searchRange = ns::Range{location, searchEnd - location};
    }
    return true;
}

// MARK: Clean-up

void rgx_forgetSubject(RGXCachedRegex* slot)
{
    if (slot->icu_regex) {
        UErrorCode ignored = U_ZERO_ERROR;
        // ICU is handed static empty text, so it keeps no pointer into a buffer that may be
        // refilled or freed.
        uregex_setText(slot->icu_regex, kEmptyText, 0, &ignored);
    }
    slot->setToString.reset();
    slot->setToRange = slot->lastFindRange = slot->lastMatchRange = kNoRange;
    slot->setToNeedsConversion = false;
    slot->setToUniChar = nullptr;
    slot->buffer = nullptr;
    slot->setToHash = 0;
    slot->setToLength = 0;
}

void rgx_emptyCacheSlot(RGXCachedRegex* slot)
{
    rgx_forgetSubject(slot);
    // Only a slot of the shared array can be rgx_lastRegex.
    if (isCacheSlot(slot) && rgx_lastRegex == slot)
        rgx_lastRegex = nullptr;
    if (slot->icu_regex) {
        uregex_close(slot->icu_regex);
        slot->icu_regex = nullptr;
        // A capture count of -1 marks a slot with no compiled pattern.
        slot->captureCount = -1;
    }
    if (slot->regexString) {
        slot->regexString.reset();
        slot->options = 0;
        slot->regexHash = 0;
    }
}

void rgx_emptyCharacterBuffer(RGXCharacterBuffer* buffer, bool freeStorage)
{
    if (freeStorage) {
        // Swapping with an empty string gives the heap capacity back, which clear() would keep.
        std::u16string().swap(buffer->heapStorage);
        buffer->uniChar = nullptr;
    }
    buffer->string.reset();
    buffer->hash = 0;
    buffer->length = 0;
}

void rgx_flushAllCaches()
{
    // Cleared first, so no lookup can return a slot while the slots are being emptied.
    rgx_lastRegex = nullptr;
    for (RGXCachedRegex& slot : rgx_regexCache)
        rgx_emptyCacheSlot(&slot);
    // Short buffers keep their static storage; only their identity is cleared.
    for (RGXCharacterBuffer& buffer : rgx_shortBuffers)
        rgx_emptyCharacterBuffer(&buffer, false);
    for (RGXCharacterBuffer& buffer : rgx_longBuffers)
        rgx_emptyCharacterBuffer(&buffer, true);
}

void rgx_flushCachedRegexData(std::string_view subject)
{
    // The subject is measured before the lock is taken, so the conversion-length work runs
    // unlocked.
    const RGXSubject measured = RGXSubject::measure(subject);
    RGXCacheLockScope lock;
    for (RGXCachedRegex& slot : rgx_regexCache) {
        // Matching uses length and hash only, with no text comparison, so any subject with the
        // same length and hash is forgotten too.
        if (slot.setToString && slot.setToLength == measured.length &&
            slot.setToHash == measured.hash)
            rgx_forgetSubject(&slot);
    }
    for (RGXCharacterBuffer* group : {rgx_shortBuffers, rgx_longBuffers}) {
        for (int index = 0; index < kRGXBuffersPerGroup; ++index) {
            RGXCharacterBuffer& buffer = group[index];
            // Buffer contents stay in place; only their identity is cleared, so the next request
            // for the subject converts it again.
            if (buffer.string && buffer.length == measured.length && buffer.hash == measured.hash)
                rgx_emptyCharacterBuffer(&buffer, false);
        }
    }
    lock.unlock();
}
