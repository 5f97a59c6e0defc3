#include "foundation/Collation.h"

#include <algorithm>
#include <memory>
#include <string>

#include <unicode/ucol.h>

namespace ns::text {

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// Opening a collator costs far more than a comparison, and sorting compares many times: each
// thread keeps the last one it opened.
struct CachedCollator {
    std::string localeName;
    CompareOptions options = CompareOptions::None;
    std::unique_ptr<UCollator, CollatorCloser> collator;
};

UCollator* collatorFor(const Locale& locale, CompareOptions options)
{
    thread_local CachedCollator cached;
    // ICU reads "zh_Hans_CN"; the platform also writes language tags such as "zh-Hans-CN".
    std::string name = locale.identifier();
    std::replace(name.begin(), name.end(), '-', '_');
    if (cached.collator && cached.localeName == name && cached.options == options)
        return cached.collator.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(name.c_str(), &status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    bool ignoreCase = contains(options, CompareOptions::CaseInsensitive);
    bool ignoreDiacritics = contains(options, CompareOptions::DiacriticInsensitive);
    // Primary strength sees base letters only, secondary adds accents, tertiary adds case; the
    // case level brings case back when only accents are to be ignored.
    UCollationStrength strength = ignoreDiacritics ? UCOL_PRIMARY
                                  : ignoreCase     ? UCOL_SECONDARY
                                                   : UCOL_TERTIARY;
    ucol_setStrength(collator.get(), strength);
    if (ignoreDiacritics && !ignoreCase)
        ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (U_FAILURE(status))
        return nullptr;
    cached.localeName = std::move(name);
    cached.options = options;
    cached.collator = std::move(collator);
    return cached.collator.get();
}

std::weak_ordering toOrdering(UCollationResult result)
{
    switch (result) {
    case UCOL_LESS: return std::weak_ordering::less;
    case UCOL_GREATER: return std::weak_ordering::greater;
    case UCOL_EQUAL: break;
    }
    return std::weak_ordering::equivalent;
}

} // namespace

std::weak_ordering compare(std::string_view first, std::string_view second, CompareOptions options,
                           const std::optional<Locale>& locale)
{
    UCollator* collator = collatorFor(locale ? *locale : Locale::current(), options);
    if (!collator) {
        // Without a collator (ICU's data missing) code-point order is still a total order.
        return first <=> second;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        ucol_strcollUTF8(collator, first.data(), static_cast<int32_t>(first.size()), second.data(),
                         static_cast<int32_t>(second.size()), &status);
    return toOrdering(result);
}

std::weak_ordering localizedCompare(std::string_view first, std::string_view second)
{
    return compare(first, second, CompareOptions::None, std::nullopt);
}

std::weak_ordering localizedCaseInsensitiveCompare(std::string_view first, std::string_view second)
{
    return compare(first, second, CompareOptions::CaseInsensitive, std::nullopt);
}

} // namespace ns::text
