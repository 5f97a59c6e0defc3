#pragma once

// One row of the bundle's country list (the legacy store's "country.db"): a country's display
// name, its telephone area code and its country code. The account screens list them, send the
// chosen area code as "area_code" and the chosen code as "user_local".

#include <string>

class Country {
public:
    /// The display name (the row's first column).
    const std::string& country() const { return m_country; }
    void setCountry(std::string country) { m_country = std::move(country); }
    /// The telephone area code, digits only (second column).
    const std::string& number() const { return m_number; }
    void setNumber(std::string number) { m_number = std::move(number); }
    /// The country code (third column); the key of the country list.
    const std::string& code() const { return m_code; }
    void setCode(std::string code) { m_code = std::move(code); }

private:
    std::string m_country;
    std::string m_number;
    std::string m_code;
};
