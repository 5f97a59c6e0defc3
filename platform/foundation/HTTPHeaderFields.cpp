/*
 * Stores header fields as an ordered vector of name and value pairs in which no two names are
 * equal ignoring ASCII case: every mutator first looks the name up through find, which compares
 * with namesEqual, and then updates that field in place, appends a new one or erases it. value
 * reads the match, set replaces or removes, and add joins values with ", ". parseHTTPDate,
 * separate from the container, splits a date into tokens at delimiter characters, fills time, day,
 * month and year from the first tokens that fit each, and turns the civil date into seconds since
 * 1970.
 */
#include "foundation/HTTPHeaderFields.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "foundation/Text.h"

namespace ns {

namespace {

char lower(char c)
{
    // Folds ASCII letters only; other bytes, non-ASCII ones included, must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Counts years from March so that February's leap day ends the year. Example 1970-01-01: year
    // becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080
    // − 719468 = 0.
    year -= month <= 2;
    // Floors the division for negative years, where C++ division would round toward zero.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto yearOfEra = static_cast<unsigned>(year - era * 400);
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool isCookieDateDelimiter(char c)
{
    // The time branch looks for ':' inside a token, so ':' must not be a delimiter; digits and
    // letters are not delimiters either.
    auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads 1 to `maxDigits` digits at the front, which must be followed by the end or a non-digit.
std::optional<int> leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits,
                                 size_t* length)
{
    size_t count = 0;
    // Counts every leading digit before checking the bounds, so "2015" fails a read of one or two
    // digits instead of yielding 20; a non-digit after the digits is allowed, as in "21st".
    while (count < token.size() && isDigit(token[count]))
        ++count;
    if (count < minDigits || count > maxDigits)
        return std::nullopt;
    int value = 0;
    // At most four digits are ever asked for, so the value fits in an int.
    std::from_chars(token.data(), token.data() + count, value);
    *length = count;
    return value;
}

} // namespace

std::optional<Date> parseHTTPDate(std::string_view text)
{
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    std::optional<int> hour, minute, second, day, month, year;
    size_t index = 0;
    // Each token fills at most one part, tried as time, day, month, year, and a part once set is
    // never overwritten. Example "Wed Oct 21 07:28:00 2015": "Wed" matches nothing, "Oct" gives
    // month 10, "21" the day, "07:28:00" the time, and "2015", too long for a day, the year.
    while (index < text.size()) {
        while (index < text.size() && isCookieDateDelimiter(text[index]))
            ++index;
        size_t start = index;
        while (index < text.size() && !isCookieDateDelimiter(text[index]))
            ++index;
        std::string_view token = text.substr(start, index - start);
        if (token.empty())
            continue;
        size_t length = 0;
        if (!hour) {
            // hh:mm:ss, each of one or two digits.
            std::string_view rest = token;
            size_t a = 0, b = 0, c = 0;
            auto h = leadingNumber(rest, 1, 2, &a);
            if (h && a < rest.size() && rest[a] == ':') {
                rest.remove_prefix(a + 1);
                auto m = leadingNumber(rest, 1, 2, &b);
                if (m && b < rest.size() && rest[b] == ':') {
                    rest.remove_prefix(b + 1);
                    auto s = leadingNumber(rest, 1, 2, &c);
                    if (s) {
                        hour = h;
                        minute = m;
                        second = s;
                        continue;
                    }
                }
            }
        }
        if (!day) {
            if (auto value = leadingNumber(token, 1, 2, &length)) {
                day = value;
                continue;
            }
        }
        // Only the first three letters are compared, so "October" and "oct" both give 10.
        if (!month && token.size() >= 3) {
            std::string prefix = text::asciiLowercase(token.substr(0, 3));
            auto found = std::find_if(std::begin(kMonths), std::end(kMonths),
                                      [&](const char* name) { return prefix == name; });
            if (found != std::end(kMonths)) {
                month = static_cast<int>(found - std::begin(kMonths)) + 1;
                continue;
            }
        }
        if (!year) {
            // A short number reaches this only once the day is set, so in "21-Oct-15" the "21" is
            // the day and the "15" the year.
            if (auto value = leadingNumber(token, 2, 4, &length)) {
                year = value;
                continue;
            }
        }
    }
    if (!hour || !day || !month || !year)
        return std::nullopt;
    int fullYear = *year;
    // Two-digit years map 70–99 to 1970–1999 and 0–69 to 2000–2069; "15" becomes 2015.
    if (fullYear >= 70 && fullYear <= 99)
        fullYear += 1900;
    else if (fullYear >= 0 && fullYear <= 69)
        fullYear += 2000;
    // Checked on the widened year, so any two-digit year passes the 1601 bound.
    if (*day < 1 || *day > 31 || fullYear < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    int64_t days =
        daysFromCivil(fullYear, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // Example: 2015-10-21 07:28:00 is day 16729, giving 16729 × 86400 + 26880 = 1445412480
    // seconds.
    double seconds =
        static_cast<double>(days) * 86400.0 + *hour * 3600.0 + *minute * 60.0 + *second;
    return Date::fromTimeIntervalSince1970(seconds);
}

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields)
{
    // Goes through set, so a later name equal ignoring case replaces the earlier value but keeps
    // the earlier spelling and place.
    for (const auto& [name, value] : fields)
        set(name, value);
}

HTTPHeaderFields HTTPHeaderFields::fromDictionary(const Dictionary& dictionary)
{
    HTTPHeaderFields fields;
    // Goes through set, so dictionary keys differing only in case collapse into one field.
    for (const auto& [name, value] : dictionary)
        fields.set(name, value.stringValue());
    return fields;
}

bool HTTPHeaderFields::namesEqual(std::string_view first, std::string_view second)
{
    // Lengths are compared first, since folding case never changes length.
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

std::vector<HTTPHeaderFields::Field>::iterator HTTPHeaderFields::find(std::string_view name)
{
    return std::find_if(m_fields.begin(), m_fields.end(),
                        [&](const Field& field) { return namesEqual(field.first, name); });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const
{
    for (const auto& field : m_fields) {
        if (namesEqual(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

void HTTPHeaderFields::set(std::string_view name, std::optional<std::string> value)
{
    // A replaced field keeps its original spelling and position; only the value changes.
    auto found = find(name);
    if (!value) {
        if (found != m_fields.end())
            m_fields.erase(found);
        return;
    }
    if (found != m_fields.end())
        found->second = std::move(*value);
    else
        m_fields.emplace_back(std::string(name), std::move(*value));
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value)
{
    auto found = find(name);
    if (found == m_fields.end()) {
        m_fields.emplace_back(std::string(name), std::string(value));
        return;
    }
    // Example: "Accept: a" followed by add("accept", "b") gives "Accept: a, b".
    found->second += ", ";
    found->second += value;
}

bool HTTPHeaderFields::remove(std::string_view name)
{
    auto found = find(name);
    if (found == m_fields.end())
        return false;
    m_fields.erase(found);
    return true;
}

Dictionary HTTPHeaderFields::toDictionary() const
{
    Dictionary dictionary;
    // One entry per field, as the vector never holds two names equal ignoring case.
    for (const auto& [name, value] : m_fields)
        dictionary.set(name, value);
    return dictionary;
}

bool HTTPHeaderFields::operator==(const HTTPHeaderFields& other) const
{
    // With equal sizes and names unique ignoring case, finding each of this side's fields in other
    // with the same value proves the two match, whatever their order.
    if (size() != other.size())
        return false;
    for (const auto& [name, value] : m_fields) {
        if (other.value(name) != value)
            return false;
    }
    return true;
}

} // namespace ns
