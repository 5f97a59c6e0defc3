#pragma once

// The device's facts: its model, its system's name and version, the hardware machine name (the
// system value "hw.machine"), the hardware addresses of its network interfaces, its idiom
// (phone or pad), the identifier it gives this app's vendor, whether it multitasks, and which
// way it is held. Defaults are those of the phone this build stands in for ("iPhone",
// "iPhone OS" "8.0", the machine's own hardware name, phone idiom, multitasking, held upright);
// tests set others (version "6.1" for the branches below 7, the pad idiom, a turned device). The
// platform calls the device's Wi-Fi interface "en0"; here it is the Linux interface chosen with
// setPrimaryInterface() or $QUORVANE_NETWORK_INTERFACE, else the first interface other than
// loopback with a hardware address. Safe from any thread, except setOrientation (main thread).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/UUID.h"

namespace ui {

/// Which way the device is held (the platform's values).
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

inline constexpr const char* kDeviceOrientationDidChangeNotification =
    "UIDeviceOrientationDidChangeNotification";

class Device : public ns::Object {
    struct Key {};

public:
    static constexpr const char* kDefaultModel = "iPhone";
    static constexpr const char* kDefaultSystemName = "iPhone OS";
    static constexpr const char* kDefaultSystemVersion = "8.0";
    /// The system value naming the hardware model.
    static constexpr const char* kMachineSystemValue = "hw.machine";
    /// The platform's name of the device's Wi-Fi interface.
    static constexpr const char* kPrimaryInterfaceName = "en0";
    /// The environment variable that names the Linux interface standing for "en0".
    static constexpr const char* kPrimaryInterfaceVariable = "QUORVANE_NETWORK_INTERFACE";

    /// The device.
    static const std::shared_ptr<Device>& currentDevice();
    explicit Device(Key);

    std::string model() const;
    void setModel(std::string model);
    std::string systemName() const;
    void setSystemName(std::string name);
    /// "8.0" unless set.
    std::string systemVersion() const;
    void setSystemVersion(std::string version);

    /// The system value of this name: kMachineSystemValue gives the hardware machine name (the
    /// kernel's, as uname reports it, unless a test set another); none for other names.
    std::optional<std::string> systemValue(std::string_view name) const;
    /// Replaces the hardware machine name; none returns to the kernel's.
    void setMachine(std::optional<std::string> machine);

    /// The index of the network interface `name` ("en0" for the primary one, or a Linux name);
    /// 0 when there is none.
    unsigned interfaceIndex(std::string_view name) const;
    /// The link-level (hardware) address of the interface with this index; none when the
    /// interface does not exist or has no such address.
    std::optional<ns::Data> linkLevelAddress(unsigned index) const;
    /// Chooses the Linux interface that stands for "en0"; none returns to the automatic choice.
    void setPrimaryInterface(std::optional<std::string> interfaceName);
    /// The names of the interfaces that are up with an IPv4 address, loopback left out, each
    /// once, in the system's order; the primary one is named "en0". A test may script the list.
    std::vector<std::string> ipv4InterfaceNames() const;
    /// Replaces what ipv4InterfaceNames() answers (names as given); none reads the system again.
    void setIPv4InterfaceNames(std::optional<std::vector<std::string>> names);

    UserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
    /// The same for every launch of the app on this device (made on first use); none when a
    /// test says the device has none yet.
    std::optional<ns::UUID> identifierForVendor() const;
    void setIdentifierForVendor(std::optional<ns::UUID> identifier);
    bool isMultitaskingSupported() const;
    void setMultitaskingSupported(bool supported);

    /// Which way the device is held: Unknown while no one has asked for orientation
    /// notifications (beginGeneratingDeviceOrientationNotifications), as on the platform.
    DeviceOrientation orientation() const;
    /// The sensors report a new orientation (tests call it): while notifications are generated,
    /// kDeviceOrientationDidChangeNotification is posted with the device; then the key window's
    /// interface turns with it when the seen controller allows
    /// (Window::rotateToInterfaceOrientation; face up, face down and unknown turn nothing). Main
    /// thread.
    void setOrientation(DeviceOrientation orientation);
    /// Nested: notifications flow until as many ends as begins.
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const;

    /// Back to the defaults (and the main screen to its own).
    void reset();

    std::string className() const override { return "UIDevice"; }

private:
    std::string primaryInterface() const;

    mutable std::mutex m_mutex;
    std::string m_model = kDefaultModel;
    std::string m_systemName = kDefaultSystemName;
    std::string m_systemVersion = kDefaultSystemVersion;
    std::optional<std::string> m_machine;
    std::optional<std::string> m_primaryInterface;
    std::optional<std::vector<std::string>> m_ipv4InterfaceNames;
    UserInterfaceIdiom m_idiom = UserInterfaceIdiom::Phone;
    // Unset until first asked for; a set none means the device has none.
    mutable std::optional<std::optional<ns::UUID>> m_vendorIdentifier;
    bool m_multitasking = true;
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
    int m_orientationObservers = 0;
};

} // namespace ui
