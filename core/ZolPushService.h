#pragma once

// Uploads the device's push token to the server, and tells the server "NO" in place of a token
// when the device cannot register for remote notifications. The token text is kept in
// PushIdSave, so every later request carries it as the common parameter "push_id"; PushProcess
// remembers what the server accepted, so neither is sent again while it stands. A token that
// differs from the stored one is stored and sent even after an earlier token was accepted. The
// application delegate's registration callbacks drive it, on the main thread.

#include <memory>
#include <string>

#include "foundation/Value.h"

class ZolAppDelegate;

namespace ns {
class Data;
} // namespace ns

class ZolPushService {
public:
    /// The key uploaded when the device has no token.
    static constexpr const char* kNoKey = "NO";
    static constexpr const char* kPushPath = "/push/get_device_token/";
    static constexpr const char* kUpdatePath = "/update_manager/request_update/";
    /// The only reply that counts as accepted.
    static constexpr const char* kSuccessReply = "success";

    /// What hears the answer of an update check.
    class UpdateAlertReceiver {
    public:
        virtual ~UpdateAlertReceiver() = default;
        /// The parsed reply (absent when it was not JSON).
        virtual void onUpdateAlertReceived(const ns::Value& reply) = 0;
    };

    /// The token as lower-case hexadecimal digits without separators.
    static std::string tokenText(const ns::Data& token);

    /// Stores the token's text and uploads it, unless the server already accepted this very
    /// token.
    void saveTokenAndSendIfNeed(const ns::Data& token);
    /// Uploads "NO" unless the server already accepted it. The stored token is kept, so
    /// requests go on carrying an earlier one.
    void sendPushNOKeyIfNeed();
    /// One upload of the key (a token text or "NO") with the common parameters, its "push_id"
    /// replaced by the key. The reply "success" marks the key accepted; any other reply or a
    /// failure marks nothing accepted.
    void sendPushKey(const std::string& key);
    /// Marks nothing accepted, so that the next registration tries again.
    void sendError();
    /// Asks the server whether an update should be offered and hands the parsed reply to the
    /// receiver, if it is still there; a failure is ignored.
    void checkUpdate(std::weak_ptr<UpdateAlertReceiver> receiver);

    /// The application delegate; not owned.
    const std::weak_ptr<ZolAppDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<ZolAppDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::weak_ptr<ZolAppDelegate> m_delegate;
};
