#pragma once

// Asks the server for this installation's device id ("/user_register/get_deviceid/"), telling it
// the device model and, when one can be had, the device's rough position, and keeps the id in
// DeviceServerId, where every request's common parameters find it. The application delegate
// keeps one for the run; account screens make their own. Make it with std::make_shared: a
// request keeps the service until its reply has been handled, and the delegate is held weakly.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace cl {
struct Coordinate2D;
}

class DeviceIdServiceDelegate {
public:
    virtual ~DeviceIdServiceDelegate() = default;

    /// The id was received and stored.
    virtual void deviceIdSaved() = 0;
    /// The request failed: the transport's error, or one of DeviceIdService::kErrorDomain for a
    /// reply that cannot be read or refuses (its status as the code and under "status").
    virtual void deviceIdRequestFail(const ns::Error& error) = 0;
};

class DeviceIdService : public std::enable_shared_from_this<DeviceIdService> {
public:
    static constexpr const char* kPath = "/user_register/get_deviceid/";
    /// What is sent, and stored, for a coordinate when location services are off.
    static constexpr const char* kNotEnabled = "not_enabled";
    /// The user-defaults keys of the position sent.
    static constexpr const char* kLatitudeKey = "latitude";
    static constexpr const char* kLongitudeKey = "longitude";
    /// The domain of the errors for replies that do not succeed, and the user-info key of
    /// their status.
    static constexpr const char* kErrorDomain = "DeviceIdService";
    static constexpr const char* kStatusErrorKey = "status";
    /// The code of the error for a reply that is not a JSON object with a status.
    static constexpr int64_t kUnreadableReplyCode = -1;

    /// initWithDelegate:
    explicit DeviceIdService(std::weak_ptr<DeviceIdServiceDelegate> delegate);
    /// Stops observing the location notifications.
    ~DeviceIdService();
    DeviceIdService(const DeviceIdService&) = delete;
    DeviceIdService& operator=(const DeviceIdService&) = delete;

    std::shared_ptr<DeviceIdServiceDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<DeviceIdServiceDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    /// Asks for the id without a position.
    void request();
    /// Asks for the id with a position: the cached fix when there is one (nothing stored),
    /// else after the location service's next answer.
    void requestWithUpdate();

    /// The handlers of the location notifications; each sends one request and stops observing.
    /// A fix: sent and stored as "%+.7f".
    void getLocation();
    /// Access refused: 0, 0 sent, "0" stored.
    void getDeniedLocation();
    /// Location services off: "not_enabled" sent and stored.
    void locationNotEnabled();
    /// No fix in time (or no position wanted): 0, 0 sent, nothing stored.
    void getNoLocation();

    /// Sends the request with the coordinate, each as "%+.7f".
    void requestWithCoordinate(const cl::Coordinate2D& coordinate);
    /// Sends the request with "not_enabled" for both coordinates.
    void requestWithCoordinate();

private:
    void send(std::string latitude, std::string longitude);
    void handleReply(const ns::Value& responseObject);
    void stopObserving();

    std::weak_ptr<DeviceIdServiceDelegate> m_delegate;
};
