// Writes the rows of the app bundle's country database for one language as SQL: every region
// that the phone-number library has metadata for, with its name in that language (from ICU's
// locale data), its telephone area code (the country calling code of the library's metadata)
// and its two-letter region code. The build runs it once a language and feeds the output to
// the sqlite3 tool after resources/db/country.sql.
//
//     country_table <language: en | zh-Hans | zh-Hant> <output.sql>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <phonenumbers/phonenumberutil.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace {

struct Language {
    std::string_view name; // the bundle's language folder
    const char* icuLocale;
};

constexpr Language kLanguages[] = {
    {"en", "en"},
    {"zh-Hans", "zh_Hans"},
    {"zh-Hant", "zh_Hant"},
};

// The region's name in the display locale; empty when ICU knows no name for it (it then
// answers the code itself).
std::string displayName(const std::string& region, const char* displayLocale)
{
    const std::string locale = "und_" + region;
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.c_str(), displayLocale, name,
                                                  static_cast<int32_t>(std::size(name)), &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0)
        return {};
    char utf8[1024];
    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8, static_cast<int32_t>(sizeof utf8), &utf8Length, name, length, &status);
    if (U_FAILURE(status))
        return {};
    std::string text(utf8, static_cast<size_t>(utf8Length));
    return text == region ? std::string() : text;
}

// A text as an SQL literal: quotes doubled.
std::string literal(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: country_table <en|zh-Hans|zh-Hant> <output.sql>\n";
        return 2;
    }
    const std::string_view wanted = argv[1];
    const Language* language = nullptr;
    for (const Language& candidate : kLanguages) {
        if (candidate.name == wanted)
            language = &candidate;
    }
    if (!language) {
        std::cerr << "country_table: unknown language " << wanted << "\n";
        return 2;
    }

    const i18n::phonenumbers::PhoneNumberUtil& numbers =
        *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
    std::set<std::string> regions;
    numbers.GetSupportedRegions(&regions);

    std::map<std::string, std::pair<std::string, int>> rows; // region → (name, calling code)
    for (const std::string& region : regions) {
        const int callingCode = numbers.GetCountryCodeForRegion(region);
        const std::string name = displayName(region, language->icuLocale);
        if (callingCode <= 0 || name.empty()) {
            std::cerr << "country_table: skipping " << region << " (no name or calling code)\n";
            continue;
        }
        rows[region] = {name, callingCode};
    }
    if (rows.size() < 200) {
        std::cerr << "country_table: only " << rows.size() << " regions; the metadata is missing\n";
        return 1;
    }

    // Written beside the output and renamed, so an interrupted run leaves no half file.
    const std::filesystem::path output = argv[2];
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream sql(partial, std::ios::binary | std::ios::trunc);
        sql << "BEGIN;\n";
        for (const auto& [region, row] : rows) {
            sql << "INSERT INTO country VALUES (" << literal(row.first) << ", "
                << literal(std::to_string(row.second)) << ", " << literal(region) << ");\n";
        }
        sql << "COMMIT;\n";
        if (!sql.flush()) {
            std::cerr << "country_table: cannot write " << partial << "\n";
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::cerr << "country_table: cannot rename " << partial << " to " << output << ": "
                  << error.message() << "\n";
        return 1;
    }
    return 0;
}
