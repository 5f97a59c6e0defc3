#pragma once

// The one place the home screens report usage events. Each call records one occurrence of the
// named event with the analytics client.

#include <functional>
#include <string_view>

/// Reports one occurrence of the usage event `eventId` ("GSTMMakeup", ...).
void homeEvent(std::string_view eventId);

namespace home::testing {

/// Hears every event homeEvent reports, as well as the analytics client; an empty function stops
/// listening. Answers the listener before. Main thread only.
using EventListener = std::function<void(std::string_view eventId)>;
EventListener setEventListener(EventListener listener);

} // namespace home::testing
