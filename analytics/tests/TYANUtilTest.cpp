// The device and application facts the analytics client reports, through its facade: screen,
// time zone, network access, identifiers, the optional frameworks found by name, the bundle and
// locale facts, and the string and digest helpers.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "analytics/Encode/TYANUtils.h"
#include "analytics/TYANProtocolData.h"
#include "analytics/TYANSharedUDID.h"
#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "foundation/Error.h"
#include "foundation/Locale.h"
#include "foundation/Sandbox.h"
#include "foundation/TimeZone.h"
#include "foundation/UUID.h"
#include "foundation/UserDefaults.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "support/AdvertisingIdentifier.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

using ui::Device;
using ui::Screen;

// Runs `body` with standard output captured; answers what it printed.
template <class F> std::string capturedStdout(F body)
{
    // Flushing first keeps output buffered before the capture out of the result; flushing again
    // after the body makes sure what it printed reaches the capture before it is read back.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// True only for exactly 32 characters drawn from digits and capital A to F; lower-case hex or a
// 36-character hyphenated UUID does not pass.
bool isUpperHex32(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// A system root of the test's own, where the optional frameworks and marker paths may be made.
std::string systemRoot()
{
    // The directory lives under the sandbox's temporary directory, and create_directories does
    // nothing when it already exists, so every test that calls this gets the same root, holding
    // whatever earlier calls left in it.
    std::string root = ns::Sandbox::temporaryDirectory() + "/system-root";
    std::filesystem::create_directories(root);
    // Setting the root on TYANProtocolData makes its framework and marker-path lookups resolve
    // under this directory, so creating or removing entries here changes what the facade reports.
    TYANProtocolData::setSystemRootForTesting(root);
    return root;
}

// An empty "<name>.framework" directory under System/Library/Frameworks of the root is all these
// tests create to make a framework count as present.
void installFramework(const std::string& root, const std::string& name)
{
    std::filesystem::create_directories(root + "/System/Library/Frameworks/" + name + ".framework");
}

// The telephony framework's classes.
class FakeCarrier : public ns::Object {
public:
    // The name returned here must equal the name given to rt::describe below, which is how the
    // runtime finds the methods registered for the class.
    std::string className() const override { return "QVFakeCarrier"; }
};

class FakeNetworkInfo : public ns::Object {
public:
    // The facade reaches this class by the name CTTelephonyNetworkInfo, so it must match the
    // describe call that gives it subscriberCellularProvider.
    std::string className() const override { return "CTTelephonyNetworkInfo"; }
};

// The store's product sheet: a screen that answers its load with what the test says.
class FakeStoreSheet : public ui::ViewController {
public:
    // Static so the registered lambdas, which receive only the instance, can read it; a test sets
    // it before each presentation to choose whether the load succeeds or fails.
    static inline bool loads = true;
    // Records the parameters of the most recent load so a test can check what the caller asked the
    // store for.
    static inline ns::Dictionary lastParameters;
    // Holds the last delegate passed to setDelegate:; being static it outlives the test, so the
    // store test clears it when done.
    static inline rt::Id lastDelegate;
    std::string className() const override { return "SKStoreProductViewController"; }
};

// Runs once during static initialization of this file, registering the three fakes with the
// runtime under their class names before any test uses them; the lambda answers true only to give
// the constant a value.
const bool kFakesDescribed = [] {
    rt::describe<FakeCarrier>("QVFakeCarrier", [](rt::ClassBuilder<FakeCarrier>& carrier) {
        // Every carrier answers the same fixed name, which the carrier test expects back from
        // carrierString once the telephony framework is present.
        carrier.method("carrierName", [](FakeCarrier&) { return std::string("中国移动"); });
    });
    rt::describe<FakeNetworkInfo>(
        "CTTelephonyNetworkInfo", [](rt::ClassBuilder<FakeNetworkInfo>& info) {
            // Each call hands out a new carrier wrapped in an rt::Id, as the telephony class would
            // return its provider object.
            info.method("subscriberCellularProvider",
                        [](FakeNetworkInfo&) { return rt::Id(std::make_shared<FakeCarrier>()); });
        });
    rt::describe<FakeStoreSheet>(
        "SKStoreProductViewController", [](rt::ClassBuilder<FakeStoreSheet>& sheet) {
            sheet.method("setDelegate:", [](FakeStoreSheet&, const rt::Id& delegate) {
                FakeStoreSheet::lastDelegate = delegate;
            });
            sheet.method(
                "loadProductWithParameters:completionBlock:",
                [](FakeStoreSheet&, const ns::Value& parameters, const rt::BlockRef& block) {
                    // The load records its parameters, then answers through the completion block
                    // at once with the loads flag; when loads is false it also passes an error in
                    // SKErrorDomain with code 0, otherwise an empty rt::Id.
                    FakeStoreSheet::lastParameters = parameters.asDictionary();
                    rt::Id error;
                    if (!FakeStoreSheet::loads)
                        error = std::make_shared<ns::Error>("SKErrorDomain", 0);
                    rt::callBlock(block, FakeStoreSheet::loads, error);
                });
        });
    return true;
}();

class TYANUtilTest : public ::testing::Test {
protected:
    // Naming the flag in SetUp ties every test of the fixture to the registrations above.
    void SetUp() override { (void)kFakesDescribed; }
};

TEST_F(TYANUtilTest, resolution_comes_from_the_mode_and_pixels_from_the_scaled_bounds)
{
    auto screen = Screen::mainScreen();
    screen->setSize(ui::Size{375, 667});
    // The string puts height before width: 1334 x 750 here, twice the 667 by 375 points.
    EXPECT_EQ(TYANUtil::resolutionString(), "1334 x 750");
    EXPECT_EQ(TYANUtil::resolutionHeight(), 1334);
    EXPECT_EQ(TYANUtil::resolutionWidth(), 750);

    // A panel whose mode differs from its scaled bounds: each keeps its own source.
    screen->setCurrentMode(ui::ScreenMode{ui::Size{1080, 1920}});
    // After the mode is set to 1080 by 1920 and the scale to 2.5, the string follows the mode
    // while height and width follow bounds times scale: 667 × 2.5 = 1667.5 and 375 × 2.5 = 937.5,
    // each cut to a whole pixel.
    screen->setScale(2.5);
    EXPECT_EQ(TYANUtil::resolutionString(), "1920 x 1080");
    EXPECT_EQ(TYANUtil::resolutionHeight(), 1667) << "667 x 2.5, truncated";
    EXPECT_EQ(TYANUtil::resolutionWidth(), 937);
}

TEST_F(TYANUtilTest, time_zones_in_whole_hours_toward_zero)
{
    struct Case {
        int seconds;
        const char* text;
        int hours;
    };
    // Offsets are seconds from GMT and the expected hours drop any fraction toward zero: -12600 is
    // -3.5 hours and gives -3, 20700 is 5.75 and gives 5, 19800 is 5.5 and gives 5, and -1800 is
    // -0.5 and gives 0 rather than -1.
    const Case cases[] = {{-12600, "-3", -3}, {20700, "5", 5}, {28800, "8", 8},
                          {19800, "5", 5},    {0, "0", 0},     {-1800, "0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The scoped default restores the previous zone when the loop body ends, so each case sees
        // only its own offset.
        ns::TimeZone::ScopedDefault zone(*ns::TimeZone::forSecondsFromGMT(c.seconds));
        EXPECT_EQ(TYANUtil::timezoneString(), c.text);
        EXPECT_EQ(TYANUtil::timezone(), c.hours);
    }
}

TEST_F(TYANUtilTest, dates_and_times_in_the_default_time_zone)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    // The manual clock fixes the current moment at 09:05:02 local time in Shanghai; the
    // quarter-second advance shows in the millisecond text as .250 while the plain time keeps
    // whole seconds.
    ns::testing::ManualClock clock(ns::testing::localDate(2015, 3, 7, 9, 5, 2));
    clock.advance(0.25);
    EXPECT_EQ(TYANUtil::dateString(), "2015-03-07");
    EXPECT_EQ(TYANUtil::timeString(), "09:05:02");
    EXPECT_EQ(TYANProtocolData::timeMSString(), "09:05:02.250");

    // The texts are kept between calls: they must still follow the clock and the zone.
    clock.advance(0.749);
    EXPECT_EQ(TYANUtil::timeString(), "09:05:02");
    EXPECT_EQ(TYANProtocolData::timeMSString(), "09:05:02.999");
    clock.advance(0.001);
    EXPECT_EQ(TYANUtil::timeString(), "09:05:03");
    clock.set(ns::testing::localDate(2015, 3, 7, 23, 59, 59));
    EXPECT_EQ(TYANUtil::dateString(), "2015-03-07");
    // Tokyo is one hour ahead of Shanghai, so 23:59:59 on the 7th becomes 00:59:59 on the 8th;
    // both date and time must follow a zone change made after the earlier calls.
    ns::TimeZone::ScopedDefault tokyo(*ns::TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(TYANUtil::dateString(), "2015-03-08");
    EXPECT_EQ(TYANUtil::timeString(), "00:59:59");
}

TEST_F(TYANUtilTest, network_access_from_the_ipv4_interfaces)
{
    auto device = Device::currentDevice();
    device->setMachine("iPhone7,2");
    struct Case {
        std::vector<std::string> interfaces;
        const char* access;
    };
    // en0 present means Wi-Fi even alongside the cellular pdp_ip0; pdp_ip0 alone means cellular;
    // no IPv4 interface at all gives an empty string.
    const Case cases[] = {
        {{"pdp_ip0", "en0"}, "WiFi"},
        {{"pdp_ip0"}, "CellNetwork"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        device->setIPv4InterfaceNames(c.interfaces);
        EXPECT_EQ(TYANUtil::accessString(), c.access);
    }
    // A simulator always answers Wi-Fi.
    device->setMachine("x86_64");
    EXPECT_EQ(TYANUtil::accessString(), "WiFi");
    device->setMachine("iPhone7,2");
    // Either sign marks a simulator: the x86_64 machine name above, or this model name with a
    // phone's machine name; the interfaces left from the last case, none at all, would otherwise
    // give an empty string.
    device->setModel("iPhone Simulator");
    EXPECT_EQ(TYANUtil::accessString(), "WiFi");
}

TEST_F(TYANUtilTest, device_identifiers_and_descriptions)
{
    auto device = Device::currentDevice();
    device->setMachine("iPhone7,2");
    device->setSystemVersion("8.1.2");
    EXPECT_EQ(TYANUtil::deviceModelString(), "iPhone7,2");
    EXPECT_EQ(TYANUtil::osString(), "iOS");
    EXPECT_EQ(TYANUtil::osVersionString(), "8.1.2");
    // The hardware address is expected as the fixed 02:00:00:00:00:00 text, whatever the device.
    EXPECT_EQ(TYANUtil::deviceMacAddressString(), "02:00:00:00:00:00");
    EXPECT_EQ(TYANUtil::sdkVersionString(), "3.6.4");
    EXPECT_EQ(TYANUtil::sdkTypeString(), "iOS");
    // isDebugging is expected to answer true in this test build.
    EXPECT_TRUE(TYANUtil::isDebugging());

    auto vendor = ns::UUID();
    device->setIdentifierForVendor(vendor);
    EXPECT_EQ(TYANUtil::idfv(), vendor.UUIDString());
    // With no vendor identifier the facade answers an empty string, not an absent value.
    device->setIdentifierForVendor(std::nullopt);
    EXPECT_EQ(TYANUtil::idfv(), "");

    // The idiom starts as something other than Pad, and isPad follows a change to it without
    // keeping an earlier answer.
    EXPECT_FALSE(TYANUtil::isPad());
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    EXPECT_TRUE(TYANUtil::isPad());

    // The facade's shared UDID must be the same value TYANSharedUDID produces directly.
    EXPECT_EQ(TYANUtil::sharedUDIDString(), TYANSharedUDID::value());

    // Unknown until someone asks for orientation notices; then upright is "0".
    EXPECT_EQ(TYANProtocolData::orientationString(), "1");
    device->beginGeneratingDeviceOrientationNotifications();
    EXPECT_EQ(TYANProtocolData::orientationString(), "0");
    // Both portrait orientations, upright and upside down, give "0"; landscape gives "1", the same
    // text as the unknown state before notices began.
    device->setOrientation(ui::DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(TYANProtocolData::orientationString(), "0");
    device->setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(TYANProtocolData::orientationString(), "1");
    // Ending the notices balances the begin call above on the shared device.
    device->endGeneratingDeviceOrientationNotifications();
}

TEST_F(TYANUtilTest, the_wifi_hardware_address_or_a_printed_failure)
{
    auto device = Device::currentDevice();
    device->setPrimaryInterface("lo");
    // The loopback interface has no hardware address, and the text comes back as all zeros rather
    // than absent.
    EXPECT_EQ(TYANProtocolData::deviceMacString(), "00:00:00:00:00:00");
    device->setPrimaryInterface("no-such-if0");
    std::optional<std::string> address;
    // For an interface name the system cannot resolve, the answer is absent and the failure is
    // printed to standard output, so the call runs inside the capture.
    std::string printed = capturedStdout([&] { address = TYANProtocolData::deviceMacString(); });
    EXPECT_FALSE(address);
    EXPECT_EQ(printed, "Error: if_nametoindex error\n");
}

TEST_F(TYANUtilTest, a_modified_system_is_known_by_its_marker_paths)
{
    std::string root = systemRoot();
    // With no marker path present under the root, the check answers NO.
    EXPECT_FALSE(TYANUtil::isDeviceJailBreak());
    EXPECT_EQ(TYANUtil::deviceJailBreakString(), "NO");
    for (const std::string& marker : TYANProtocolData::jailBreakMarkers()) {
        SCOPED_TRACE(marker);
        // Each marker alone is enough for YES; creating it under the test root makes it visible
        // through the root set by systemRoot.
        std::filesystem::create_directories(root + marker);
        EXPECT_TRUE(TYANUtil::isDeviceJailBreak());
        EXPECT_EQ(TYANUtil::deviceJailBreakString(), "YES");
        // Removing the marker before the next one is tried keeps each case from passing on an
        // earlier marker.
        std::filesystem::remove_all(root + marker);
    }
}

TEST_F(TYANUtilTest, the_advertising_identifier_whatever_the_tracking_setting)
{
    std::string root = systemRoot();
    // With no advertising identifier set up under the root, the answer is an empty string.
    EXPECT_EQ(TYANUtil::idfa(), "") << "no advertising framework";

    const char* identifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    analytics::testing::setAdvertisingIdentifier(root, identifier);
    EXPECT_EQ(TYANUtil::idfa(), identifier);
    // The third argument turns tracking off, yet the identifier still comes back unchanged.
    analytics::testing::setAdvertisingIdentifier(root, identifier, false);
    EXPECT_EQ(TYANUtil::idfa(), identifier) << "the user limited ad tracking";
}

TEST_F(TYANUtilTest, the_carrier_through_the_telephony_classes)
{
    std::string root = systemRoot();
    // Before CoreTelephony is installed under the root the carrier is an empty string, even though
    // the fake classes are registered.
    EXPECT_EQ(TYANUtil::carrierString(), "");
    installFramework(root, "CoreTelephony");
    EXPECT_EQ(TYANUtil::carrierString(), "中国移动");
}

TEST_F(TYANUtilTest, the_store_sheet_is_shown_when_it_loads)
{
    std::string root = systemRoot();
    auto window = std::make_shared<ui::Window>();
    auto presenter = std::make_shared<ui::ViewController>();
    window->setRootViewController(presenter);
    // The presenter becomes the key window's root controller, so it is on screen and able to
    // present the sheet.
    window->makeKeyAndVisible();

    struct Answer {
        bool result = false;
        std::optional<ns::Error> error;
        int calls = 0;
    } answer;
    // The completion records its arguments and counts calls, so the test can see whether it ran
    // and how many times across the three presentations.
    auto completion = [&answer](bool result, std::optional<ns::Error> error) {
        answer.result = result;
        answer.error = std::move(error);
        ++answer.calls;
    };
    // With no StoreKit framework under the root the call neither loads a sheet nor calls the
    // completion.
    TYANUtils::presentStoreProductForApp("414478124", presenter, completion);
    EXPECT_EQ(answer.calls, 0) << "no store framework: nothing happens";

    installFramework(root, "StoreKit");
    // A failing load: the fake answers false with an error, the completion sees exactly that, and
    // nothing is presented on the presenter.
    FakeStoreSheet::loads = false;
    TYANUtils::presentStoreProductForApp("414478124", presenter, completion);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.result);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain(), "SKErrorDomain");
    // The app identifier travels as the only entry, under "id", and the presenter is made the
    // sheet's delegate before the load.
    EXPECT_EQ(FakeStoreSheet::lastParameters, (ns::Dictionary{{"id", "414478124"}}));
    EXPECT_EQ(FakeStoreSheet::lastDelegate, rt::Id(presenter));
    EXPECT_FALSE(presenter->presentedViewController());

    FakeStoreSheet::loads = true;
    // With a successful load the completion gets true and no error, and the sheet is presented on
    // the presenter.
    TYANUtils::presentStoreProductForApp("414478124", presenter, completion);
    EXPECT_EQ(answer.calls, 2);
    EXPECT_TRUE(answer.result);
    EXPECT_FALSE(answer.error);
    auto shown = presenter->presentedViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className(), "SKStoreProductViewController");
    // Clearing the static delegate keeps this test's presenter out of later tests.
    FakeStoreSheet::lastDelegate.reset();
}

TEST_F(TYANUtilTest, bundle_and_locale_facts)
{
    // These values come from the test app's bundle.
    EXPECT_EQ(TYANUtil::appPackageNameString(), "com.quorvane.app");
    EXPECT_EQ(TYANUtil::appDisplayNameString(), "Quorvane");
    EXPECT_EQ(TYANUtil::appShortVersionString(), "3.2");
    EXPECT_EQ(TYANProtocolData::appBundleVersionString(), "3.2");

    // Without a version set in the settings, appVersionString answers the bundle's short version.
    EXPECT_EQ(TYANUtil::appVersionString(), "3.2") << "the settings start from the bundle";
    TrackleApp::setSharedAppVersion("3.2.1-beta");
    EXPECT_EQ(TYANUtil::appVersionString(), "3.2.1-beta");
    // A version of only whitespace is ignored by setSharedAppVersion, keeping 3.2.1-beta.
    TrackleApp::setSharedAppVersion(" \n");
    EXPECT_EQ(TYANUtil::appVersionString(), "3.2.1-beta") << "an empty version is ignored";
    // An empty version set on the instance, unlike the shared setter above, brings the answer back
    // to the bundle's 3.2.
    TrackleApp::sharedInstance()->setAppVersion("");
    EXPECT_EQ(TYANUtil::appVersionString(), "3.2");

    ns::Locale::setCurrent(ns::Locale("zh_CN"));
    EXPECT_EQ(TYANUtil::countryString(), "CN");
    ns::Locale::setCurrent(ns::Locale("zh"));
    // A locale with a language and no region has no country, giving an empty string.
    EXPECT_EQ(TYANUtil::countryString(), "");
    ns::Locale::setCurrent(std::nullopt);
    // With no current locale set, the language comes from the first entry of AppleLanguages in the
    // standard defaults, kept whole with its script and region.
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{"zh-Hans-CN", "en"},
                                                        "AppleLanguages");
    EXPECT_EQ(TYANUtil::languageString(), "zh-Hans-CN");
}

TEST_F(TYANUtilTest, strings_cut_to_a_byte_length_never_split_a_character)
{
    // Each of the three characters takes three bytes in UTF-8, nine in all.
    const std::string three = "月经期";
    struct Case {
        std::string text;
        int32_t limit;
        std::string cut;
    };
    // Limits count bytes: 5 keeps only the first character because the second would end at byte 6,
    // and 6 keeps two. A limit of 0, below zero, at least the length, or too small for even the
    // first character, as 2 is, returns the text whole. "abc" at 2 keeps "ab"; "a" then a
    // four-byte character at 4 keeps only "a", as the second would end at byte 5.
    const Case cases[] = {
        {three, 5, "月"},  {three, 6, "月经"}, {three, 9, three}, {three, 0, three},
        {three, 2, three}, {three, -1, three}, {"abc", 2, "ab"},  {"a\xF0\x9F\x98\x80", 4, "a"},
        {"", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.limit));
        EXPECT_EQ(TYANUtil::getString(c.text, c.limit), c.cut);
    }
}

