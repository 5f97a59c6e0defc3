#pragma once

// Reading the whole content of a URL in one call (the platform's data-with-contents-of-URL):
// a local file's bytes, or the body of an HTTP or HTTPS GET loaded synchronously through
// URLConnection::sendSynchronousRequest, so it may be called on any thread, the main one
// included (nothing else on the caller's run loop runs meanwhile).

#include <optional>

namespace ns {

class Data;
class Error;
class URL;

/// The bytes at `url`: a "file" URL's file, or an HTTP(S) reply body whatever its status;
/// none, with the error, when the file cannot be read, the load fails or the scheme is neither.
std::optional<Data> dataWithContentsOfURL(const URL& url, std::optional<Error>* error = nullptr);

} // namespace ns
