/*
 * Runs photo downloads for chat messages through a registry keyed by message address in the shared
 * State. fetch creates a Download, which gathers the reply and reports progress to weakly held
 * listeners. When it ends, it writes the photo and thumbnail and leaves the registry through
 * finish. Downloads hold State weakly, so one ending after the registry is gone still tells its
 * listeners. askedAgain and reached carry a failed message's permission to retry and its last bar
 * position across reloads.
 */
#include "chat/DialogPhotoDownloads.h"

#include <algorithm>
#include <map>
#include <vector>

#include "chat/DialogFileNames.h"
#include "chat/MyDialogObj.h"
#include "chat/ToolControl.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/URL.h"
#include "foundation/URLCache.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Image.h"

// Keys are raw addresses, and a later message can reuse an address, so each lookup also compares
// the held message and an old entry never answers for a new one.
struct DialogPhotoDownloads::State {
    std::map<const MyDialogObj*, std::shared_ptr<Download>> downloads;
    // Failed messages the user asked for again, until their next fetch.
    std::vector<std::weak_ptr<MyDialogObj>> askedAgain;
    // How far the last download of a failed message came: its bar stays there.
    std::map<const MyDialogObj*, std::pair<std::weak_ptr<MyDialogObj>, float>> reached;
};

class DialogPhotoDownloads::Download : public ns::URLConnectionDelegate,
                                       public std::enable_shared_from_this<Download> {
public:
    // m_key keeps the address the registry uses, so finish can still find its entry after the
    // message itself is gone.
    Download(const std::shared_ptr<MyDialogObj>& message, std::weak_ptr<State> state)
        : m_message(message), m_key(message.get()), m_state(std::move(state))
    {}

    void start(const ns::URL& url)
    {
        // The picture is answered from the cache when the cache holds it.
        ns::URLRequest request(url, ns::URLRequestCachePolicy::ReturnCacheDataElseLoad,
                               kTimeoutSeconds);
        // The connection is handed the download as a weak pointer; the registry's shared pointer
        // is what keeps it alive while it runs.
        m_connection = ns::URLConnection::make(request, weak_from_this());
    }

    void cancel()
    {
        if (m_connection)
            m_connection->cancel();
    }

    void addListener(std::weak_ptr<Listener> listener)
    {
        // Expired listeners, such as cells that are gone, are dropped on each add, so the list
        // does not grow with every reload.
        std::erase_if(m_listeners, [](const auto& kept) { return kept.expired(); });
        m_listeners.push_back(std::move(listener));
    }

    std::shared_ptr<MyDialogObj> message() const { return m_message.lock(); }

    // Example: 30000 of an announced 60000 bytes gives 0.5. With no or a zero Content-Length, any
    // data gives 1, and more data than announced stays at 1.
    float fraction() const
    {
        if (m_data.length() == 0)
            return 0;
        if (m_expectedLength <= 0)
            return 1;
        return std::min(1.0f, float(m_data.length()) / float(m_expectedLength));
    }

    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>&,
                                 const std::shared_ptr<const ns::URLResponse>& response) override
    {
        // Each response starts over, dropping the data, the length and the decoded picture of any
        // earlier one.
        m_data = ns::Data();
        m_expectedLength = 0;
        m_decoded = false;
        m_picture = nullptr;
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        m_statusCode = http ? http->statusCode() : 0;
        if (http) {
            // A missing Content-Length leaves the length at 0, which fraction reads as unknown.
            if (auto length = http->allHeaderFields().value("Content-Length"))
                m_expectedLength = ns::Value(*length).longLongValue();
        }
    }

    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>&,
                                  const ns::Data& data) override
    {
        auto message = m_message.lock();
        if (!message) {
            // Nobody holds the message any more: nothing is left to show the photo.
            cancel();
            finish(Outcome::Failed);
            return;
        }
        m_data.append(data);
        const float progress = fraction();
        // The listeners are walked over a copy, so a listener that adds itself again through fetch
        // during the call cannot break the loop.
        for (const auto& weak : std::vector<std::weak_ptr<Listener>>(m_listeners)) {
            if (auto listener = weak.lock())
                listener->photoDownloadProgressed(*message, progress);
        }
    }

    // Only a picture is kept for later: an error page kept in the cache would answer every
    // later try in place of the server.
    std::shared_ptr<const ns::CachedURLResponse>
    connectionWillCacheResponse(const std::shared_ptr<ns::URLConnection>&,
                                const std::shared_ptr<const ns::CachedURLResponse>& cached) override
    {
        return picture() ? cached : nullptr;
    }

    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>&,
                                    const ns::Error& error) override
    {
        ns::log("error");
        ns::log("photo download failed: %@", error.localizedDescription());
        // Marking the message failed keeps fetch from starting it again until askAgain.
        if (auto message = m_message.lock())
            message->setIsSendDidSuccess(false);
        finish(Outcome::Failed);
    }

    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>&) override
    {
        Outcome outcome = Outcome::Stored;
        // A message gone by now is not written to disk, yet the outcome counts as stored, so no
        // bar position is kept for it.
        if (auto message = m_message.lock()) {
            if (!store(*message)) {
                message->setIsSendDidSuccess(false);
                outcome = Outcome::Failed;
            }
        }
        finish(outcome);
    }