TEST_F(TYANUtilTest, empty_strings_digests_and_session_ids)
{
    // Whitespace counts as empty, including tab and the ideographic space U+3000, as do null and
    // an absent value; the number 0 is not empty.
    EXPECT_TRUE(TYANUtil::isEmptyString("  \n"));
    EXPECT_TRUE(TYANUtil::isEmptyString(ns::null));
    EXPECT_TRUE(TYANUtil::isEmptyString(ns::Value()));
    EXPECT_TRUE(TYANUtil::isEmptyString("\t\u3000"));
    EXPECT_FALSE(TYANUtil::isEmptyString("a"));
    EXPECT_FALSE(TYANUtil::isEmptyString(0));
    // returnCheck turns an absent value into an empty string but hands null back as null.
    EXPECT_EQ(TYANUtil::returnCheck(ns::Value()), ns::Value(""));
    EXPECT_EQ(TYANUtil::returnCheck(ns::null), ns::Value(ns::null));

    // md5 answers upper-case hex, while bytesToHexString below gives lower case for the same 16
    // bytes.
    EXPECT_EQ(TYANUtil::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(TYANUtil::md5("abc"), TYANProtocolData::md5Value("abc"));
    ns::Data digest = TYANUtil::md5DataWithData(ns::Data::fromString("abc"));
    EXPECT_EQ(TYANUtil::bytesToHexString(digest.span()), "900150983cd24fb0d6963f7d28e17f72");
    auto bytes = TYANUtil::md5BytesWithString("abc");
    EXPECT_EQ(TYANUtil::bytesToHexString(bytes), "900150983cd24fb0d6963f7d28e17f72");
    // No bytes give an empty string.
    EXPECT_EQ(TYANUtil::bytesToHexString({}), "");
    EXPECT_EQ(TYANUtil::sha1WithString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(TYANUtil::sha1WithData(ns::Data::fromString("abc")),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    // UUIDString is the 36-character hyphenated form; UUIDMD5String is expected as 32 upper-case
    // hex digits.
    EXPECT_EQ(TYANProtocolData::UUIDString().size(), 36u);
    EXPECT_TRUE(isUpperHex32(TYANProtocolData::UUIDMD5String()));

    // "bcd" is expected to decode to "abc", and an empty string stays empty.
    EXPECT_EQ(TYANUtil::umStringDecode("bcd"), "abc");
    EXPECT_EQ(TYANUtil::umStringDecode(""), "");

    // The session identifiers are taken after an app key is set; twenty calls must give twenty
    // different 32-digit upper-case hex strings, which the set's size checks.
    TrackleApp::sharedInstance()->setAppid("K");
    std::set<std::string> sessions;
    for (int i = 0; i < 20; ++i) {
        std::string session = TYANUtil::sessionId();
        EXPECT_TRUE(isUpperHex32(session)) << session;
        sessions.insert(session);
    }
    EXPECT_EQ(sessions.size(), 20u);
}

} // namespace
