#pragma once

// A range as an object, so that it can stand in a user info (the platform's range value): the
// library's errors carry the subject range under "RGXICURegexSubjectRange".

#include <string>

#include "foundation/Object.h"
#include "foundation/Text.h"

class RGXRangeValue : public ns::Object {
public:
    explicit RGXRangeValue(ns::Range range) : m_range(range) {}

    ns::Range range() const { return m_range; }

    std::string className() const override { return "NSValue"; }
    /// "NSRange: {location, length}", as the platform describes a range value.
    std::string description() const override;
    bool isEqual(const ns::Object& other) const override;
    size_t hash() const override;

private:
    ns::Range m_range;
};
