#pragma once

// String tables: the platform's ".strings" text format that bundles keep their translations in,
// written by hand as lines of
//
//     /* A comment */
//     "key" = "value";
//     // Another comment
//     "只有键";                    (a key alone stands for itself)
//
// Texts are double-quoted with the escapes \" \\ \n \t \r and \UXXXX (a UTF-16 unit; a pair of
// them makes a character beyond the Basic Multilingual Plane); letters, digits and _.$:/- may
// also stand unquoted. The file is UTF-8 (a byte-order mark is allowed) or UTF-16 with a
// byte-order mark. A later entry for a key replaces an earlier one.

#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Dictionary;
class Error;

class StringsFile {
public:
    /// The table the text holds; none, with an error naming the line, when it is malformed.
    static std::optional<Dictionary> parse(std::string_view text,
                                           std::optional<Error>* error = nullptr);
    /// The table in the file at `path`; errors name the path and the line.
    static std::optional<Dictionary> contentsOfFile(const std::string& path,
                                                    std::optional<Error>* error = nullptr);
};

} // namespace ns
