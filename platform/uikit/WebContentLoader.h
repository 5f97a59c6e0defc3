#pragma once

// How the web view fetches a page: a small interface over the platform's URL loading, so that
// tests can give a web view a loader of their own. The default loader reads "file:" URLs itself
// and loads every other URL through ns::URLConnection.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"

namespace ui {

/// What the web view asks to load: the platform's URL request as far as a page needs it.
struct WebRequest {
    explicit WebRequest(std::string url = std::string(), std::string method = "GET")
        : url(std::move(url)), method(std::move(method))
    {}

    std::string url;
    std::string method;
    std::map<std::string, std::string> headers;
    ns::Data body;
    double timeoutInterval = 60;

    bool operator==(const WebRequest&) const = default;
};

/// What came back.
struct WebResponse {
    std::string url;
    int statusCode = 200;
    std::string mimeType;
    std::string textEncodingName;
    ns::Data body;
};

class WebContentLoader {
public:
    /// Stops a load; its completion is then never called.
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual void cancel() = 0;
    };
    using Completion =
        std::function<void(std::optional<WebResponse> response, std::optional<ns::Error> error)>;

    virtual ~WebContentLoader() = default;
    /// Starts loading; `completion` runs once, on the main thread, later (never inside this
    /// call), with the response or the error.
    virtual std::shared_ptr<Handle> load(const WebRequest& request, Completion completion) = 0;

    /// The loader every web view uses unless given its own.
    static std::shared_ptr<WebContentLoader> defaultLoader();
    static void setDefault(std::shared_ptr<WebContentLoader> loader);
};

/// The URL loading errors the web view reports (the platform's domain and codes).
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
enum URLErrorCode : int64_t {
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorFileDoesNotExist = -1100,
};

} // namespace ui