private:
    // Writes the photo and its thumbnail and points the message at them; false when the reply
    // is no picture or has no name to be kept under.
    bool store(MyDialogObj& message)
    {
        // The message's own name comes first; only an empty or refused one falls back to the
        // address, where ".../get?name=p.png" gives "p.png".
        auto name = dialogfiles::safeFileName(message.myImageName());
        if (!name)
            name = dialogfiles::photoNameInAddress(message.myImageUrl());
        ui::ImageRef photo = picture();
        if (!name || !photo)
            return false;
        const std::string documents = ToolControl::getDocumentPath();
        const std::string photoPath = ns::path::appendingPathComponent(documents, *name);
        const std::string thumbnailPath =
            ns::path::appendingPathComponent(documents, kThumbnailPrefix + *name);
        // The thumbnail is the picture scaled to the size ToolControl picks. The photo is written
        // as the bytes received and the thumbnail as PNG, both atomically, and the message's paths
        // change only after both writes succeed.
        ui::ImageRef thumbnail =
            zol::imageByScalingToSize(*photo, ToolControl::adjustSizeWithThisImage(*photo));
        if (!thumbnail || !ns::writeDataToFile(m_data, photoPath, ns::DataWritingOptions::Atomic) ||
            !ns::writeDataToFile(cg::pngRepresentation(thumbnail), thumbnailPath,
                                 ns::DataWritingOptions::Atomic))
            return false;
        message.setMyImagePath(photoPath);
        message.setMySmallImagePath(thumbnailPath);
        message.setIsSendDidSuccess(true);
        message.setIsSourceFromServer(false);
        return true;
    }

    // The reply decoded, once: a 2xx answer that is a picture with pixels, or none.
    ui::ImageRef picture()
    {
        // Decoded at most once per response, because connectionWillCacheResponse and store both
        // ask for it.
        if (!m_decoded) {
            m_decoded = true;
            if (m_statusCode >= 200 && m_statusCode <= 299)
                m_picture = ui::Image::withData(m_data);
            if (m_picture && (m_picture->size().width <= 0 || m_picture->size().height <= 0))
                m_picture = nullptr;
        }
        return m_picture;
    }

    enum class Outcome { Stored, Failed };

    // Leaves the registry (a failure leaves how far it came), then tells the listeners.
    void finish(Outcome outcome)
    {
        // keep holds the download alive while it erases its own registry entry, which may be the
        // last shared pointer to it.
        auto keep = shared_from_this();
        if (auto state = m_state.lock()) {
            auto found = state->downloads.find(m_key);
            // Only an entry that is still this download is removed; a newer download at the same
            // address may have taken its place.
            if (found != state->downloads.end() && found->second.get() == this) {
                state->downloads.erase(found);
                // Example: a failure after 0.4 of the bytes leaves 0.4 in reached, which
                // progressShown returns until a new download of the message starts.
                if (outcome == Outcome::Failed)
                    state->reached[m_key] = {m_message, fraction()};
            }
        }
        auto message = m_message.lock();
        if (!message)
            return;
        for (const auto& weak : std::vector<std::weak_ptr<Listener>>(m_listeners)) {
            if (auto listener = weak.lock())
                listener->photoDownloadEnded(*message);
        }
    }

    std::weak_ptr<MyDialogObj> m_message;
    const MyDialogObj* m_key;
    std::weak_ptr<State> m_state;
    std::shared_ptr<ns::URLConnection> m_connection;
    std::vector<std::weak_ptr<Listener>> m_listeners;
    ns::Data m_data;
    int64_t m_expectedLength = 0;
    int m_statusCode = 0;
    bool m_decoded = false;
    ui::ImageRef m_picture;
};

