#pragma once

// The two lists the registration forms and the bind-account wizard pick from: the memory hints
// offered for an e-mail address or a password, and the telephone countries of the legacy
// store's country list (DBService), with the codes in the order the pickers show them. Main
// thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Country.h"

namespace account {

/// The hint "无" (none): picking it keeps the hint picked before.
inline constexpr const char* kNoTip = "无";
/// The row of the hint list a sheet opens on.
inline constexpr int kNoTipRow = 1;

/// The memory hints, localized, in the order the pickers list them.
std::vector<std::string> memoryTips();

/// The current locale's region code; none when the locale names no region.
std::optional<std::string> localeCountryCode();

class CountryList {
public:
    /// The country list of the legacy store's connection (empty when it is not open), with its
    /// codes sorted ascending, ignoring case and diacritics.
    static CountryList load();
    CountryList() = default;
    explicit CountryList(std::map<std::string, Country> countries);

    const std::map<std::string, Country>& countries() const { return m_countries; }
    /// The codes in picker order.
    const std::vector<std::string>& codes() const { return m_codes; }
    bool empty() const { return m_codes.empty(); }

    /// The country of the code; null for none or an unknown code.
    const Country* find(const std::optional<std::string>& code) const;
    /// The code's row in picker order.
    std::optional<int> indexOf(const std::optional<std::string>& code) const;
    /// The code of a picker row; none outside the list.
    std::optional<std::string> codeAt(int row) const;
    /// The picker row's title: "%@     +%@" with the name and the telephone code.
    std::string pickerTitle(int row) const;
    /// The area-code row: localize("区号   %@     +%@") with the name and the telephone code,
    /// or "---" when the code has no country.
    std::string areaRowText(const std::optional<std::string>& code) const;

private:
    std::map<std::string, Country> m_countries;
    std::vector<std::string> m_codes;
};

} // namespace account
