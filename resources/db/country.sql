-- The table of the bundle's country database "country.db", one a language; its rows come
-- from core/tools/CountryTable.cpp. Columns by position: the country's display name, its
-- telephone area code, its two-letter country code.

CREATE TABLE country (country text, number text, code text);
