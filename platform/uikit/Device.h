#pragma once

// The device's facts: its model, its system's name and version, the hardware machine name (the
// system value "hw.machine") and the hardware addresses of its network interfaces. Defaults are
// those of the phone this build stands in for ("iPhone", "iPhone OS" "8.0", the machine's own
// hardware name); tests set others (version "6.1" for the branches below 7). The platform calls
// the device's Wi-Fi interface "en0"; here it is the Linux interface chosen with
// setPrimaryInterface() or $QUORVANE_NETWORK_INTERFACE, else the first interface other than
// loopback with a hardware address. Safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Object.h"

namespace ui {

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
};

} // namespace ui
