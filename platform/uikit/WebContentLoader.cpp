/*
 * Supplies the process-wide default WebContentLoader and the loader behind it. A file: URL is read
 * whole from disk inside load, and its response or error is then posted to the main thread. Any
 * other URL is parsed and handed to a NetworkLoad, which gathers a URL connection's response and
 * data on the main run loop and calls the completion once, when the connection finishes or fails.
 * Both paths return a Handle: file and bad-URL loads share a Cancelled flag with their posted
 * block, while a network load is its own handle. The default sits in a mutex-guarded slot that
 * falls back to a new DefaultContentLoader when set to null.
 */
#include "uikit/WebContentLoader.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "foundation/NoDestructor.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLResponse.h"

namespace ui {

namespace {

// Shared between a CancelHandle and the block posted to the main thread. The block checks it just
// before calling the completion, so a cancel made between load and that pass suppresses the call.
struct Cancelled {
    bool value = false;
};

// Handle for loads whose result is already made and only waits to be delivered. Cancel just sets
// the flag; the posted block still runs but does nothing.
class CancelHandle : public WebContentLoader::Handle {
public:
    explicit CancelHandle(std::shared_ptr<Cancelled> flag) : m_flag(std::move(flag)) {}
    void cancel() override { m_flag->value = true; }

private:
    std::shared_ptr<Cancelled> m_flag;
};

// Picks a MIME type from the text after the path's last dot, compared lowercased: "Page.HTM" gives
// text/html and "photo.jpeg" gives image/jpeg. A path with no dot, or an unknown extension, gives
// application/octet-stream.
std::string mimeTypeFor(const std::string& path)
{
    auto dot = path.rfind('.');
    std::string extension =
        dot == std::string::npos ? "" : ns::text::lowercase(path.substr(dot + 1));
    if (extension == "html" || extension == "htm")
        return "text/html";
    if (extension == "txt")
        return "text/plain";
    if (extension == "png")
        return "image/png";
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

// One page load over the platform's URL connection; messages arrive on the main run loop.
class NetworkLoad : public ns::URLConnectionDelegate,
                    public WebContentLoader::Handle,
                    public std::enable_shared_from_this<NetworkLoad> {
public:
    NetworkLoad(std::string url, WebContentLoader::Completion completion)
        : m_url(std::move(url)), m_completion(std::move(completion))
    {}

    void start(const ns::URLRequest& request)
    {
        // The connection holds its delegate weakly; the load keeps itself until it ends or is
        // cancelled, so a caller that drops the handle still gets its completion.
        m_self = shared_from_this();
        // StartImmediately::No lets the connection be scheduled on the main run loop before it
        // starts, so every delegate message arrives there.
        m_connection = ns::URLConnection::make(request, weak_from_this(),
                                               ns::StartImmediately::No);
        m_connection->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
        m_connection->start();
    }

    // Cancels the connection and then ends the load, which drops the completion so it never runs.
    // It also releases the self-reference.
    void cancel() override
    {
        if (m_connection)
            m_connection->cancel();
        end();
    }

    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>&,
                                 const std::shared_ptr<const ns::URLResponse>& response) override
    {
        // Each response restarts the collected page: the body is cleared, so data received before
        // a later response is not kept.
        m_response.url = response->URL().absoluteString();
        m_response.mimeType = response->MIMEType().value_or("");
        m_response.textEncodingName = response->textEncodingName().value_or("");
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        // A response that is not an HTTP one is given status 200.
        m_response.statusCode = http ? http->statusCode() : 200;
        m_response.body = ns::Data();
    }
    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>&,
                                  const ns::Data& data) override
    {
        m_response.body.append(data);
    }
    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>&) override
    {
        // A load that finished without any response keeps the requested URL as its URL.
        if (m_response.url.empty())
            m_response.url = m_url;
        finish(std::move(m_response), std::nullopt);
    }
    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>&,
                                    const ns::Error& error) override
    {
        finish(std::nullopt, error);
    }

private:
    // The completion is moved into a local before end clears the members, so it still runs. A
    // second finish, or a later cancel, then finds nothing to call, which makes it run at most
    // once.
    void finish(std::optional<WebResponse> response, std::optional<ns::Error> error)
    {
        auto completion = std::move(m_completion);
        end();
        if (completion)
            completion(std::move(response), std::move(error));
    }
    void end()
    {
        m_completion = nullptr;
        m_connection.reset();
        m_self.reset();
    }

    std::string m_url;
    WebContentLoader::Completion m_completion;
    WebResponse m_response;
    std::shared_ptr<ns::URLConnection> m_connection;
    // Keeps the load alive while it runs; end resets it.
    std::shared_ptr<NetworkLoad> m_self;
};

