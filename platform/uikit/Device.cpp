/*
 * Keeps the device's facts in one shared Device guarded by a mutex, so each getter and setter
 * locks around its own field. Network answers are read from the kernel through getifaddrs, uname
 * and if_nametoindex on every call, unless a test has set an override, which is checked first
 * under the lock. The primary-interface choice feeds both interfaceIndex for "en0" and the
 * renaming in ipv4InterfaceNames. Orientation changes post a notification only while the begin/end
 * count is positive, and turn the key window whether or not they post. A per-test hook calls
 * reset(), which restores the defaults and the main screen.
 */
#include "uikit/Device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>

#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// Only six-byte link addresses count; interfaces reporting any other length, zero included, are
// skipped.
constexpr size_t kHardwareAddressLength = 6;

// Runs during this file's static initialization, so every per-test reset puts the shared device
// back to its defaults.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { Device::currentDevice()->reset(); });
    return true;
}();

// Gives an empty string when uname fails; systemValue then answers that empty string rather than
// none.
std::string kernelMachine()
{
    utsname names{};
    if (::uname(&names) != 0)
        return {};
    return names.machine;
}

struct Interface {
    std::string name;
    ns::Data hardwareAddress;
    bool loopback = false;
};

// The interfaces that have a hardware address, by index.
std::map<unsigned, Interface> interfacesWithHardwareAddresses()
{
    std::map<unsigned, Interface> interfaces;
    ifaddrs* list = nullptr;
    // A failed listing yields an empty map, so callers see no interfaces rather than an error.
    if (::getifaddrs(&list) != 0)
        return interfaces;
    // Each AF_PACKET entry carries a sockaddr_ll; it is copied out rather than cast, so its fields
    // are read from a properly aligned object.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        sockaddr_ll link{};
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        if (link.sll_halen != kHardwareAddressLength)
            continue;
        // Keyed by interface index, so iteration runs in ascending index order; emplace keeps the
        // first entry if an index appears twice.
        interfaces.emplace(static_cast<unsigned>(link.sll_ifindex),
                           Interface{entry->ifa_name,
                                     ns::Data(link.sll_addr, kHardwareAddressLength),
                                     (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(list);
    return interfaces;
}

} // namespace

const std::shared_ptr<Device>& Device::currentDevice()
{
    // NoDestructor keeps the device alive through program exit; Key is private, so only Device's
    // own members can construct one.
    static ns::NoDestructor<std::shared_ptr<Device>> device(std::make_shared<Device>(Key{}));
    return *device;
}

Device::Device(Key) {}

std::string Device::model() const
{
    std::lock_guard lock(m_mutex);
    return m_model;
}

void Device::setModel(std::string model)
{
    std::lock_guard lock(m_mutex);
    m_model = std::move(model);
}

std::string Device::systemName() const
{
    std::lock_guard lock(m_mutex);
    return m_systemName;
}

void Device::setSystemName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_systemName = std::move(name);
}

std::string Device::systemVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_systemVersion;
}

void Device::setSystemVersion(std::string version)
{
    std::lock_guard lock(m_mutex);
    m_systemVersion = std::move(version);
}

std::optional<std::string> Device::systemValue(std::string_view name) const
{
    if (name != kMachineSystemValue)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // The override is read under the lock, but with no override the kernel's name is fetched
    // afresh on each call.
    return m_machine ? *m_machine : kernelMachine();
}

void Device::setMachine(std::optional<std::string> machine)
{
    std::lock_guard lock(m_mutex);
    m_machine = std::move(machine);
}

std::string Device::primaryInterface() const
{
    {
        // The lock covers only the override and is released before the environment lookup and
        // interface scan, which call into the system.
        std::lock_guard lock(m_mutex);
        if (m_primaryInterface)
            return *m_primaryInterface;
    }
    // An empty variable counts as unset and falls through to the scan.
    if (const char* configured = std::getenv(kPrimaryInterfaceVariable); configured && *configured)
        return configured;
    // The first match in index order wins: with lo at index 1 (loopback, all-zero address) and
    // eth0 at 2 with a real address, the answer is eth0. No match gives an empty name.
    for (const auto& [index, interface] : interfacesWithHardwareAddresses()) {
        bool allZero = true;
        for (uint8_t byte : interface.hardwareAddress.span())
            allZero = allZero && byte == 0;
        if (!allZero && !interface.loopback)
            return interface.name;
    }
    return {};
}

unsigned Device::interfaceIndex(std::string_view name) const
{
    // Only the exact name "en0" is mapped; an empty primary gives index 0 without asking the
    // kernel, and if_nametoindex itself returns 0 for unknown names.
    std::string linuxName = name == kPrimaryInterfaceName ? primaryInterface() : std::string(name);
    if (linuxName.empty())
        return 0;
    return ::if_nametoindex(linuxName.c_str());
}

std::optional<ns::Data> Device::linkLevelAddress(unsigned index) const
{
    // Re-enumerates the interfaces on each call; index 0, which no kernel interface has, always
    // answers none.
    auto interfaces = interfacesWithHardwareAddresses();
    auto found = interfaces.find(index);
    if (index == 0 || found == interfaces.end())
        return std::nullopt;
    return found->second.hardwareAddress;
}

