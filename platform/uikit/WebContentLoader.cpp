#include "uikit/WebContentLoader.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "foundation/NoDestructor.h"
#include "foundation/Perform.h"
#include "foundation/Text.h"

namespace ui {

namespace {

struct Cancelled {
    bool value = false;
};

class CancelHandle : public WebContentLoader::Handle {
public:
    explicit CancelHandle(std::shared_ptr<Cancelled> flag) : m_flag(std::move(flag)) {}
    void cancel() override { m_flag->value = true; }

private:
    std::shared_ptr<Cancelled> m_flag;
};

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

// Reads "file:" URLs from the disk; other schemes need the program's loader.
class FileContentLoader : public WebContentLoader {
public:
    std::shared_ptr<Handle> load(const WebRequest& request, Completion completion) override
    {
        auto cancelled = std::make_shared<Cancelled>();
        std::optional<WebResponse> response;
        std::optional<ns::Error> error;
        const std::string prefix = "file://";
        if (request.url.rfind(prefix, 0) == 0) {
            std::string path = ns::text::removePercentEscapes(request.url.substr(prefix.size()))
                                   .value_or(request.url.substr(prefix.size()));
            std::ifstream file(path, std::ios::binary);
            if (file) {
                std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
                response = WebResponse{request.url, 200, mimeTypeFor(path), "utf-8",
                                       ns::Data(std::move(bytes))};
            } else {
                error = ns::Error::withDescription(kURLErrorDomain, kURLErrorFileDoesNotExist,
                                                   "The requested URL was not found on this "
                                                   "server: " +
                                                       request.url);
            }
        } else {
            error = ns::Error::withDescription(kURLErrorDomain, kURLErrorUnsupportedURL,
                                               "unsupported URL (no URL loader is installed): " +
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
};

struct LoaderSlot {
    std::mutex mutex;
    std::shared_ptr<WebContentLoader> loader = std::make_shared<FileContentLoader>();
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
    slot().loader = loader ? std::move(loader) : std::make_shared<FileContentLoader>();
}

} // namespace ui
