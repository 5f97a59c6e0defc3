/*
 * Sends each home usage event first to an optional test listener and then to the analytics client,
 * as a string value. The listener lives in a function-local static that is reset to empty before
 * each test.
 */
#include "home/HomeAnalytics.h"

#include <string>
#include <utility>

#include "analytics/Trackle.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"

namespace {

// A function-local static, so the listener exists whenever the per-test reset below or homeEvent
// first reaches it, whatever the order of static initialisation.
home::testing::EventListener& listener()
{
    static home::testing::EventListener installed;
    return installed;
}

// A test starts with nobody listening.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { listener() = nullptr; }), true);

} // namespace

void homeEvent(std::string_view eventId)
{
    if (const auto& hear = listener())
        hear(eventId);
    Trackle::event(ns::Value(std::string(eventId)));
}

namespace home::testing {

EventListener setEventListener(EventListener next)
{
    return std::exchange(listener(), std::move(next));
}

} // namespace home::testing