DialogPhotoDownloads::DialogPhotoDownloads() : m_state(std::make_shared<State>()) {}

DialogPhotoDownloads::~DialogPhotoDownloads() = default;

DialogPhotoDownloads& DialogPhotoDownloads::shared()
{
    static ns::NoDestructor<DialogPhotoDownloads> downloads;
    return *downloads;
}

void DialogPhotoDownloads::fetch(const std::shared_ptr<MyDialogObj>& message,
                                 std::weak_ptr<Listener> listener)
{
    if (!message)
        return;
    auto found = m_state->downloads.find(message.get());
    if (found != m_state->downloads.end()) {
        // The same message already downloading only gains another listener.
        if (found->second->message() == message) {
            found->second->addListener(std::move(listener));
            return;
        }
        // A download for a message that is gone, whose address a new one took.
        found->second->cancel();
        m_state->downloads.erase(found);
    }
    auto& asked = m_state->askedAgain;
    // Marks of messages that are gone are dropped before the search.
    std::erase_if(asked, [](const auto& weak) { return weak.expired(); });
    const auto mark = std::find_if(asked.begin(), asked.end(),
                                   [&](const auto& weak) { return weak.lock() == message; });
    // A failed photo stays failed until the user asks for it again: rows are laid out at every
    // reload, and each must not try the server anew.
    if (!message->isSendDidSuccess() && mark == asked.end())
        return;
    // A mark is used once: after this fetch, a new failure needs another askAgain.
    if (mark != asked.end())
        asked.erase(mark);
    auto url = ns::URL::URLWithString(message->myImageUrl());
    // An address that does not parse as a URL fails the message at once, without a download or any
    // listener call.
    if (!url) {
        message->setIsSendDidSuccess(false);
        return;
    }
    // A new download's bar starts from its own fraction, so the old failure's position is dropped.
    m_state->reached.erase(message.get());
    auto download = std::make_shared<Download>(message, m_state);
    download->addListener(std::move(listener));
    // Registered before it starts, so finish can find and remove its own entry.
    m_state->downloads.emplace(message.get(), download);
    download->start(*url);
}

void DialogPhotoDownloads::askAgain(const std::shared_ptr<MyDialogObj>& message)
{
    // Asking again while a download runs records nothing.
    if (message && !isFetching(*message))
        m_state->askedAgain.push_back(message);
}

bool DialogPhotoDownloads::isFetching(const MyDialogObj& message) const
{
    return progress(message).has_value();
}

std::optional<float> DialogPhotoDownloads::progress(const MyDialogObj& message) const
{
    auto found = m_state->downloads.find(&message);
    // An entry left by a message that is gone, whose address a new message took, does not count as
    // this message's download.
    if (found == m_state->downloads.end() || found->second->message().get() != &message)
        return std::nullopt;
    return found->second->fraction();
}

float DialogPhotoDownloads::progressShown(const MyDialogObj& message) const
{
    if (auto running = progress(message))
        return *running;
    auto found = m_state->reached.find(&message);
    // The stored message is compared too, because reached outlives its messages and addresses can
    // repeat.
    if (found == m_state->reached.end() || found->second.first.lock().get() != &message)
        return 0;
    return found->second.second;
}

size_t DialogPhotoDownloads::count() const
{
    return m_state->downloads.size();
}

void DialogPhotoDownloads::cancelAll()
{
    // The registry is taken out and emptied before the cancels. reached is cleared as well, so
    // every bar shows 0 afterwards, while the messages' flags stay as they were.
    auto downloads = std::move(m_state->downloads);
    m_state->downloads.clear();
    m_state->reached.clear();
    for (auto& [key, download] : downloads)
        download->cancel();
}
