#pragma once

// The push service's side of remote notifications, scripted by tests and the demo: the answer a
// registration gets (a device token, or an error) and the notifications that arrive. Both reach
// the application delegate on the main run loop. Without a scripted answer a registration waits,
// as on a device that cannot reach the service; an answer scripted later goes to the waiting
// registration and to every later one. Safe from any thread.

namespace ns {
class Data;
class Dictionary;
class Error;
} // namespace ns

namespace ui {

class RemoteNotifications {
public:
    /// Registrations are answered with this device token.
    static void setDeviceToken(const ns::Data& token);
    /// Registrations fail with this error.
    static void setRegistrationError(const ns::Error& error);
    /// A remote notification with this payload arrives.
    static void deliverRemoteNotification(const ns::Dictionary& payload);
    /// Back to no answer and nothing waiting.
    static void reset();

private:
    friend class Application;
    /// The application asked to register.
    static void registrationRequested();
};

} // namespace ui
