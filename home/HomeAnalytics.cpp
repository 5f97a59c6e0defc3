#include "home/HomeAnalytics.h"

#include <utility>

#include "foundation/TestHooks.h"

namespace {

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
    // The analytics client's event call goes here once the client is part of the app.
    if (const auto& hear = listener())
        hear(eventId);
}

namespace home::testing {

EventListener setEventListener(EventListener next)
{
    return std::exchange(listener(), std::move(next));
}

} // namespace home::testing
