/*
 * Picks the reader by scheme: "file" URLs are read through FileManager, "http" and "https" through
 * a blocking URLConnection request that asks for no response object, and any other scheme fails
 * with an unsupported-URL error.
 */
#include "foundation/DataFromURL.h"

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLError.h"
#include "foundation/URLRequest.h"

namespace ns {

std::optional<Data> dataWithContentsOfURL(const URL& url, std::optional<Error>* error)
{
    if (url.isFileURL())
        return FileManager::defaultManager().contentsAtPath(url.path(), error);
    // The scheme is lowercased first, so "HTTP" and "Https" both pass.
    std::string scheme = text::asciiLowercase(url.scheme());
    if (scheme != "http" && scheme != "https") {
        // The caller may pass no error slot and still get nullopt.
        if (error)
            *error = makeURLError(URLErrorCode::kUnsupportedURL, url,
                                  "Only file, http and https URLs can be read");
        return std::nullopt;
    }
    return URLConnection::sendSynchronousRequest(URLRequest(url), nullptr, error);
}

} // namespace ns
