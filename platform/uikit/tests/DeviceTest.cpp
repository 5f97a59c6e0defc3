/*
 * Tests the shared device object's reported facts and their test overrides, the mapping of the
 * name "en0" onto a real Linux network interface, and the main screen's mode. Each expected
 * interface value is worked out from /sys/class/net and uname separately from the device code, so
 * the two can be compared. Tests change the device through setters and expect runPerTestResets or
 * reset to put the defaults back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <net/if.h>
#include <sys/utsname.h>

#include "foundation/Format.h"
#include "foundation/TestHooks.h"
#include "uikit/Device.h"
#include "uikit/Screen.h"

using ui::Device;

namespace {

// Yields an empty string when the file cannot be opened or is empty, since getline then leaves the
// line untouched.
std::string readLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Writes each byte as two lowercase hex digits joined by colons, the same form as the sysfs
// address file, so bytes 0x0a 0xff give "0a:ff"; empty data gives "".
std::string macText(const ns::Data& address)
{
    std::string text;
    for (uint8_t byte : address.span())
        text += (text.empty() ? "" : ":") + ns::format("%02x", byte);
    return text;
}

// The interface the device should pick for "en0", worked out from /sys on its own: the lowest
// index that is not loopback and has a non-zero six-byte address.
std::string expectedPrimaryInterface()
{
    std::string best;
    long bestIndex = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        std::string address = readLine(entry.path() / "address");
        // The flags file holds hexadecimal, hence base 16; an unreadable file gives an empty
        // string, on which stol throws and the test fails.
        long flags = std::stol(readLine(entry.path() / "flags"), nullptr, 16);
        long index = std::stol(readLine(entry.path() / "ifindex"));
        // Six bytes in sysfs form are 6 x 2 digits plus 5 colons, 17 characters; any other length,
        // an all-zero address or a loopback flag rules the entry out.
        if (address.size() != 17 || address == "00:00:00:00:00:00" || (flags & IFF_LOOPBACK))
            continue;
        // The first qualifying entry wins, then only a strictly lower index replaces it, so the
        // result does not depend on directory order.
        if (best.empty() || index < bestIndex) {
            best = entry.path().filename();
            bestIndex = index;
        }
    }
    return best;
}

} // namespace

TEST(Device, facts_default_to_the_phone_and_tests_can_change_them)
{
    auto device = Device::currentDevice();
    EXPECT_EQ(device->model(), "iPhone");
    EXPECT_EQ(device->systemName(), "iPhone OS");
    EXPECT_EQ(device->systemVersion(), "8.0");
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(device->systemValue("hw.machine"), std::string(names.machine));
    EXPECT_EQ(device->systemValue("hw.model"), std::nullopt);

    device->setSystemVersion("6.1");
    device->setModel("iPod touch");
    device->setMachine("iPhone5,2");
    // The screen is changed too so the reset below can be seen to restore it.
    ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
    EXPECT_EQ(device->systemVersion(), "6.1");
    EXPECT_EQ(device->systemValue(Device::kMachineSystemValue), "iPhone5,2");

    // What every test starts with.
    ns::testing::runPerTestResets();
    EXPECT_EQ(device->systemVersion(), "8.0");
    EXPECT_EQ(device->model(), "iPhone");
    EXPECT_EQ(device->systemValue("hw.machine"), std::string(names.machine));
    EXPECT_EQ(ui::Screen::mainScreen()->bounds().size, ui::Screen::kTallScreenSize);
}

TEST(Device, the_primary_interface_has_the_machines_hardware_address)
{
    auto device = Device::currentDevice();
    std::string expected = expectedPrimaryInterface();
    unsigned index = device->interfaceIndex("en0");
    // With no qualifying interface the device is expected to map "en0" to index 0.
    if (expected.empty()) {
        EXPECT_EQ(index, 0u) << "no interface with a hardware address: none";
        return;
    }
    EXPECT_EQ(index, ::if_nametoindex(expected.c_str()));
    auto address = device->linkLevelAddress(index);
    ASSERT_TRUE(address);
    EXPECT_EQ(macText(*address), readLine("/sys/class/net/" + expected + "/address"));
}

TEST(Device, a_chosen_interface_or_none)
{
    auto device = Device::currentDevice();
    device->setPrimaryInterface("lo");
    unsigned loopback = device->interfaceIndex("en0");
    EXPECT_EQ(loopback, ::if_nametoindex("lo"));
    EXPECT_EQ(device->interfaceIndex("lo"), loopback) << "Linux names work as they are";
    auto address = device->linkLevelAddress(loopback);
    ASSERT_TRUE(address);
    // Loopback's all-zero address is still returned here, though expectedPrimaryInterface never
    // picks such an interface.
    EXPECT_EQ(macText(*address), "00:00:00:00:00:00");

    device->setPrimaryInterface("no-such-if0");
    EXPECT_EQ(device->interfaceIndex("en0"), 0u);
    EXPECT_EQ(device->linkLevelAddress(0), std::nullopt);
    EXPECT_EQ(device->linkLevelAddress(999999), std::nullopt);
}

TEST(Device, ipv4_interfaces_leave_out_loopback_and_call_the_primary_one_en0)
{
    auto device = Device::currentDevice();
    std::vector<std::string> names = device->ipv4InterfaceNames();
    std::string primary = expectedPrimaryInterface();
    for (const std::string& name : names) {
        EXPECT_NE(name, "lo");
        EXPECT_NE(name, primary) << "the primary interface goes by its platform name";
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
    if (std::find(names.begin(), names.end(), "en0") != names.end()) {
        EXPECT_FALSE(primary.empty());
    }

    device->setIPv4InterfaceNames(std::vector<std::string>{"pdp_ip0", "en0"});
    EXPECT_EQ(device->ipv4InterfaceNames(), (std::vector<std::string>{"pdp_ip0", "en0"}));
    device->setIPv4InterfaceNames(std::vector<std::string>{});
    EXPECT_TRUE(device->ipv4InterfaceNames().empty()) << "flight mode: loopback only";
    // Dropping the override gives back the list read at the start of the test.
    device->reset();
    EXPECT_EQ(device->ipv4InterfaceNames(), names);
}

TEST(Device, a_screen_mode_apart_from_the_scaled_bounds)
{
    using ui::ScreenMode;
    using ui::Size;
    auto screen = ui::Screen::mainScreen();
    screen->setSize(Size{375, 667});
    screen->setCurrentMode(ScreenMode{Size{1080, 1920}});
    EXPECT_EQ(screen->currentMode().size, (Size{1080, 1920}));
    EXPECT_EQ(screen->bounds().size, (Size{375, 667}));
    screen->setCurrentMode(std::nullopt);
    // With no mode set, the mode follows the bounds, here doubled: 375 x 667 gives 750 x 1334.
    EXPECT_EQ(screen->currentMode().size, (Size{750, 1334}));
    screen->setCurrentMode(ScreenMode{Size{1, 1}});
    screen->reset();
    EXPECT_EQ(screen->currentMode().size, (Size{640, 1136}));
}
