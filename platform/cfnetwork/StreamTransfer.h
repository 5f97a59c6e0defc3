#pragma once

// Platform-internal: the state a read stream shares with its exchange, and the exchange itself,
// a CurlTransfer run by the platform's engine on the network thread. The transfer fills the core
// (response head, body bytes, bytes sent, the end or the failure) and asks it to tell the
// stream's client; the stream reads from it on the client's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "cfnetwork/ReadStream.h"
#include "cfnetwork/TLSPolicy.h"
#include "foundation/CurlEngine.h"
#include "foundation/Error.h"
#include "foundation/ReplyWatch.h"
#include "foundation/RunLoop.h"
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
    // Body bytes, handed over in whole buffers so that neither side copies while holding the
    // mutex: the network thread fills `filling` (its own, without the mutex) and hands it over
    // into `received` after each round of curl's work; the reader takes the buffers in order
    // into `reading` (its own bytes; their count and `readOffset` under the mutex) and gives
    // the emptied ones back through `spare`, so that each keeps its room for the next turn.
    std::string filling;
    std::vector<std::string> received;
    size_t receivedFront = 0;
    size_t receivedBytes = 0;
    std::vector<std::string> spare;
    std::string reading;
    size_t readOffset = 0;
    bool finished = false;
    std::optional<ns::Error> error;
    // How the exchange went, once it has ended: on a connection kept from an earlier exchange,
    // and with some of the reply (a byte of its head, at least) received.
    std::optional<bool> connectionWasReused;
    bool replyBytesReceived = false;
    bool receivingPaused = false;
    std::atomic<int64_t> bytesWritten{0};
    std::shared_ptr<StreamTransfer> transfer;
    // The loop (in its modes) of the thread that runs the exchange when the stream was opened
    // on the current thread; none when the network thread runs it.
    std::shared_ptr<ns::RunLoop> exchangeLoop;
    ns::RunLoop::Modes exchangeModes;
    std::thread::id exchangeThread;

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

    /// What a change made under the mutex leaves to do once it is released: a thread woken
    /// while the mutex is still held would only wait for it.
    struct Wakeups {
        std::vector<std::pair<std::shared_ptr<ns::RunLoop>, ns::RunLoop::Modes>> deliveries;
        std::weak_ptr<ReadStream> owner;
        uint64_t generation = 0;
        std::shared_ptr<StreamTransfer> resume;
        std::shared_ptr<ns::RunLoop> resumeLoop;
        ns::RunLoop::Modes resumeModes;

        /// Posts the deliveries and the resumption (mutex not held).
        void send();
    };

    /// Body bytes handed over and not yet read (mutex held).
    size_t available() const { return reading.size() - readOffset + receivedBytes; }
    /// Hands what `filling` holds over to the reader (network thread, mutex held).
    void handOverLocked();
    /// Takes up to `maxLength` of the bytes available for the reader (mutex held): the bytes
    /// stay valid, and untouched by the network thread, until the reader's next take.
    std::string_view takeLocked(size_t maxLength);
    ns::StreamStatus statusLocked() const;
    /// The next event due, or kStreamEventNone (mutex held).
    ns::StreamEvent dueEventLocked() const;
    /// Notes in `wakeups` a delivery to the scheduled loops when an event is due (mutex held).
    void signalLocked(Wakeups& wakeups);
    /// Notes in `wakeups` that a transfer held back for a slow reader goes on, once the reader
    /// has caught up (mutex held).
    void resumeIfDrainedLocked(Wakeups& wakeups);
    /// Runs `task` on the thread that runs the exchange: at once when called there outside
    /// curl's work, else posted to it (mutex not held).
    void onExchangeThread(std::function<void()> task);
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
    /// Makes `head` the reply's head (network thread).
    void publishHead(const ns::CurlResponseHead& head);
    /// curl made a socket for a new connection (CURLOPT_SOCKOPTFUNCTION).
    static int onSocketMade(void* transfer, curl_socket_t socket, curlsocktype purpose);
    /// curl is about to send the request on a connection that stands (CURLOPT_PREREQFUNCTION).
    static int onRequestReady(void* transfer, char* primaryIP, char* localIP, int primaryPort,
                              int localPort);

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
    // The request is going out on the connection curl holds now; until then, on a new
    // connection through a tunnel, heads answer its CONNECT (the first few, while curl runs the
    // proxy's NTLM handshake).
    bool m_requestGoing = false;
    bool m_tunnelRefused = false;
    // What comes back on the connection the request went out on.
    ns::ReplyWatch m_replyWatch;
    // curl answers the proxy's NTLM challenges within the CONNECT; the proxy's last refusal is
    // held until curl gives up.
    bool m_engineRunsProxyNTLM = false;
    std::optional<ns::CurlResponseHead> m_proxyRefusal;
    // The reply's own head (the server's, or a proxy's refusal) has come whole.
    bool m_headComplete = false;
};

} // namespace cf
