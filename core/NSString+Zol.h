#pragma once

// Text operations used everywhere: translation of user-visible texts (the Chinese text is the
// key), MD5, version comparison, the e-mail test, blank tests, trimming and date parsing.
//
// Translation follows the app's current language, which the application delegate provides at
// launch through setCurrentLanguageProvider(); until then it is the language of the main bundle
// that best matches the user's preferred languages. Test programs keep a log of the texts that
// the table in force lacked (zol::testing below), so screen tests can assert that none was.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"

namespace zol {

/// Answers the app's current language code ("en", "zh-Hans", "zh-Hant").
using LanguageProvider = std::function<std::string()>;
/// Installs the provider (an empty function goes back to the preferred language) and returns the
/// one before.
LanguageProvider setCurrentLanguageProvider(LanguageProvider provider);
/// The language localize() looks up.
std::string currentLanguage();

/// The text in the current language: the entry of that language's string table, the text itself
/// when the table has none; a language without a table falls back to English. The empty text
/// stays empty.
std::string localize(std::string_view text);
/// The MD5 of the text's UTF-8 bytes (up to a first zero byte) as 32 lower-case hex digits.
std::string toMD5(std::string_view text);
/// Numeric comparison: digit runs compare by value, so "2.9" is older than "2.10".
bool isOlderVersionThan(std::string_view text, std::string_view other);
bool isNewerVersionThan(std::string_view text, std::string_view other);
/// A text that is not empty and not only blanks and tabs; false for no text.
bool present(std::optional<std::string_view> text);
/// An empty text, or one of blanks and tabs only (line breaks count as content); false for no
/// text, which is neither present nor empty.
bool emptyOrWhitespace(std::optional<std::string_view> text);
/// The date the text names in the format, read in the local time zone; none when it does not
/// match.
std::optional<ns::Date> toDateWithFormat(std::string_view text, std::string_view format);
/// The text without leading and trailing blanks, tabs and line breaks.
std::string trim(std::string_view text);
/// Whether the whole text is an e-mail address (a top-level domain of two to four letters).
bool validateEmail(std::string_view text);

} // namespace zol

namespace zol::testing {

/// The texts localize() found no entry for since the last reset, each once, in the order of
/// their first miss. Only test programs record them: the per-test reset that empties the log
/// also switches it on, so the app itself keeps none.
std::vector<std::string> localizeMisses();
/// Empties the log (the test main does it before and after every test).
void resetLocalizeMisses();

} // namespace zol::testing
