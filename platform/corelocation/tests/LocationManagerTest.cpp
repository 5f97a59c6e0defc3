/*
 * Drives LocationManager, Location and Geocoder through scripted LocationProvider behaviour and
 * checks what reaches delegates and completion handlers. Tests that depend on delays use a
 * ManualClock and drain the main loop by hand, so each test decides exactly when pending
 * deliveries run. RecordingDelegate logs each callback as a short string ("fix", "error N",
 * "status N") and notes whether it came on the main thread. Fixture wires a RecordingDelegate to a
 * fresh manager. Scripts are set before a fixture's manager starts, since a start takes whatever
 * script is current at that moment.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corelocation/Geocoder.h"
#include "corelocation/LocationError.h"
#include "corelocation/LocationManager.h"
#include "corelocation/LocationManagerDelegate.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/Testing.h"
#include "testmain/Testing.h"

using namespace cl;

namespace {

constexpr Coordinate2D kShanghai{31.2304, 121.4737};
constexpr Coordinate2D kPudong{31.2231, 121.5397}; // about 6.3 km east of kShanghai

// Records what a manager tells its delegate, and whether each call came on the main thread.
class RecordingDelegate : public LocationManagerDelegate {
public:
    // A call may carry several locations and all are appended, so `fixes` counts locations rather
    // than calls.
    void didUpdateLocations(LocationManager&, const std::vector<Location>& locations) override
    {
        record("fix");
        fixes.insert(fixes.end(), locations.begin(), locations.end());
    }
    void didFailWithError(LocationManager&, const ns::Error& error) override
    {
        // The code is logged so the tests can match errors by number, as "error 1" for a refusal.
        record("error " + std::to_string(error.code()));
        errors.push_back(error);
    }
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override
    {
        // The status is logged as its integer value, so the tests below expect 3 after the user
        // allows and 2 after a refusal.
        record("status " + std::to_string(static_cast<int>(status)));
    }

    std::vector<std::string> events;
    std::vector<Location> fixes;
    std::vector<ns::Error> errors;
    // Starts true and becomes false for good once any callback arrives off the main thread.
    bool allOnMainThread = true;

private:
    void record(std::string event)
    {
        allOnMainThread = allOnMainThread && ns::isMainThread();
        events.push_back(std::move(event));
    }
};

// Each fixture owns its own manager and delegate, and its 500 m distance filter is the threshold
// the distance filter test measures against.
struct Fixture {
    std::shared_ptr<LocationManager> manager = LocationManager::make();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    Fixture()
    {
        manager->setDelegate(delegate);
        manager->setDesiredAccuracy(kLocationAccuracyThreeKilometers);
        manager->setDistanceFilter(500);
    }
};

using Events = std::vector<std::string>;

} // namespace

TEST(LocationManager, a_scripted_fix_reaches_the_delegate_on_the_main_loop_after_its_delay)
{
    ns::testing::ManualClock clock;
    LocationProvider::scriptFix(kShanghai, 5);
    Fixture f;
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::NotDetermined);
    f.manager->startUpdatingLocation();
    EXPECT_TRUE(f.delegate->events.empty()) << "nothing is called from inside the start";

    // This first drain only settles the authorisation question, because the fix is still 5 s away
    // on the manual clock.
    ns::testing::drainMainLoop();
    EXPECT_EQ(f.delegate->events, Events{"status 3"}) << "the user was asked and allowed";
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Authorized);

    // After 4.9 s the fix is still 0.1 s short of its 5 s delay, so nothing is delivered, and the
    // next 0.1 s reaches it exactly.
    clock.advance(4.9);
    ns::testing::drainMainLoop();
    EXPECT_EQ(f.delegate->fixes.size(), 0u);
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    ASSERT_EQ(f.delegate->events, (Events{"status 3", "fix"}));
    EXPECT_EQ(f.delegate->fixes[0].coordinate(), kShanghai);
    EXPECT_EQ(f.delegate->fixes[0].timestamp(), clock.now()) << "stamped when delivered";
    EXPECT_EQ(f.delegate->fixes[0].horizontalAccuracy(), LocationProvider::kDefaultAccuracy);
    // The manager's own location() follows the last fix delivered to the delegate.
    EXPECT_EQ(f.manager->location(), f.delegate->fixes[0]);
    EXPECT_TRUE(f.manager->isUpdatingLocation());
    EXPECT_TRUE(f.delegate->allOnMainThread);
}

TEST(LocationManager, a_refusal_arrives_as_a_denied_error_and_ends_the_updates)
{
    // Each case pairs a device setup with the exact callbacks expected. Only NotDetermined with a
    // refusing user produces a status change (to 2) before the error.
    struct Case {
        const char* name;
        bool servicesEnabled;
        bool userAllows;
        AuthorizationStatus status;
        Events events;
    } cases[] = {
        {"the user says no",
         true,
         false,
         AuthorizationStatus::NotDetermined,
         {"status 2", "error 1"}},
        {"refused earlier", true, true, AuthorizationStatus::Denied, {"error 1"}},
        {"restricted", true, true, AuthorizationStatus::Restricted, {"error 1"}},
        {"services off", false, true, AuthorizationStatus::Authorized, {"error 1"}},
    };
    for (const auto& c : cases) {
        // Every case starts from a clean provider, so settings from the previous case cannot leak
        // in.
        LocationProvider::reset();
        LocationProvider::setServicesEnabled(c.servicesEnabled);
        LocationProvider::setUserAllowsAccess(c.userAllows);
        LocationProvider::setAuthorizationStatus(c.status);
        LocationProvider::scriptFix(kShanghai);
        // Anything the setters queued is handled before this case's manager exists, so `events`
        // holds only what the start causes.
        ns::testing::drainMainLoop();
        Fixture f;
        EXPECT_EQ(LocationManager::locationServicesEnabled(), c.servicesEnabled);
        f.manager->startUpdatingLocation();
        ns::testing::drainMainLoop();
        EXPECT_EQ(f.delegate->events, c.events) << c.name;
        ASSERT_FALSE(f.delegate->errors.empty()) << c.name;
        EXPECT_EQ(f.delegate->errors.back().domain(), kErrorDomain);
        EXPECT_FALSE(f.manager->isUpdatingLocation()) << c.name;
        // A fix pushed after the refusal must find no updating manager, which proves the refusal
        // ended the updates.
        LocationProvider::deliverLocation(Location(kShanghai, 10, ns::Date::now()));
        ns::testing::drainMainLoop();
        EXPECT_TRUE(f.delegate->fixes.empty()) << c.name;
    }
}

TEST(LocationManager, a_time_out_reports_location_unknown_and_keeps_trying)
{
    ns::testing::ManualClock clock;
    LocationProvider::setAuthorizationStatus(AuthorizationStatus::Authorized);
    // With Authorized already set, the start asks no question, so the time-out is the only
    // callback.
    LocationProvider::scriptTimeOut(10);
    Fixture f;
    f.manager->startUpdatingLocation();
    // After 9 s the 10 s time-out is still pending. One more second fires it as error 0, the
    // location-unknown code.
    clock.advance(9);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(f.delegate->events.empty());
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(f.delegate->events, Events{"error 0"});
    // The manager keeps updating after the time-out, which is why the fix pushed below is still
    // delivered.
    EXPECT_TRUE(f.manager->isUpdatingLocation());

    // A fix pushed later still arrives, from whichever thread pushes it.
    std::thread([] {
        LocationProvider::deliverLocation(Location(kShanghai, 30, ns::Date()));
    }).join();
    // The fix is queued for the main loop from the other thread, and the loop runs until it has
    // reached the delegate.
    ns::testing::runMainLoopUntil([&] { return f.delegate->fixes.size() == 1; });
    EXPECT_EQ(f.delegate->fixes[0].timestamp(), ns::Date()) << "its own time stamp is kept";
    EXPECT_TRUE(f.delegate->allOnMainThread);
}

TEST(LocationManager, a_scripted_failure_reports_its_code_and_leaves_the_stopping_to_the_app)
{
    ns::testing::ManualClock clock;
    LocationProvider::setAuthorizationStatus(AuthorizationStatus::Authorized);
    // kErrorNetwork is code 2, which matches the "error 2" event expected below.
    LocationProvider::scriptFailure(kErrorNetwork, 2);
    Fixture f;
    f.manager->startUpdatingLocation();
    clock.advance(2);
    ns::testing::drainMainLoop();
    EXPECT_EQ(f.delegate->events, Events{"error 2"});
    ASSERT_EQ(f.delegate->errors.size(), 1u);
    EXPECT_EQ(f.delegate->errors[0].domain(), kErrorDomain);
    EXPECT_EQ(f.delegate->errors[0].localizedDescription(),
              "The operation couldn't be completed. (kCLErrorDomain error 2.)");
    EXPECT_TRUE(f.manager->isUpdatingLocation());
    // Every start fails the same way until the script changes.
    f.manager->stopUpdatingLocation();
    // Stopping and starting again replays the same scripted failure 2 s after the new start.
    f.manager->startUpdatingLocation();
    clock.advance(2);
    ns::testing::drainMainLoop();
    EXPECT_EQ(f.delegate->events, (Events{"error 2", "error 2"}));
}

TEST(LocationManager, the_distance_filter_drops_fixes_too_close_to_the_last_one)
{
    LocationProvider::setAuthorizationStatus(AuthorizationStatus::Authorized);
    Fixture f;
    f.manager->startUpdatingLocation();
    // Each fix is stamped now with 10 m accuracy and drained at once, so the filter sees the fixes
    // one by one.
    auto deliver = [](Coordinate2D coordinate) {
        LocationProvider::deliverLocation(Location(coordinate, 10, ns::Date::now()));
        ns::testing::drainMainLoop();
    };
    // Against the fixture's 500 m filter, the first fix passes because there is none before it.
    // The 111 m step is dropped, and kPudong, about 6.3 km from the last delivered fix, passes,
    // which makes two fixes.
    deliver(kShanghai);
    deliver({kShanghai.latitude + 0.001, kShanghai.longitude}); // about 111 m
    deliver(kPudong);
    ASSERT_EQ(f.delegate->fixes.size(), 2u);
    EXPECT_EQ(f.delegate->fixes[1].coordinate(), kPudong);

    // With no filter, even a repeat at 0 m from the last fix is delivered, making three.
    f.manager->setDistanceFilter(kDistanceFilterNone);
    deliver(kPudong);
    EXPECT_EQ(f.delegate->fixes.size(), 3u);
}

TEST(LocationManager, stopping_or_releasing_drops_what_is_pending)
{
    ns::testing::ManualClock clock;
    LocationProvider::setAuthorizationStatus(AuthorizationStatus::Authorized);
    // The fix is due 1 s after each start, and all four fixtures below start against this one
    // script.
    LocationProvider::scriptFix(kShanghai, 1);
    Fixture stopped;
    stopped.manager->startUpdatingLocation();
    stopped.manager->stopUpdatingLocation();

    Fixture released;
    released.manager->startUpdatingLocation();
    // Releasing the manager while its fix is pending must drop that fix, so this delegate stays
    // silent.
    released.manager.reset();

    Fixture withoutDelegate;
    withoutDelegate.manager->startUpdatingLocation();
    // Here the delegate goes instead, so the manager still takes the fix and keeps it as
    // location().
    withoutDelegate.delegate.reset();

    Fixture restarted;
    restarted.manager->startUpdatingLocation();
    // A second start replaces the first pending fix instead of adding one, so a single fix
    // arrives.
    restarted.manager->startUpdatingLocation();

    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(stopped.delegate->events.empty());
    EXPECT_TRUE(released.delegate->events.empty());
    EXPECT_TRUE(withoutDelegate.manager->location()) << "the fix came, with no one to tell";
    EXPECT_EQ(restarted.delegate->fixes.size(), 1u) << "a restart replaces the pending fix";
}

TEST(LocationManager, a_delegate_may_release_its_manager_while_it_is_being_told)
{
    // The owner lets go of the manager from inside the delegate call, as a one-shot request
    // does once it has its fix.
    struct Owner : LocationManagerDelegate {
        std::shared_ptr<LocationManager> manager;
        int fixes = 0;
        void didUpdateLocations(LocationManager& told, const std::vector<Location>&) override
        {
            ++fixes;
            // Updates are stopped before the last reference is dropped. After that, `told` must
            // not be used.
            told.stopUpdatingLocation();
            manager.reset();
        }
    };
    LocationProvider::setAuthorizationStatus(AuthorizationStatus::Authorized);
    LocationProvider::scriptFix(kShanghai);
    auto owner = std::make_shared<Owner>();
    owner->manager = LocationManager::make();
    owner->manager->setDelegate(owner);
    owner->manager->startUpdatingLocation();
    ns::testing::drainMainLoop();
    EXPECT_EQ(owner->fixes, 1);
    EXPECT_FALSE(owner->manager);
    // A fix pushed after the release reaches no manager of this owner, so the count stays at one.
    LocationProvider::deliverLocation(Location(kPudong, 10, ns::Date::now()));
    ns::testing::drainMainLoop();
    EXPECT_EQ(owner->fixes, 1);
}

TEST(LocationManager, a_scripted_time_stamp_and_bad_coordinates)
{
    LocationProvider::setAuthorizationStatus(AuthorizationStatus::Authorized);
    // A time stamp 1800 s in the past and 100 m accuracy show that the script's values are kept
    // instead of the defaults.
    ns::Date old = ns::Date::now().addingTimeInterval(-1800);
    LocationProvider::scriptFix(kShanghai, 0, old, 100);
    Fixture f;
    f.manager->startUpdatingLocation();
    ns::testing::drainMainLoop();
    ASSERT_EQ(f.delegate->fixes.size(), 1u);
    EXPECT_EQ(f.delegate->fixes[0].timestamp(), old);
    EXPECT_EQ(f.delegate->fixes[0].horizontalAccuracy(), 100);

    // Latitude 91 exceeds 90 and longitude -180.5 is below -180, so both are rejected when
    // scripted.
    EXPECT_THROW(LocationProvider::scriptFix({91, 0}), ns::Exception);
    EXPECT_THROW(LocationProvider::scriptFix({0, -180.5}), ns::Exception);
}

TEST(Location, distances_on_the_sphere)
{
    Location a(kShanghai, 10, {});
    EXPECT_NEAR(a.distanceFromLocation(Location(kPudong, 10, {})), 6300, 100);
    // Antipodal points on the equator lie half a great circle apart: π × 6,371,000 m ≈ 20,015,087
    // m, checked to within 100 m.
    EXPECT_NEAR(Location({0, 0}, 0, {}).distanceFromLocation(Location({0, 180}, 0, {})), 20015087,
                100);
    EXPECT_EQ(a.distanceFromLocation(a), 0);
    // Latitude 100 is out of range, and such a Location reports a negative horizontal accuracy.
    EXPECT_LT(Location({100, 0}, 10, {}).horizontalAccuracy(), 0) << "invalid coordinate";
}

TEST(Geocoder, finds_the_nearest_known_address_on_the_main_loop)
{
    // The Hangzhou address lies far beyond the 5000 m placemark radius from kShanghai. The Nanjing
    // East Road address is about 0.8 km away (0.0046° north, 0.0063° east), so only it is found.
    LocationProvider::addPlacemark({"1", "Far Road", "Hangzhou", "Zhejiang", {30.2741, 120.1551}});
    LocationProvider::addPlacemark(
        {"100", "Nanjing East Road", "Shanghai", "Shanghai", {31.2350, 121.4800}});
    auto geocoder = Geocoder::make();
    std::vector<Placemark> found;
    std::optional<ns::Error> failure;
    int calls = 0;
    geocoder->reverseGeocodeLocation(Location(kShanghai, 10, {}),
                                     [&](const auto& placemarks, const auto& error) {
                                         ++calls;
                                         found = placemarks;
                                         failure = error;
                                     });
    // The request is under way, but its handler waits for the main loop.
    EXPECT_TRUE(geocoder->isGeocoding());
    EXPECT_EQ(calls, 0);
    ns::testing::drainMainLoop();
    ASSERT_EQ(calls, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].thoroughfare, "Nanjing East Road");
    EXPECT_FALSE(failure);
    EXPECT_FALSE(geocoder->isGeocoding());

    // Nowhere near a known address.
    geocoder->reverseGeocodeLocation(Location({0, 0}, 10, {}),
                                     [&](const auto& placemarks, const auto& error) {
                                         ++calls;
                                         found = placemarks;
                                         failure = error;
                                     });
    ns::testing::drainMainLoop();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(found.empty());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), kErrorGeocodeFoundNoResult);
}

TEST(Geocoder, cancelling_answers_once_with_the_cancellation)
{
    LocationProvider::addPlacemark({"1", "Road", "Shanghai", "Shanghai", kShanghai});
    auto geocoder = Geocoder::make();
    std::vector<int> codes;
    geocoder->reverseGeocodeLocation(
        Location(kShanghai, 10, {}), [&](const auto&, const std::optional<ns::Error>& error) {
            codes.push_back(error ? static_cast<int>(error->code()) : -1);
        });
    // Cancelling ends the request at once, yet the handler still runs once, on the next drain,
    // with the cancellation code.
    geocoder->cancelGeocode();
    EXPECT_FALSE(geocoder->isGeocoding());
    ns::testing::drainMainLoop();
    EXPECT_EQ(codes, std::vector<int>{kErrorGeocodeCanceled});

    // A released geocoder still answers what it was asked.
    geocoder->reverseGeocodeLocation(Location(kShanghai, 10, {}),
                                     [&](const auto&, const std::optional<ns::Error>& error) {
                                         codes.push_back(error ? 1 : -1);
                                     });
    // Releasing the geocoder does not drop the pending request: its handler runs without an error,
    // recorded as -1.
    geocoder.reset();
    ns::testing::drainMainLoop();
    EXPECT_EQ(codes, (std::vector<int>{kErrorGeocodeCanceled, -1}));
}
