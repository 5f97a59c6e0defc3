/*
 * Tests of the shared location service, which drive it through a scripted LocationProvider and a
 * hand-advanced clock and count what it posts with one NotificationSpy per notification. Each test
 * starts a request, drains the main loop so the queued provider callbacks run, then advances the
 * clock to reach the 60 s guard. location() answers the same singleton in every test, so cached
 * fixes, managers and geocoders carry over, and the first test compares counts before and after
 * each case. The fixture's destructor reloads the shared BrimolaSetting, so a log switch set here
 * does not reach the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/BrimolaSetting.h"
#include "core/ZolSimpleLocation.h"
#include "corelocation/LocationError.h"
#include "corelocation/LocationManager.h"
#include "corelocation/LocationProvider.h"
#include "foundation/Error.h"
#include "testmain/LogCapture.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"

using cl::LocationProvider;
using ns::testing::NotificationSpy;

namespace {

// The base fix, which is also the placemark's location; the address test expects it logged as
// "+31.230400" and "+121.473700".
constexpr cl::Coordinate2D kShanghai{31.2304, 121.4737};

// Copies the current params, or an empty dictionary when there are none, changes the one key and
// stores the copy back through setParams; the fixture's reload undoes it.
void setLogSwitch(bool on)
{
    const auto& setting = BrimolaSetting::sharedSetting();
    auto params = setting->params().value_or(ns::Dictionary()).copy();
    params.set(BrimolaSetting::kEnableLogKey, on);
    setting->setParams(params);
}

// Substring match on any captured line, so a prefix such as "geocoder error:" is enough.
bool logged(const ns::testing::LogCapture& log, const std::string& text)
{
    auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// Every notification of the service, counted while the fixture lives.
class ZolSimpleLocationTest : public ::testing::Test {
protected:
    // Reloading restores the settings resource after setLogSwitch has changed it.
    ~ZolSimpleLocationTest() override { BrimolaSetting::sharedSetting()->reload(); }

    std::shared_ptr<ZolSimpleLocation> location() { return ZolSimpleLocation::shareLocation(); }

    // The tests move it by hand, in steps such as 59.9 then 0.1, to land exactly on the guard's 60
    // s mark.
    ns::testing::ManualClock clock;
    // Each spy counts only from its own construction, so counts start at zero in every test.
    NotificationSpy got{ZolSimpleLocation::kCoordinateIsGotNotification};
    NotificationSpy address{ZolSimpleLocation::kAddressIsGotNotification};
    NotificationSpy timedOut{ZolSimpleLocation::kCoordinateTimeoutNotification};
    NotificationSpy denied{ZolSimpleLocation::kCoordinateDeniedNotification};
    NotificationSpy notEnabled{ZolSimpleLocation::kCoordinateNotEnabledNotification};
};

} // namespace

TEST_F(ZolSimpleLocationTest, a_fix_half_an_hour_away_from_now_is_ignored_and_the_guard_times_out)
{
    // A fix is accepted when it lies less than 1800 s from now on either side: 1799.9 passes and
    // 1800 fails, and the same holds for fixes in the future.
    struct Case {
        double age; // seconds before now; negative: after now
        bool accepted;
    } cases[] = {{1799, true},  {1799.9, true},  {-1799, true}, {0, true},
                 {1800, false}, {1800.5, false}, {-1800, false}};
    // Rises by 0.01 per case, so the seven cases reach 31.3004 and no fix repeats an earlier one.
    double latitude = kShanghai.latitude;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        // Each fix lies a kilometre from the last, beyond the 500 m distance filter.
        latitude += 0.01;
        // Resets the provider and clears the cached location, so every case starts with no fix.
        LocationProvider::reset();
        location()->setCachedLocation(std::nullopt);
        size_t gotBefore = got.count();
        size_t timedOutBefore = timedOut.count();
        // The timestamp is now minus age, so a negative age dates the fix in the future.
        LocationProvider::scriptFix({latitude, kShanghai.longitude}, 0,
                                    ns::Date::now().addingTimeInterval(-c.age));
        location()->requestCoordinate();
        ns::testing::drainMainLoop();

        EXPECT_EQ(got.count() - gotBefore, c.accepted ? 1u : 0u);
        EXPECT_EQ(location()->cachedLocation().has_value(), c.accepted);
        EXPECT_EQ(location()->locationManager()->isUpdatingLocation(), !c.accepted)
            << "an accepted fix stops the updates";

        // 59.9 s posts nothing and the remaining 0.1 s posts the timeout, so the guard fires at
        // exactly 60 s.
        clock.advance(59.9);
        ns::testing::drainMainLoop();
        EXPECT_EQ(timedOut.count(), timedOutBefore);
        clock.advance(0.1);
        ns::testing::drainMainLoop();
        EXPECT_EQ(timedOut.count() - timedOutBefore, c.accepted ? 0u : 1u)
            << "the guard ends at 60 s and finds the fix, if any";
        // After 60 s every case ends the same way: the timer is gone and the updates have stopped.
        EXPECT_FALSE(location()->locationTimer());
        EXPECT_FALSE(location()->locationManager()->isUpdatingLocation());
    }
    // Coordinate requests post no address notification.
    EXPECT_EQ(address.count(), 0u);

    // The request asks for a rough position.
    EXPECT_EQ(location()->locationManager()->desiredAccuracy(),
              cl::kLocationAccuracyThreeKilometers);
    EXPECT_EQ(location()->locationManager()->distanceFilter(), 500);
}

// Covers three error paths: a position that is not known yet, refused access, and any other
// failure.
TEST_F(ZolSimpleLocationTest, unknown_waits_refused_ends_the_guard_and_other_errors_alert)
{
    // Not known yet: no alert, updates go on, and the guard gives up at 60 s.
    LocationProvider::scriptTimeOut(10);
    location()->requestCoordinate();
    // 10 s here plus 50 s below makes 60 s, the guard's mark, with updates still running until
    // then.
    clock.advance(10);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(ui::testing::visibleAlert());
    EXPECT_TRUE(location()->locationManager()->isUpdatingLocation());
    clock.advance(50);
    ns::testing::drainMainLoop();
    EXPECT_EQ(timedOut.count(), 1u);

    // Refused: "CoordinateDenied", and the guard posts nothing later.
    LocationProvider::reset();
    // Refusal posts "CoordinateDenied" and stops the updates, and the extra 60 s below shows that
    // the guard was cancelled as well.
    LocationProvider::setUserAllowsAccess(false);
    location()->requestCoordinate();
    ns::testing::drainMainLoop();
    EXPECT_EQ(denied.count(), 1u);
    EXPECT_FALSE(location()->locationManager()->isUpdatingLocation());
    clock.advance(60);
    ns::testing::drainMainLoop();
    EXPECT_EQ(timedOut.count(), 1u);

    // Any other failure: an alert, updates stop, the guard runs on.
    LocationProvider::reset();
    location()->requestCoordinate();
    auto manager = location()->locationManager();
    // Calls the delegate method directly with a network error, without the provider; the alert's
    // message is the error's description.
    location()->didFailWithError(
        *manager, ns::Error::withDescription(cl::kErrorDomain, cl::kErrorNetwork, "No network"));
    ASSERT_FALSE(ui::testing::shownAlerts().empty());
    const auto& alert = ui::testing::shownAlerts().back();
    EXPECT_EQ(alert.title, "Error retrieving location");
    EXPECT_EQ(alert.message, "No network");
    EXPECT_EQ(alert.buttonTitles, std::vector<std::string>{"OK"});
    EXPECT_FALSE(manager->isUpdatingLocation());
    clock.advance(60);
    ns::testing::drainMainLoop();
    // The count rises to 2 because, after an alert, the guard still fires.
    EXPECT_EQ(timedOut.count(), 2u);
    EXPECT_EQ(denied.count(), 1u);
    EXPECT_EQ(got.count(), 0u);
}

TEST_F(ZolSimpleLocationTest, services_off_are_announced_whatever_the_log_switch)
{
    // Runs with the switch off and on: the notification is posted both times, but the log line
    // appears only when the switch is on.
    for (bool logOn : {false, true}) {
        setLogSwitch(logOn);
        LocationProvider::setServicesEnabled(false);
        // Created after the switch is set, so each pass sees only its own lines.
        ns::testing::LogCapture log;
        size_t before = notEnabled.count();
        location()->requestCoordinate();
        EXPECT_EQ(notEnabled.count(), before + 1) << logOn;
        EXPECT_EQ(logged(log, "Location service is not enable"), logOn);
        // No manager is created when services are off.
        EXPECT_FALSE(location()->locationManager()) << "nothing was started";
    }
}

TEST_F(ZolSimpleLocationTest, an_address_request_geocodes_the_fix)
{
    // The log line checked below joins these fields as "1600 Nanjing East Road,Shanghai Shanghai".
    const cl::Placemark placemark{"1600", "Nanjing East Road", "Shanghai", "Shanghai", kShanghai};
    LocationProvider::addPlacemark(placemark);
    LocationProvider::scriptFix(kShanghai);
    ns::testing::LogCapture log;
    location()->requestAddress();
    // Geocoding completes asynchronously, so the loop runs until the address notification arrives.
    ns::testing::runMainLoopUntil([&] { return address.count() > 0; });
    EXPECT_EQ(got.count(), 0u) << "an address request announces the address only";
    EXPECT_EQ(location()->cachedPlacemark(), placemark);
    EXPECT_TRUE(logged(log, "1600 Nanjing East Road,Shanghai Shanghai"));
    EXPECT_TRUE(logged(log, "latitude +31.230400, longitude +121.473700"));

    // Far from every known address: only a trace.
    LocationProvider::scriptFix(cl::Coordinate2D{-33.8688, 151.2093});
    location()->requestAddress();
    // The cached placemark is cleared synchronously, before the main loop runs.
    EXPECT_FALSE(location()->cachedPlacemark()) << "a new address request forgets the last";
    // A failed lookup is only logged, so the address count stays at 1.
    ns::testing::runMainLoopUntil([&] { return logged(log, "geocoder error:"); });
    EXPECT_EQ(address.count(), 1u);

    // A fix alone drops the geocoder.
    LocationProvider::scriptFix(kShanghai);
    // requestCoordinate drops the geocoder at once; the fix is reported only after the loop is
    // drained.
    location()->requestCoordinate();
    EXPECT_FALSE(location()->geocoder());
    ns::testing::drainMainLoop();
    EXPECT_EQ(got.count(), 1u);
}
