/*
 * Tests DeviceIdService, which posts the device's details to a local HTTP server reached through
 * PointedServer. It answers its delegate with deviceIdSaved or deviceIdRequestFail.
 * requestWithUpdate first consults the location state scripted through LocationProvider, while
 * request sends without it. sentPosition waits on the main loop for the delegate, then reads the
 * latitude and longitude form fields of the last request. storedPosition reads what the service
 * left in user defaults. The fixture answers every request with status 0 and id "123" unless a
 * test sets another reply, and its ManualClock lets tests move time past the service's wait.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Libs/SharedUDID/SharedUDID.h"
#include "core/DeviceIdService.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolSimpleLocation.h"
#include "corelocation/LocationManager.h"
#include "corelocation/LocationProvider.h"
#include "devserver/CycleServer.h"
#include "foundation/NotificationCenter.h"
#include "support/ServerTesting.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"

using cl::LocationProvider;
using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// The endpoint path. Server replies and logged requests are keyed by it.
constexpr const char* kPath = DeviceIdService::kPath;

// Records each delegate callback name in arrival order and keeps the last error. Tests clear calls
// before each request because waits key on it.
class Recorder : public DeviceIdServiceDelegate {
public:
    void deviceIdSaved() override { calls.push_back("saved"); }
    void deviceIdRequestFail(const ns::Error& failure) override
    {
        calls.push_back("fail");
        error = failure;
    }

    std::vector<std::string> calls;
    std::optional<ns::Error> error;
};

// A field that is nullopt means the value was absent. The defaulted == compares both fields.
struct Position {
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    bool operator==(const Position&) const = default;
};

// Printer used by gtest in failure messages. It shows "(none)" for an absent field.
std::ostream& operator<<(std::ostream& out, const Position& position)
{
    return out << position.latitude.value_or("(none)") << " / "
               << position.longitude.value_or("(none)");
}

// A key whose value is not a string, such as one cleared by forgetPosition, reads as nullopt.
Position storedPosition()
{
    auto text = [](const char* key) -> std::optional<std::string> {
        ns::Value value = Utility::getUD(key);
        return value.isString() ? std::optional(value.asString()) : std::nullopt;
    };
    return {text(DeviceIdService::kLatitudeKey), text(DeviceIdService::kLongitudeKey)};
}

// Writes empty values to both keys, so storedPosition returns an empty Position until the service
// stores one.
void forgetPosition()
{
    Utility::setUD(DeviceIdService::kLatitudeKey, ns::Value());
    Utility::setUD(DeviceIdService::kLongitudeKey, ns::Value());
}

class DeviceIdServiceTest : public ::testing::Test {
protected:
    DeviceIdServiceTest()
    {
        // The default reply is a success that carries the id "123".
        pointed.server().reply(kPath, Reply::json(R"({"status":0,"device_id":"123"})"));
    }

    // Waits for the delegate's answer; answers the position the request sent.
    Position sentPosition()
    {
        // Returns as soon as any call is recorded. Calls left from an earlier request must be
        // cleared first, or the wait ends at once.
        runMainLoopUntil([&] { return !recorder->calls.empty(); });
        auto request = core_testing::lastRequest(pointed.server(), kPath);
        return {request.formField("latitude"), request.formField("longitude")};
    }

    // Time moves only when advance is called, so the 60 s waits below pass instantly.
    ns::testing::ManualClock clock;
    PointedServer pointed;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Declared after recorder, so the delegate already exists when the service is built.
    std::shared_ptr<DeviceIdService> service = std::make_shared<DeviceIdService>(recorder);
};

} // namespace

TEST_F(DeviceIdServiceTest, the_position_sent_and_stored_follows_the_location_service)
{
    // Sent coordinates carry a sign and seven decimals: 31.2304 becomes "+31.2304000" and -0.5
    // becomes "-0.5000000". A refused request sends this zero text but stores "0".
    const std::string zero = "+0.0000000";
    struct Case {
        const char* name;
        std::function<void()> script;
        double wait;
        Position sent;
        Position stored;
    } cases[] = {
        {"services off",
         [] { LocationProvider::setServicesEnabled(false); },
         0,
         {"not_enabled", "not_enabled"},
         {"not_enabled", "not_enabled"}},
        {"refused",
         [] { LocationProvider::setUserAllowsAccess(false); },
         0,
         {zero, zero},
         {"0", "0"}},
        {"a fix",
         [] {
             LocationProvider::scriptFix({31.2304, -0.5});
         },
         0,
         {"+31.2304000", "-0.5000000"},
         {"+31.2304000", "-0.5000000"}},
        {"a fix 1799 s old",
         [] {
             LocationProvider::scriptFix({-12.25, 121.4737}, 0,
                                         ns::Date::now().addingTimeInterval(-1799));
         },
         0,
         {"-12.2500000", "+121.4737000"},
         {"-12.2500000", "+121.4737000"}},
        {"a fix 1800 s old",
         [] {
             // A fix 1799 s old is still used, but one 1800 s old is not. In that case the service
             // sends nothing until 60 s pass, then sends zeros and stores nothing.
             LocationProvider::scriptFix({31.2304, 121.4737}, 0,
                                         ns::Date::now().addingTimeInterval(-1800));
         },
         60,
         {zero, zero},
         {}},
        {"no fix", [] {}, 60, {zero, zero}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a case can change is reset first: the provider script, the shared cached
        // location, the stored position, the recorded calls and the server log.
        LocationProvider::reset();
        ZolSimpleLocation::shareLocation()->setCachedLocation(std::nullopt);
        forgetPosition();
        recorder->calls.clear();
        pointed.server().clearLog();
        c.script();

        service->requestWithUpdate();
        ns::testing::drainMainLoop();
        // For waiting cases, no request may reach the server before the clock moves.
        if (c.wait > 0) {
            EXPECT_TRUE(pointed.server().requests(kPath).empty()) << "nothing before the guard";
            clock.advance(c.wait);
        }
        EXPECT_EQ(sentPosition(), c.sent);
        EXPECT_EQ(storedPosition(), c.stored);
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"saved"});
    }

    // One answer, one request: the service stopped listening after the first.
    ns::NotificationCenter::defaultCenter().post(ZolSimpleLocation::kCoordinateIsGotNotification);
    ns::testing::drainMainLoop();
    // The server log was cleared at the start of the last case, so a count of 1 is that case's own
    // request. The posted notification added none.
    EXPECT_EQ(pointed.server().requests(kPath).size(), 1u);
}

// requestCoordinate fills the shared cache, and scriptSilence then stops new fixes.
// requestWithUpdate must send the cached fix at once without storing it or starting location
// updates.
TEST_F(DeviceIdServiceTest, a_cached_fix_is_sent_at_once_and_not_stored)
{
    LocationProvider::scriptFix({31.2304, 121.4737});
    ZolSimpleLocation::shareLocation()->requestCoordinate();
    ns::testing::drainMainLoop();
    ASSERT_TRUE(ZolSimpleLocation::shareLocation()->cachedLocation());
    LocationProvider::scriptSilence();

    service->requestWithUpdate();
    EXPECT_EQ(sentPosition(), (Position{"+31.2304000", "+121.4737000"}));
    EXPECT_EQ(storedPosition(), Position{});
    EXPECT_FALSE(ZolSimpleLocation::shareLocation()->locationManager()->isUpdatingLocation())
        << "no new fix was asked for";

    // The plain request sends no position at all, and the model.
    ui::Device::currentDevice()->setMachine("iPhone7,2");
    recorder->calls.clear();
    service->request();
    // The plain request sends zero coordinates and the machine string as device_type.
    EXPECT_EQ(sentPosition(), (Position{"+0.0000000", "+0.0000000"}));
    EXPECT_EQ(core_testing::lastRequest(pointed.server(), kPath).formField("device_type"),
              "iPhone7,2");
    EXPECT_EQ(storedPosition(), Position{});
}

// A status 0 reply stores its id through DeviceServerId. A non-zero status becomes an error in the
// service's domain with the status as code. A missing status or a non-JSON body gives
// kUnreadableReplyCode, and an HTTP 500 gives NetKitErrorDomain -1011. No failure changes the
// stored id.
TEST_F(DeviceIdServiceTest, a_reply_that_succeeds_stores_the_id_and_any_other_is_a_failure)
{
    service->request();
    sentPosition();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"saved"});
    EXPECT_EQ(DeviceServerId::getFromSystem().value(), "123");

    struct Case {
        Reply reply;
        const char* domain;
        int64_t code;
    };
    const Case cases[] = {
        {Reply::json(R"({"status":1,"device_id":"456"})"), DeviceIdService::kErrorDomain, 1},
        {Reply::json(R"({"device_id":"456"})"), DeviceIdService::kErrorDomain,
         DeviceIdService::kUnreadableReplyCode},
        {Reply::text("<html>busy</html>"), DeviceIdService::kErrorDomain,
         DeviceIdService::kUnreadableReplyCode},
        {Reply::text("down", 500), "NetKitErrorDomain", -1011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body);
        pointed.server().reply(kPath, c.reply);
        recorder->calls.clear();
        service->request();
        sentPosition();
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"fail"});
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain(), c.domain);
        EXPECT_EQ(recorder->error->code(), c.code);
        EXPECT_EQ(DeviceServerId::getFromSystem().value(), "123") << "the id stays";
    }
    pointed.server().reply(kPath, Reply::json(R"({"status":1})"));
    service->request();
    runMainLoopUntil([&] { return recorder->calls.size() == 2; });
    // For a status failure, the status itself is also placed in userInfo under kStatusErrorKey.
    EXPECT_EQ(recorder->error->userInfo().get(DeviceIdService::kStatusErrorKey), ns::Value(1));

    // A numeric id is kept as its text; a delegate that has gone hears nothing.
    pointed.server().reply(kPath, Reply::json(R"({"status":0,"device_id":789})"));
    recorder->calls.clear();
    service->request();
    sentPosition();
    EXPECT_EQ(DeviceServerId::getFromSystem().value(), "789");
    recorder.reset();
    pointed.server().reply(kPath, Reply::json(R"({"status":1})"));
    service->request();
    // The service keeps sending after its delegate is released. The 8th request is this one: 1
    // first request, 4 cases, the status 1 request, the numeric id request, and this one. Draining
    // then lets the reply be handled with no delegate.
    runMainLoopUntil([&] { return pointed.server().requests(kPath).size() == 8; });
    ns::testing::drainMainLoop();
}

// CycleServer answers on the PointedServer's server and keeps devices in ":memory:" storage. The
// first device gets "1001", stored with its machine and the "not_enabled" position sent while
// location services were off.
TEST(DeviceIdServiceFlow, the_stand_in_server_gives_each_device_one_id)
{
    PointedServer pointed;
    devserver::CycleServer cycles(pointed.server(), ":memory:");
    ui::Device::currentDevice()->setMachine("iPhone6,2");
    LocationProvider::setServicesEnabled(false);
    auto recorder = std::make_shared<Recorder>();
    auto service = std::make_shared<DeviceIdService>(recorder);

    service->requestWithUpdate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"saved"});
    EXPECT_EQ(DeviceServerId::getFromSystem().value(), "1001");
    EXPECT_EQ(cycles.device(SharedUDID::value()),
              (devserver::StoredDevice{"1001", "iPhone6,2", "not_enabled", "not_enabled"}));

    // The next request carries the id (a common parameter) and gets the same one back.
    service->request();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(core_testing::lastRequest(pointed.server(), kPath).formField("device_id"), "1001");
    EXPECT_EQ(DeviceServerId::getFromSystem().value(), "1001");
}