void Device::setPrimaryInterface(std::optional<std::string> interfaceName)
{
    std::lock_guard lock(m_mutex);
    m_primaryInterface = std::move(interfaceName);
}

std::vector<std::string> Device::ipv4InterfaceNames() const
{
    {
        std::lock_guard lock(m_mutex);
        // A scripted list is returned unchanged, with no renaming or removal of repeats.
        if (m_ipv4InterfaceNames)
            return *m_ipv4InterfaceNames;
    }
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    // Computed once before the loop, so every entry is compared against the same choice.
    const std::string primary = primaryInterface();
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        std::string name = entry->ifa_name == primary ? kPrimaryInterfaceName : entry->ifa_name;
        // An interface with several IPv4 addresses appears once per address in the listing, hence
        // the check; its first occurrence fixes its position.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    ::freeifaddrs(list);
    return names;
}

void Device::setIPv4InterfaceNames(std::optional<std::vector<std::string>> names)
{
    std::lock_guard lock(m_mutex);
    m_ipv4InterfaceNames = std::move(names);
}

UserInterfaceIdiom Device::userInterfaceIdiom() const
{
    std::lock_guard lock(m_mutex);
    return m_idiom;
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom)
{
    std::lock_guard lock(m_mutex);
    m_idiom = idiom;
}

std::optional<ns::UUID> Device::identifierForVendor() const
{
    std::lock_guard lock(m_mutex);
    // Made on first request and kept until reset(); once a test sets a value, even none, it is
    // answered as is.
    if (!m_vendorIdentifier)
        m_vendorIdentifier = ns::UUID();
    return *m_vendorIdentifier;
}

void Device::setIdentifierForVendor(std::optional<ns::UUID> identifier)
{
    std::lock_guard lock(m_mutex);
    m_vendorIdentifier = identifier;
}

bool Device::isMultitaskingSupported() const
{
    std::lock_guard lock(m_mutex);
    return m_multitasking;
}

void Device::setMultitaskingSupported(bool supported)
{
    std::lock_guard lock(m_mutex);
    m_multitasking = supported;
}

DeviceOrientation Device::orientation() const
{
    std::lock_guard lock(m_mutex);
    // The stored orientation keeps changing while no one observes; it only becomes visible once a
    // begin call raises the count.
    return m_orientationObservers > 0 ? m_orientation : DeviceOrientation::Unknown;
}

void Device::setOrientation(DeviceOrientation orientation)
{
    ns::assertMainThread();
    bool generating = false;
    {
        std::lock_guard lock(m_mutex);
        // Repeating the current orientation posts nothing and turns nothing.
        if (orientation == m_orientation)
            return;
        m_orientation = orientation;
        generating = m_orientationObservers > 0;
    }
    // Posting happens after the lock is released, so observers can call back into orientation()
    // without deadlocking on the non-recursive mutex.
    if (generating) {
        ns::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification,
                                                     currentDevice());
    }
    bool turnsInterface = orientation == DeviceOrientation::Portrait ||
                          orientation == DeviceOrientation::PortraitUpsideDown ||
                          orientation == DeviceOrientation::LandscapeLeft ||
                          orientation == DeviceOrientation::LandscapeRight;
    // The interface's orientations carry the same numbers as the device's that they follow.
    if (auto window = Window::keyWindow(); window && turnsInterface)
        window->rotateToInterfaceOrientation(static_cast<InterfaceOrientation>(orientation));
}

void Device::beginGeneratingDeviceOrientationNotifications()
{
    std::lock_guard lock(m_mutex);
    ++m_orientationObservers;
}

void Device::endGeneratingDeviceOrientationNotifications()
{
    std::lock_guard lock(m_mutex);
    // Extra end calls stop at zero instead of going negative, so a later single begin still
    // enables notifications.
    if (m_orientationObservers > 0)
        --m_orientationObservers;
}

bool Device::isGeneratingDeviceOrientationNotifications() const
{
    std::lock_guard lock(m_mutex);
    return m_orientationObservers > 0;
}

void Device::reset()
{
    (void)kRegisteredReset;
    {
        // All fields are restored under one lock, so another thread never sees a mix of old and
        // new values; off the main thread the screen reset is only queued and may run after this
        // returns.
        std::lock_guard lock(m_mutex);
        m_model = kDefaultModel;
        m_systemName = kDefaultSystemName;
        m_systemVersion = kDefaultSystemVersion;
        m_machine.reset();
        m_primaryInterface.reset();
        m_ipv4InterfaceNames.reset();
        m_idiom = UserInterfaceIdiom::Phone;
        m_vendorIdentifier.reset();
        m_multitasking = true;
        m_orientation = DeviceOrientation::Portrait;
        // Dropping the count to zero also makes orientation() answer Unknown until notifications
        // are begun again.
        m_orientationObservers = 0;
    }
    // The screen is one of the device's facts; it lives on the main thread.
    if (ns::isMainThread())
        Screen::mainScreen()->reset();
    else
        ns::RunLoop::main()->perform([] { Screen::mainScreen()->reset(); });
}

} // namespace ui
