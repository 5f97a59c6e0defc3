#pragma once

// How the library's archives hold the platform's URL values, which the keyed archiver cannot
// write as objects: requests, responses, errors (with URLs, requests, responses and errors in
// their user info) and URLs become plain dictionaries tagged with their class name, and come back
// from them. A request's body stream is not kept: a stream cannot be stored.

#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "foundation/URLRequest.h"
#include "foundation/Value.h"

namespace ns {
class URLResponse;
}

namespace nk::archive {

ns::Value fromRequest(const ns::URLRequest& request);
/// The request a value from fromRequest() describes; an empty request for anything else.
ns::URLRequest toRequest(const ns::Value& value);

/// An absent value for no response.
ns::Value fromResponse(const std::shared_ptr<const ns::URLResponse>& response);
std::shared_ptr<const ns::URLResponse> toResponse(const ns::Value& value);

/// An absent value for no error.
ns::Value fromError(const std::optional<ns::Error>& error);
std::optional<ns::Error> toError(const ns::Value& value);

} // namespace nk::archive
