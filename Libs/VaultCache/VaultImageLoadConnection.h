#pragma once

// VaultImageLoadConnection downloads one image for the image loader: a URL connection on the
// run loop of the thread that starts it, asking the platform's URL cache first (cache policy 2),
// with gzip accepted. Only its own connection's answers count; its delegate hears of the end or
// the failure, and nothing after a cancel.

#include <memory>
#include <optional>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"

namespace ns {
class Error;
class Timer;
class URLResponse;
} // namespace ns

class VaultImageLoadConnection;

class VaultImageLoadConnectionDelegate {
public:
    virtual ~VaultImageLoadConnectionDelegate() = default;
    virtual void imageLoadConnectionDidFinishLoading(VaultImageLoadConnection& connection)
    {
        (void)connection;
    }
    virtual void imageLoadConnectionDidFailWithError(VaultImageLoadConnection& connection,
                                                     const ns::Error& error)
    {
        (void)connection;
        (void)error;
    }
};

class VaultImageLoadConnection : public ns::Object,
                                 public ns::URLConnectionDelegate,
                                 public std::enable_shared_from_this<VaultImageLoadConnection> {
public:
    static constexpr double kDefaultTimeoutInterval = 30;

    VaultImageLoadConnection(ns::URL imageURL,
                             std::weak_ptr<VaultImageLoadConnectionDelegate> delegate);
    ~VaultImageLoadConnection() override;

    /// Starts the download now, on the calling thread's run loop.
    void start();
    /// Starts it `seconds` from now on the calling thread's run loop, unless cancelled first.
    void scheduleStart(double seconds);
    /// Withdraws a scheduled start and stops the download; the delegate hears nothing.
    void cancel();

    const ns::URL& imageURL() const { return m_imageURL; }
    std::shared_ptr<const ns::URLResponse> response() const;
    /// The body of the last response so far.
    ns::Data responseData() const;
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    std::shared_ptr<VaultImageLoadConnectionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VaultImageLoadConnectionDelegate> delegate);

    void
    connectionDidReceiveResponse(const std::shared_ptr<ns::URLConnection>& connection,
                                 const std::shared_ptr<const ns::URLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<ns::URLConnection>& connection,
                                  const ns::Data& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>& connection,
                                    const ns::Error& error) override;

    std::string className() const override { return "VaultImageLoadConnection"; }

private:
    bool isOwn(const std::shared_ptr<ns::URLConnection>& connection) const;

    mutable std::mutex m_mutex;
    ns::URL m_imageURL;
    std::shared_ptr<const ns::URLResponse> m_response;
    ns::Data m_responseData;
    std::shared_ptr<ns::URLConnection> m_connection;
    std::shared_ptr<ns::Timer> m_startTimer;
    double m_timeoutInterval = kDefaultTimeoutInterval;
    std::weak_ptr<VaultImageLoadConnectionDelegate> m_delegate;
};
