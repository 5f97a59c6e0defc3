#pragma once

// The kinds of block that the collection operations of the block utilities take for members of
// arrays, sets and ordered sets. An empty function is a nil block: every operation that takes
// one reports it to the assertion handler before it looks at its receiver. A transform answers
// an absent value for nil; the map operations store the null object in its place.

#include <cstdint>
#include <functional>

#include "foundation/Value.h"

namespace blockutils {

/// Called with each member.
using Visitor = std::function<void(const ns::Value& object)>;
/// Answers true to accept the member.
using Test = std::function<bool(const ns::Value& object)>;
/// Answers the member's mapped value, or an absent value for nil.
using Transform = std::function<ns::Value(const ns::Value& object)>;
/// Answers the new running value from the running value (absent for nil) and the member.
using Reducer = std::function<ns::Value(const ns::Value& sum, const ns::Value& object)>;
using IntegerReducer = std::function<int64_t(int64_t sum, const ns::Value& object)>;
using FloatReducer = std::function<double(double sum, const ns::Value& object)>;
/// Called with the receiver's member and the member at the same index of the other collection.
using PairTest = std::function<bool(const ns::Value& object, const ns::Value& other)>;

} // namespace blockutils
