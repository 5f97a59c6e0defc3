/*
 * Gives one enumeration its own copy of a compiled pattern and subject. Under the cache lock it
 * looks the pattern up (compiling it on a miss), clones the ICU regex and copies the slot's
 * metadata, then drops the lock before converting the subject. The subject's UTF-16 copy lives in
 * the helper's own buffer, and the clone's text is set to the requested range. On failure the
 * helper is dropped, a positive ICU status is recorded as an exception, a negative one fills
 * `*error` when asked, and the record goes to rgx_raiseDeferred. The destructor empties the
 * private slot and buffer.
 */
#include "Libs/Regex/RGXBlockEnumerationHelper.h"

#include "foundation/Error.h"
#include "foundation/Text.h"

std::unique_ptr<RGXBlockEnumerationHelper>
RGXBlockEnumerationHelper::initWithRegex(std::string_view regex, RGXRegexOptions options,
                                         std::string_view string, ns::Range range,
                                         std::optional<ns::Error>* error)
{
    auto helper = std::make_unique<RGXBlockEnumerationHelper>();
    // A reference into the helper, so filling it fills the object that is returned.
    RGXCachedRegex& cachedRegex = helper->m_cachedRegex;
    RGXRecordedItem exception;
    UErrorCode status = U_ZERO_ERROR;

    RGXCacheLockScope lock;
    if (const RGXCachedRegex* slot = rgx_lookupCompiledRegex(regex, options, error, exception);
        slot && !rgx_isRecorded(exception)) {
        // The clone is a separate matcher, so this walk's match position never moves the shared
        // slot's.
        cachedRegex.icu_regex = uregex_clone(slot->icu_regex, &status);
        if (cachedRegex.icu_regex && status == U_ZERO_ERROR) {
            cachedRegex.regexString = slot->regexString;
            cachedRegex.options = options;
            cachedRegex.captureCount = slot->captureCount;
            cachedRegex.regexHash = slot->regexHash;
        }
    }
    // The lock is released before the UTF-16 conversion, which may be long.
    lock.unlock();

    if (cachedRegex.icu_regex && status == U_ZERO_ERROR && !rgx_isRecorded(exception)) {
        RGXCharacterBuffer& buffer = helper->m_buffer;
        buffer.string = std::make_shared<const std::string>(string);
        buffer.hash = rgx_stringHash(string);
        // `uniChar` points into `heapStorage`, so `heapStorage` must not be resized while the
        // clone uses the text.
        buffer.heapStorage = ns::text::toUTF16(string);
        buffer.length = static_cast<int64_t>(buffer.heapStorage.size());
        buffer.uniChar = buffer.heapStorage.data();
        // Tells the destructor to release `heapStorage`; it stays false on every failed path.
        helper->m_needToFreeBufferUniChar = true;

        cachedRegex.setToString = buffer.string;
        cachedRegex.setToHash = buffer.hash;
        cachedRegex.setToLength = buffer.length;
        cachedRegex.setToNeedsConversion = true;
        cachedRegex.setToUniChar = buffer.uniChar;
        cachedRegex.setToRange = range;
        // With no stored find or match, the first rgx_nextMatch call asks ICU instead of reusing a
        // result.
        cachedRegex.lastFindRange = cachedRegex.lastMatchRange = ns::Range{ns::kNotFound, 0};
        cachedRegex.buffer = &buffer;
        // ICU's offsets are relative to `range.location`, and rgx_nextMatch adds
        // `setToRange.location` back to them.
        uregex_setText(cachedRegex.icu_regex, buffer.uniChar + range.location,
                       static_cast<int32_t>(range.length), &status);
        // Negative ICU statuses are warnings and still count as success.
        if (status <= U_ZERO_ERROR)
            return helper;
    }

    helper.reset();
    if (status > U_ZERO_ERROR && !rgx_isRecorded(exception))
        rgx_record(exception, rgx_icuStatusException(regex, options, status));
    if (error && status < U_ZERO_ERROR) {
        const RGXUserInfoPair description{"The ICU library returned an unexpected error.",
                                          ns::kLocalizedDescriptionKey};
        *error = ns::Error(kRGXICURegexErrorDomain, status,
                           rgx_errorUserInfo(0, regex, options, nullptr, status, string,
                                             ns::Range{ns::kNotFound, 0}, std::nullopt,
                                             std::nullopt, 0, 0, {&description, 1}));
    }
    rgx_raiseDeferred(RGXCaller{RGXCaller::Kind::Instance, "RGXBlockEnumerationHelper",
                                "initWithRegex:options:string:range:error:"},
                      exception);
    return nullptr;
}

RGXBlockEnumerationHelper::~RGXBlockEnumerationHelper()
{
    // The slot is this walk's own, so none of this takes the cache lock.
    rgx_emptyCacheSlot(&m_cachedRegex);
    // The flag is true only when this helper converted the subject into its own heap storage.
    rgx_emptyCharacterBuffer(&m_buffer, m_needToFreeBufferUniChar);
}
