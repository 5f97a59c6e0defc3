/*
 * Builds the two lists the registration pickers read. CountryList keeps the store's map, keyed by
 * code, next to a vector of the same codes sorted for display. Every row lookup goes from row to
 * code with codeAt, then from code to country with find. pickerTitle and areaRowText both take
 * that route, so a missing row or an unknown code falls back to an empty title or "---".
 */
#include "account/RegistrationLists.h"

#include <algorithm>

#include "core/DBService.h"
#include "core/NSString+Zol.h"
#include "foundation/Collation.h"
#include "foundation/Format.h"
#include "foundation/Locale.h"

namespace account {

namespace {

constexpr const char* kPickerFormat = "%@     +%@";
constexpr const char* kAreaFormat = "区号   %@     +%@";
constexpr const char* kNoArea = "---";

} // namespace

std::vector<std::string> memoryTips()
{
    std::vector<std::string> tips;
    // The order here is the picker order, and kNoTip sits second so that kNoTipRow (1) points at
    // it.
    for (const char* tip : {"与Gmail相同", kNoTip, "与微博邮箱相同", "与QQ邮箱相同",
                            "与Yahoo邮箱相同", "与163邮箱相同", "与人人邮箱相同"})
        tips.push_back(zol::localize(tip));
    return tips;
}

std::optional<std::string> localeCountryCode()
{
    std::string code = ns::Locale::current().countryCode();
    // An empty region code comes back as none, so find and indexOf then give null and none.
    if (code.empty())
        return std::nullopt;
    return code;
}

CountryList CountryList::load()
{
    return CountryList(DBService().loadCountries());
}

CountryList::CountryList(std::map<std::string, Country> countries)
    : m_countries(std::move(countries))
{
    // The map yields its codes in byte order. The stable sort then orders them ignoring case and
    // diacritics, and codes that compare equal keep their byte order.
    for (const auto& [code, country] : m_countries)
        m_codes.push_back(code);
    constexpr auto options =
        ns::text::CompareOptions::CaseInsensitive | ns::text::CompareOptions::DiacriticInsensitive;
    std::stable_sort(m_codes.begin(), m_codes.end(),
                     [](const std::string& a, const std::string& b) {
                         return ns::text::compare(a, b, options, std::nullopt) < 0;
                     });
}

const Country* CountryList::find(const std::optional<std::string>& code) const
{
    if (!code)
        return nullptr;
    auto found = m_countries.find(*code);
    return found == m_countries.end() ? nullptr : &found->second;
}

std::optional<int> CountryList::indexOf(const std::optional<std::string>& code) const
{
    if (!code)
        return std::nullopt;
    auto found = std::find(m_codes.begin(), m_codes.end(), *code);
    if (found == m_codes.end())
        return std::nullopt;
    return static_cast<int>(found - m_codes.begin());
}

std::optional<std::string> CountryList::codeAt(int row) const
{
    // Negative or past-the-end rows give none, which find turns into null, so pickerTitle gives an
    // empty string for them.
    if (row < 0 || row >= static_cast<int>(m_codes.size()))
        return std::nullopt;
    return m_codes[static_cast<size_t>(row)];
}

std::string CountryList::pickerTitle(int row) const
{
    const Country* country = find(codeAt(row));
    if (!country)
        return {};
    return ns::format(kPickerFormat, country->country(), country->number());
}

std::string CountryList::areaRowText(const std::optional<std::string>& code) const
{
    const Country* country = find(code);
    if (!country)
        return kNoArea;
    return ns::format(zol::localize(kAreaFormat), country->country(), country->number());
}

} // namespace account
