#pragma once

// The HTTP client's query-string rules: a parameter dictionary is flattened into field/value
// pairs (nested dictionaries as "a[b]", arrays as "c[]", in the dictionaries' own order), each
// pair is written "field=value" with both sides percent-escaped, and the pairs are joined by
// "&". The same text is a GET query or a form body.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Libs/NetKit/NKStringEncoding.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class NKQueryStringPair : public ns::Object {
public:
    /// A pair of a field (normally text) and a value (absent for none).
    NKQueryStringPair(ns::Value field, ns::Value value);

    const ns::Value& field() const { return m_field; }
    const ns::Value& value() const { return m_value; }

    /// "field=value" escaped in `encoding`; the field alone when the value is none or null.
    std::string URLEncodedStringValueWithEncoding(NKStringEncoding encoding) const;

    std::string className() const override { return "NKQueryStringPair"; }

private:
    ns::Value m_field;
    ns::Value m_value;
};

/// The text with every character escaped but the ASCII letters and digits and "-_*',[]": each
/// byte of such a character in `encoding` becomes "%" and two upper-case hexadecimal digits.
std::string PercentEscapeQueryComponent(std::string_view text, NKStringEncoding encoding);

/// The pairs of a value under a key (none at the top): a dictionary gives the pairs of each
/// entry under "key[entry]" (or "entry" without a key), an array those of each element under
/// "key[]", anything else one pair.
std::vector<NKQueryStringPair> QueryPairsFromKeyAndValue(const std::optional<std::string>& key,
                                                         const ns::Value& value);

/// The pairs of the parameters written out and joined by "&"; "" for no parameters.
std::string QueryStringFromParameters(const ns::Dictionary& parameters, NKStringEncoding encoding);
