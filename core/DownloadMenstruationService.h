#pragma once

// Fetches the current cycle as the server computed it, with the user's preferences, stores both
// and tells its delegate. Each request uses a new service, made with std::make_shared; the
// request keeps the service until its reply has been handled, and the delegate is held weakly.
// Main thread only.

#include <memory>

#include "foundation/Error.h"
#include "foundation/Value.h"

class DownloadMenstruationServiceDelegate {
public:
    virtual ~DownloadMenstruationServiceDelegate() = default;

    /// The download failed: the transport's error, or one of
    /// DownloadMenstruationService::kErrorDomain for a reply that cannot be read or a failing
    /// status (the code, and "status" in the user info).
    virtual void DownloadMenstruationError(const ns::Error& error) = 0;
    /// The reply was stored in the current-cycle record.
    virtual void getMenstruation() = 0;
    /// The user has no period on the server; nothing was stored.
    virtual void noMenstruationData() {}
};

class DownloadMenstruationService
    : public std::enable_shared_from_this<DownloadMenstruationService> {
public:
    static constexpr const char* kPath = "/menstruation/get_current_calu_menstruation/";
    /// The domain of the errors for replies that fail, and the user-info key of their status.
    static constexpr const char* kErrorDomain = "DownloadMenstruationService";
    static constexpr const char* kStatusErrorKey = "status";
    /// The code of the error for a reply that is not a JSON object or has no status.
    static constexpr int64_t kUnreadableReplyCode = -1;

    /// initWithDelegate:
    explicit DownloadMenstruationService(
        std::weak_ptr<DownloadMenstruationServiceDelegate> delegate);

    std::shared_ptr<DownloadMenstruationServiceDelegate> delegate() const
    {
        return m_delegate.lock();
    }
    void setDelegate(std::weak_ptr<DownloadMenstruationServiceDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    /// Posts the download with the common parameters only, after resending a pending
    /// preference upload (UploadSettingService) and hearing its answer.
    void request();
    /// The reply step: 10002 → noMenstruationData; 1 → the application delegate shows the
    /// welcome screen (no callback); 21000 and up → the preferences (when the reply has any and
    /// no preference upload is pending) and the record are stored, then getMenstruation;
    /// anything else → DownloadMenstruationError.
    void getMenstruationRequestSucceed(const ns::Value& reply);

private:
    void post();
    void reportError(const ns::Error& error) const;

    std::weak_ptr<DownloadMenstruationServiceDelegate> m_delegate;
};
