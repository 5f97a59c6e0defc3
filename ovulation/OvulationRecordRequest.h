#pragma once

// The two requests of the ovulation record screens, through MoreFunctionsTool's request
// function: the fetch of the value stored for a day (today, when a screen opens) and the save of
// a day's value. Both send "token", "type", "brands", "record_date" ("yyyy-MM-dd") and, for a
// save, "value", form-encoded and without the common request parameters; "token" is left out
// when no login token is stored. Replies reach the handler as MoreFunctionsTool's result
// dictionary. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "ovulation/MoreFunctionsTool.h"

class OvulationRecordRequest {
public:
    OvulationRecordRequest() = delete;

    // The record types and their values.
    static constexpr const char* kTemperatureType = "tem";
    static constexpr const char* kMucusType = "neck";
    static constexpr const char* kStripType = "hormone";
    static constexpr const char* kSalivaType = "saliva";

    static constexpr const char* kTokenField = "token";
    static constexpr const char* kTypeField = "type";
    static constexpr const char* kBrandsField = "brands";
    static constexpr const char* kRecordDateField = "record_date";
    static constexpr const char* kValueField = "value";

    /// The date as the requests send it: "yyyy-MM-dd" in the device's calendar and zone.
    static std::string recordDate(ns::Date date);
    /// The fields of a fetch, in the order token, type, brands, record_date; none at all when
    /// no login token is stored.
    static ns::Dictionary fields(std::string_view type, std::string_view brands, ns::Date date);
    /// The fields of a save: those of a fetch, then value (none without a login token).
    static ns::Dictionary fields(std::string_view type, std::string_view brands, ns::Date date,
                                 std::string_view value);

    /// Asks for the value stored for the type on that day (brands "").
    static void fetch(std::string_view type, ns::Date date, MoreFunctionsTool::Handler handler);
    /// Stores the day's value of the type ("brands" carries the strip brand, "" for the
    /// other types).
    static void save(std::string_view type, std::string_view brands, ns::Date date,
                     const std::string& value, MoreFunctionsTool::Handler handler);

    /// The error of a result, or none for a success.
    static std::optional<ns::Error> errorOf(const ns::Dictionary& result);
    /// The reply of a successful result (absent for an error).
    static ns::Value replyOf(const ns::Dictionary& result);
};