// Reads "file:" URLs from the disk and loads every other URL through the URL connection layer.
class DefaultContentLoader : public WebContentLoader {
public:
    std::shared_ptr<Handle> load(const WebRequest& request, Completion completion) override
    {
        const std::string prefix = "file://";
        if (request.url.rfind(prefix, 0) != 0)
            return loadFromNetwork(request, std::move(completion));
        auto cancelled = std::make_shared<Cancelled>();
        std::optional<WebResponse> response;
        std::optional<ns::Error> error;
        std::string path = ns::text::removePercentEscapes(request.url.substr(prefix.size()))
                               .value_or(request.url.substr(prefix.size()));
        std::ifstream file(path, std::ios::binary);
        if (file) {
            // The whole file is read into memory inside this call; only delivery is deferred. The
            // encoding name is given as utf-8 whatever the file holds.
            std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                       std::istreambuf_iterator<char>()};
            response = WebResponse{request.url, 200, mimeTypeFor(path), "utf-8",
                                   ns::Data(std::move(bytes))};
        } else {
            // Any file that cannot be opened, for whatever reason, is reported as
            // kURLErrorFileDoesNotExist.
            error = ns::Error::withDescription(kURLErrorDomain, kURLErrorFileDoesNotExist,
                                               "The requested URL was not found on this "
                                               "server: " +
                                                   request.url);
        }
        // Completions always come later, on the main thread, as a network load's would.
        ns::performOnMainThread(
            [cancelled, completion = std::move(completion), response = std::move(response),
             error = std::move(error)] {
                if (!cancelled->value)
                    completion(response, error);
            },
            ns::WaitUntilDone::No);
        return std::make_shared<CancelHandle>(cancelled);
    }

private:
    // A URL the platform cannot parse fails with kURLErrorBadURL. That failure is delivered like a
    // file result, on a later main-thread pass, so the completion never runs inside load.
    static std::shared_ptr<Handle> loadFromNetwork(const WebRequest& request, Completion completion)
    {
        auto url = ns::URL::URLWithString(request.url);
        if (!url) {
            auto cancelled = std::make_shared<Cancelled>();
            ns::Error error = ns::Error::withDescription(kURLErrorDomain, kURLErrorBadURL,
                                                         "bad URL: " + request.url);
            ns::performOnMainThread(
                [cancelled, completion = std::move(completion), error] {
                    if (!cancelled->value)
                        completion(std::nullopt, error);
                },
                ns::WaitUntilDone::No);
            return std::make_shared<CancelHandle>(cancelled);
        }
        // Copies the method, every header, a non-empty body and the timeout onto the platform
        // request.
        ns::MutableURLRequest urlRequest(*url);
        urlRequest.setHTTPMethod(request.method);
        for (const auto& [field, value] : request.headers)
            urlRequest.setValue(value, field);
        if (!request.body.empty())
            urlRequest.setHTTPBody(request.body);
        urlRequest.setTimeoutInterval(request.timeoutInterval);
        // The load itself is returned as the handle. The caller may drop it, since start makes the
        // load hold itself.
        auto load = std::make_shared<NetworkLoad>(request.url, std::move(completion));
        load->start(urlRequest);
        return load;
    }
};

// The lock covers only reading or replacing the pointer. A loader already returned by
// defaultLoader stays usable after a later setDefault, because the caller holds its own shared
// pointer.
struct LoaderSlot {
    std::mutex mutex;
    std::shared_ptr<WebContentLoader> loader = std::make_shared<DefaultContentLoader>();
};

LoaderSlot& slot()
{
    static ns::NoDestructor<LoaderSlot> loader;
    return *loader;
}

} // namespace

std::shared_ptr<WebContentLoader> WebContentLoader::defaultLoader()
{
    std::lock_guard lock(slot().mutex);
    return slot().loader;
}

void WebContentLoader::setDefault(std::shared_ptr<WebContentLoader> loader)
{
    std::lock_guard lock(slot().mutex);
    // Passing null installs a fresh default loader instead of leaving the slot empty, so
    // defaultLoader never returns null.
    slot().loader = loader ? std::move(loader) : std::make_shared<DefaultContentLoader>();
}

} // namespace ui
