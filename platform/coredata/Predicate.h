#pragma once

// cd::Predicate is a fetch's filter, made from a format text as the platform makes predicates:
// comparisons of an attribute with a value, joined by AND, such as
//
//     Predicate::predicateWithFormat("news_id<%d and tag contains %@", {ns::Value(40), "经期"})
//
// A comparison is `key operator value`: the operators are =, ==, !=, <>, <, <=, >, >= and
// CONTAINS (a case-sensitive substring test on texts); a value is an argument ("%@" takes any
// value, "%d", "%i", "%ld" and "%lld" an integer), a number, a quoted text, TRUE, FALSE, YES,
// NO, NIL or NULL. AND may also be written "&&"; keywords are read in any case. A comparison
// with NIL tests for a missing value. A text that does not read, or arguments that do not match
// the format, raise ns::Exception "NSInvalidArgumentException", as the platform does.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace cd {

class Predicate {
public:
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains };

    struct Comparison {
        std::string key;
        Operator op;
        ns::Value value;
    };

    static Predicate predicateWithFormat(std::string_view format,
                                         std::vector<ns::Value> arguments = {});

    /// The comparisons that must all hold, in the format's order.
    const std::vector<Comparison>& comparisons() const { return m_comparisons; }

private:
    std::vector<Comparison> m_comparisons;
};

} // namespace cd
