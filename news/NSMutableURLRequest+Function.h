#pragma once

// Two ways the news module makes its requests: a POST with a text body and a GET, each with a
// time-out and no header field of its own.

#include <optional>
#include <string_view>

#include "foundation/URL.h"
#include "foundation/URLRequest.h"

namespace function {

/// A POST of `httpBodyString` as UTF-8 bytes to `url`.
ns::MutableURLRequest initWithPostHttpMethodURL(const std::optional<ns::URL>& url,
                                                std::string_view httpBodyString,
                                                double timeoutInterval);
/// A GET of `url`.
ns::MutableURLRequest initWithGetHttpMethodURL(const std::optional<ns::URL>& url,
                                               double timeoutInterval);

} // namespace function
