#pragma once

// Sends the user's three preferences (goal, pregnancy, regularity, from the one-value settings)
// to the server ("/menstruation/upload_preference/") after a screen changed one, and tells the
// screen how it went. Make it with std::make_shared: a request keeps the service until its reply
// has been handled; the delegate (the screen that made the service) is held weakly, so a reply
// that comes after the screen has gone reaches no one.
//
// Until the server has accepted the preferences, the upload stays pending in the user defaults
// (across launches too): the cycle download sends them again first and, while they are still
// pending, leaves this device's preferences as they are instead of taking the server's older
// ones. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Value.h"

class UploadSettingService;

class UploadSettingDelegate {
public:
    virtual ~UploadSettingDelegate() = default;

    /// The upload failed (`service` is always null): the transport's error, or one of
    /// UploadSettingService::kErrorDomain for a reply that cannot be read or refuses (its status
    /// as the code and under "status").
    virtual void uploadService(UploadSettingService* service, const ns::Error& error) = 0;
    /// The server accepted the preferences.
    virtual void uploadSettingSucceed() {}
};

class UploadSettingService : public std::enable_shared_from_this<UploadSettingService> {
public:
    static constexpr const char* kPath = "/menstruation/upload_preference/";
    /// The domain of the errors for replies that do not succeed, and the user-info key of
    /// their status.
    static constexpr const char* kErrorDomain = "UploadSettingService";
    static constexpr const char* kStatusErrorKey = "status";
    /// The code of the error for a reply that is not a JSON object with a status.
    static constexpr int64_t kUnreadableReplyCode = -1;
    /// The user-defaults key of the pending upload: the number of the last upload started, gone
    /// once that one was accepted.
    static constexpr const char* kPendingKey = "preference_upload_pending";

    /// initWithDelegate:
    explicit UploadSettingService(std::weak_ptr<UploadSettingDelegate> delegate);

    std::shared_ptr<UploadSettingDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UploadSettingDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    /// Sends "target" (UserGoal), "pregnancy" (UserPregnancy) and "regularity"
    /// (MenstruationGuiLv) as decimal texts; they are pending until the server accepts them.
    void upload();

    /// Whether preferences sent have not been accepted yet (refused, lost, or not answered).
    static bool uploadPending();
    /// Sends the preferences again when an upload is pending and runs `then` once that has
    /// answered, whatever the answer; without one, runs `then` at once.
    static void resendPending(std::function<void()> then);

private:
    void handleReply(const ns::Value& responseObject);
    void fail(const ns::Error& error);
    void finish();

    std::weak_ptr<UploadSettingDelegate> m_delegate;
    // The number this upload stored under kPendingKey.
    int64_t m_ticket = 0;
    std::function<void()> m_then;
};
