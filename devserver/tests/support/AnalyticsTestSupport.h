#pragma once

// What the analytics stand-in's tests share: a zlib stream as the client's compression makes
// one (compress2 at the default level).

#include <string>
#include <string_view>

namespace devserver::testing {

std::string zlibDeflate(std::string_view bytes);

} // namespace devserver::testing
