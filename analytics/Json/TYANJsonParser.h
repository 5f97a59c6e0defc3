#pragma once

// The analytics client's JSON reader: a recursive-descent scanner over the UTF-8 bytes of a text
// (which end at the first zero byte). Objects become dictionaries, arrays arrays, strings texts,
// numbers exact decimals (ns::Decimal, so 0.1 stays one tenth), true and false Booleans, null the
// null object. Failures answer an absent value and leave the error chain in the trace
// (TYANJsonBase). The client reaches it through TYANUtils::JSONValue; it conforms to the runtime
// protocol "TYANJsonParser" (objectWithString:).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/Json/TYANJsonBase.h"

class TYANJsonParser : public TYANJsonBase {
public:
    TYANJsonParser();

    /// Reads a text whose top-level value is an object or an array; none (absent) is "Input was
    /// 'nil'".
    ns::Value objectWithString(std::optional<std::string_view> text);
    /// Reads any single JSON value.
    ns::Value fragmentWithString(std::optional<std::string_view> text);

    std::string className() const override { return "TYANJsonParser"; }

private:
    // The scanning steps: each answers whether it succeeded and stores what it read in `o`.
    bool scanValue(ns::Value& o);
    bool scanRestOfTrue(ns::Value& o);
    bool scanRestOfFalse(ns::Value& o);
    bool scanRestOfNull(ns::Value& o);
    bool scanRestOfArray(ns::Value& o);
    bool scanRestOfDictionary(ns::Value& o);
    bool scanRestOfString(ns::Value& o);
    bool scanRestOfString(std::string& o);
    /// One character of a "\u" escape (two escapes for a surrogate pair), as UTF-8 into `o`.
    bool scanUnicodeChar(std::string& o);
    bool scanHexQuad(uint16_t& o);
    bool scanNumber(ns::Value& o);
    /// Skips white space; whether the input ends there.
    bool scanIsAtEnd();
    void skipWhitespace();

    // The text being read, kept so that it ends with a zero byte, and the read position in it.
    std::string m_text;
    const char* m_c = nullptr;
};
