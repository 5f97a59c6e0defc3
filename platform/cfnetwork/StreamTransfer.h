#pragma once

// Platform-internal: the state a read stream shares with its exchange, and the exchange itself,
// a CurlTransfer run by the platform's engine on the network thread. The transfer fills the core
// (response head, body bytes, bytes sent, the end or the failure) and asks it to tell the
// stream's client; the stream reads from it on the client's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "cfnetwork/ReadStream.h"
#include "cfnetwork/TLSPolicy.h"
#include "foundation/CurlEngine.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace cf {

class HTTPMessage;
class StreamTransfer;

struct StreamCore {
    // Set when the stream is made, then read only.
    std::shared_ptr<HTTPMessage> request;
    std::shared_ptr<ns::InputStream> bodyStream;
    std::weak_ptr<ReadStream> owner;

    mutable std::mutex mutex;
    // Wakes a read that waits for bytes.
    std::condition_variable changed;
    ns::Dictionary properties;
    bool opened = false;
    bool closed = false;

    // What came back.
    std::shared_ptr<HTTPMessage> responseHead;
    std::string buffer;
    size_t readOffset = 0;
    bool finished = false;
    std::optional<ns::Error> error;
    bool receivingPaused = false;
    std::atomic<int64_t> bytesWritten{0};
    std::shared_ptr<StreamTransfer> transfer;

    // Where and to whom events go.
    unsigned clientEvents = 0;
    ReadStream::ClientCallback client;
    struct Scheduled {
        std::weak_ptr<ns::RunLoop> loop;
        std::string mode;
    };
    std::vector<Scheduled> scheduled;
    // Changes with the schedule: a delivery posted under another schedule is posted again.
    uint64_t generation = 0;
    bool deliveryPosted = false;
    bool openEventDue = false;
    // Bytes arrived (or remain after a read) that no event has announced yet.
    bool bytesEventDue = false;
    bool endDelivered = false;
    bool errorDelivered = false;

    size_t available() const { return buffer.size() - readOffset; }
    ns::StreamStatus statusLocked() const;
    /// The next event due, or kStreamEventNone (mutex held).
    ns::StreamEvent dueEventLocked() const;
    /// Posts a delivery to the scheduled loops when an event is due (mutex held).
    void signalLocked();
    /// Resumes a transfer held back for a slow reader once it has caught up (mutex held).
    void resumeIfDrainedLocked();
};

class StreamTransfer final : public ns::CurlTransfer {
public:
    StreamTransfer(std::shared_ptr<StreamCore> core, ns::Dictionary properties);
    ~StreamTransfer() override;

    bool configure(CURL* easy) override;
    void didReceiveHead(const ns::CurlResponseHead& head) override;
    void didReceiveBody(const char* bytes, size_t length) override;
    size_t readBody(char* buffer, size_t length) override;
    void didSendBody(int64_t totalSent, int64_t totalExpected) override;
    bool wantsUploadProgress() const override;
    bool shouldPauseReceiving() const override;
    void flush() override;
    void didComplete(CURLcode result, const std::string& message) override;

    /// Gives the connection pool's share back (network thread; once).
    void releaseConnection();

private:
    enum class Proxy { None, HTTP, Tunnel, SOCKS };

    ns::Error errorFor(CURLcode result, const std::string& message) const;
    void configureProxy(CURL* easy);

    std::shared_ptr<StreamCore> m_core;
    // The properties as they were when the stream opened.
    ns::Dictionary m_properties;
    std::optional<TLSPolicy> m_tls;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> m_headers{nullptr, curl_slist_free_all};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> m_proxyHeaders{nullptr, curl_slist_free_all};
    std::string m_url;
    std::string m_proxyURL;
    Proxy m_proxy = Proxy::None;
    CURLSH* m_share = nullptr;
    std::optional<ns::Error> m_setupError;
    bool m_openedBody = false;
    bool m_bodyFailed = false;
    int64_t m_bodyBytesRead = 0;
    // Heads seen; through a tunnel the first is the proxy's answer to CONNECT.
    int m_heads = 0;
    bool m_tunnelRefused = false;
};

} // namespace cf
