#pragma once

// The reply rules of the makers' server: a parsed JSON reply is judged by its integer "status"
// (a number by its value, a text by its leading digits). 0 and every cycle status from 21000 up
// are successes, 10002 is the no-data case, and every other value (and a reply without a status,
// or no reply object at all) is a failure that the sender acts on. A history reply's
// "menstruations" turn into cycle records here.

#include <cstdint>
#include <optional>

#include "core/MenstruationService.h"
#include "foundation/Value.h"

namespace request {

inline constexpr const char* kStatusKey = "status";

/// Statuses the app acts on.
inline constexpr int64_t kStatusSuccess = 0;
inline constexpr int64_t kStatusNotLoggedIn = 1;
inline constexpr int64_t kStatusWrongPhoneDate = 4;
inline constexpr int64_t kStatusNoData = 10002;
inline constexpr int64_t kStatusWrongLocalClock = 10004;
/// Cycle statuses start here; the record keeps them.
inline constexpr int64_t kCycleStatusDefault = 21000;
/// The period is overdue: a stored reply leaves the record's index, picker dates and clock.
inline constexpr int64_t kCycleStatusOverdue = 21002;

/// The reply's status as an integer; none when it has no "status" (or one that is neither a
/// number nor a text).
std::optional<int64_t> status(const ns::Dictionary& reply);

/// The reply has a status, and it is 0 or greater than 20999.
bool requestSucceed(const ns::Dictionary& reply);
/// The same for a parsed reply of any kind: false unless it is a dictionary.
bool requestSucceed(const ns::Value& reply);
/// The reply has the status 10002.
bool noData(const ns::Dictionary& reply);
bool noData(const ns::Value& reply);

/// The cycles of "menstruations", in the reply's order: each with startDate ("start_date",
/// "yyyy-MM-dd" in the local time zone), cycle ("cycle_length") and bloodDuration
/// ("period_length") only. Empty when the reply has no list there; entries that are not
/// objects are skipped.
MenArray parseMenstruation(const ns::Dictionary& reply);

} // namespace request
