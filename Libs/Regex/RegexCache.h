#pragma once

// The shared core of the regular-expression library: one process-wide cache of compiled patterns
// (13 sets of 4 ways with exact least-recently-used replacement), the UTF-16 copies of subjects
// in two groups of four buffers, and per pattern the subject and range currently handed to ICU
// and the last search with its result, so that consecutive operations on the same pattern,
// subject and range reuse ICU's state. One spin lock guards all of it; nothing raises while it is
// held. Subjects are keyed by their content (hash, length and text), never by the address of the
// caller's string, so a string changed in place can never be taken for its old contents.
// Internal to Libs/Regex and its tests.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uregex.h>

#include "Libs/Regex/RegexErrors.h"
#include "Libs/Regex/RegexLib.h"
#include "foundation/Text.h"

namespace ns {
class Error;
}

inline constexpr int kRGXCacheSets = 13;
inline constexpr int kRGXCacheWays = 4;
inline constexpr int kRGXCacheSlots = kRGXCacheSets * kRGXCacheWays;
inline constexpr int kRGXLookasideEntries = 64;
inline constexpr int kRGXBuffersPerGroup = 4;
/// Subjects below this many UTF-16 units are copied into the fixed short buffers.
inline constexpr int64_t kRGXShortBufferUnits = 2048;
/// Every usage word starts by ordering its members 0 (most recent), 1, 2, 3 (least recent).
inline constexpr uint16_t kRGXInitialUsageOrder = 0x137;

/// The UTF-16 copy of one subject.
struct RGXCharacterBuffer {
    /// The subject's text, kept while the copy belongs to it; null when the buffer is free.
    std::shared_ptr<const std::string> string;
    uint64_t hash = 0;
    int64_t length = 0;
    char16_t* uniChar = nullptr;
    /// Heap storage of long buffers and of enumeration copies (short buffers have fixed storage).
    std::u16string heapStorage;
};

/// One compiled pattern and the subject set on it.
struct RGXCachedRegex {
    std::shared_ptr<const std::string> regexString;
    uint64_t regexHash = 0;
    RGXRegexOptions options = 0;
    URegularExpression* icu_regex = nullptr;
    int64_t captureCount = 0;
    std::shared_ptr<const std::string> setToString;
    uint64_t setToHash = 0;
    int64_t setToLength = 0;
    /// UTF-8 texts never expose UTF-16 units, so a subject always lives in a converted copy.
    bool setToNeedsConversion = false;
    const char16_t* setToUniChar = nullptr;
    ns::Range setToRange{ns::kNotFound, 0};
    ns::Range lastFindRange{ns::kNotFound, 0};
    ns::Range lastMatchRange{ns::kNotFound, 0};
    RGXCharacterBuffer* buffer = nullptr;
};

/// A subject with the measures it is keyed by, taken before the lock.
struct RGXSubject {
    std::string_view text;
    uint64_t hash = 0;
    int64_t length = 0;

    static RGXSubject measure(std::string_view text);
};

/// The string hash used for patterns and subjects alike.
uint64_t rgx_stringHash(std::string_view text);

/// A spin lock: the cache is held only for short, bounded work.
class RGXSpinLock {
public:
    void lock();
    bool tryLock();
    void unlock();
    bool isLocked() const { return m_locked.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_locked{false};
};

extern RGXSpinLock rgx_cacheSpinLock;

// The process-wide state, guarded by rgx_cacheSpinLock. It is never destroyed.
extern RGXCachedRegex (&rgx_regexCache)[kRGXCacheSlots];
extern uint8_t rgx_regexLookaside[kRGXLookasideEntries];
extern RGXCachedRegex* rgx_lastRegex;
extern uint16_t rgx_cacheSetOrder[kRGXCacheSets];
extern RGXCharacterBuffer (&rgx_shortBuffers)[kRGXBuffersPerGroup];
extern RGXCharacterBuffer (&rgx_longBuffers)[kRGXBuffersPerGroup];
extern uint16_t rgx_shortBufferOrder;
extern uint16_t rgx_longBufferOrder;
/// 0 until the start-up step has run.
extern std::atomic<uint32_t> rgx_startUpDone;

/// Usage words: marks `member` (0 to 3) as the most recently used of its group.
void rgx_markUsed(uint16_t& order, int member);
/// The least recently used member of a group.
int rgx_leastRecentlyUsed(uint16_t order);

/// Takes rgx_cacheSpinLock for a scope and keeps its lock status word (bit 0 locked, bit 1
/// unlocked). Leaving the scope without unlock(), as an escaping exception does, makes
/// rgx_lockStatusCheck repair the lock.
class RGXCacheLockScope {
public:
    RGXCacheLockScope();
    /// Adopts a lock the caller already took (with tryLock()).
    explicit RGXCacheLockScope(std::adopt_lock_t);
    ~RGXCacheLockScope();
    RGXCacheLockScope(const RGXCacheLockScope&) = delete;
    RGXCacheLockScope& operator=(const RGXCacheLockScope&) = delete;

    void unlock();

private:
    unsigned m_status = 0;
};

// The functions below expect the caller to hold rgx_cacheSpinLock unless said otherwise.

/// The slot holding the compiled pattern, compiling it on a miss; null when it does not compile
/// (the error filled when asked) or is too long (an exception recorded).
RGXCachedRegex* rgx_lookupCompiledRegex(std::string_view pattern, RGXRegexOptions options,
                                        std::optional<ns::Error>* error,
                                        RGXRecordedItem& exception);

/// The slot with the subject and range set as ICU's text, or null. Always stores the subject's
/// length; a range length of kUIntegerMax becomes that length. A range past the end returns the
/// slot untouched (the caller reports it).
RGXCachedRegex* rgx_getCachedRegexSetToString(std::string_view pattern, RGXRegexOptions options,
                                              const RGXSubject& subject, int64_t* subjectLength,
                                              ns::Range* range, std::optional<ns::Error>* error,
                                              RGXRecordedItem& exception, UErrorCode* status);

/// Whether a match lies in the search range; with `update` the range moves past the match (or to
/// its end when none was found).
bool rgx_nextMatch(RGXCachedRegex* slot, ns::Range* searchRange, bool update, UErrorCode* status);

void rgx_forgetSubject(RGXCachedRegex* slot);
/// Empties a slot; also used, without the lock, for the private slots of enumerations.
void rgx_emptyCacheSlot(RGXCachedRegex* slot);
void rgx_emptyCharacterBuffer(RGXCharacterBuffer* buffer, bool freeStorage);
void rgx_flushAllCaches();
/// Forgets everything cached about one subject. Takes the lock itself.
void rgx_flushCachedRegexData(std::string_view subject);

/// Repairs the lock when the status word says it was locked and never unlocked.
void rgx_lockStatusCheck(unsigned status);
/// A place for a debugger breakpoint; counts its calls.
void rgx_debugCacheSpinLock();
uint64_t rgx_debugCacheSpinLockCalls();

/// Registers the memory-warning observer once; runs before main() as a static initialiser
/// (RGXLowMemoryWarningObserver.cpp).
void rgx_libraryStartUp();
