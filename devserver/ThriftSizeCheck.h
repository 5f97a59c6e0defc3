#pragma once

// A walk over a bare struct in Thrift's binary protocol that looks only at the sizes it claims,
// so that the stand-in can refuse a message before a generated reader allocates for it: a
// string or binary field that claims more bytes, or a list, set or map that claims more
// elements, than the input has bytes left, or values nested (structs and containers alike) more
// than 64 levels deep. It needs nothing but the bytes, so a fuzz target can call it directly.

#include <optional>
#include <string>
#include <string_view>

namespace devserver {

/// Why `bytes` cannot hold the struct they start with ("string claims 268435456 bytes, 3
/// left", "map claims 268435456 elements, 4 left", "values nested deeper than 64", ...), or none
/// when every size fits. Bytes left over after the struct are not this walk's concern.
std::optional<std::string> thriftSizeFault(std::string_view bytes);

} // namespace devserver
