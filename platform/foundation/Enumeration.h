#pragma once

// Options of the collections' block enumeration, and the walk they share. A walk calls its block
// for each position in order, in reverse order, or concurrently on the worker pool; the block
// may set its stop flag to end the walk early (a concurrent walk then starts no further calls).
// Changing a collection from inside its own walk raises NSGenericException.

#include <cstddef>

#include "foundation/FunctionRef.h"

namespace ns {

enum class EnumerationOptions : unsigned {
    None = 0,
    /// The block runs on several threads at once; the walk returns after every call ended.
    Concurrent = 1u << 0,
    /// Positions from the last to the first (ignored by a concurrent walk, which has no order).
    Reverse = 1u << 1,
};

constexpr EnumerationOptions operator|(EnumerationOptions a, EnumerationOptions b)
{
    return static_cast<EnumerationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(EnumerationOptions options, EnumerationOptions option)
{
    return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

namespace detail {

/// Calls `visit(position, stop)` for the positions 0 ..< count as `options` ask. A concurrent
/// walk runs over the worker pool with the calling thread taking part; an exception raised by
/// one call ends the walk and is raised again on the calling thread once every call ended.
void walk(size_t count, EnumerationOptions options, FunctionRef<void(size_t, bool&)> visit);

/// Raises NSGenericException "*** Collection <`className`: `address`> was mutated while being
/// enumerated."
[[noreturn]] void raiseMutatedWhileEnumerated(const char* className, const void* address);

} // namespace detail

} // namespace ns
