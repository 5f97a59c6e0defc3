#pragma once

// devserver::CycleServer answers the makers' current-cycle paths on a devserver::Server, keeping
// each user's periods and preferences in SQLite, so that end-to-end tests and the demo can upload
// a period and read back the cycle the server derives from it. Its rules are simple and its own:
// the app must never depend on them.
//
// Every path takes a form-encoded POST. Users are known by the field "token"; "test_date"
// ("yyyy-MM-dd") is today when sent, else the server's (UTC) date. Uploads carry "start_date",
// "period_end_date", "cycle_end_date", "expect_period_end_date", "expect_cycle_end_date",
// "state", and optionally "target", "regularity", "pregnancy". A new upload appends a period (or
// replaces the one that starts on the same day), a current upload replaces the latest one (the
// one with the latest start date), or stores the first when there is none. A current upload
// with state 70 (the next period has started) replaces the latest period with the one sent,
// then opens the next period on its cycle end day with the same lengths and state 0; the reply
// is about that new period. End dates come after the start, except in a close of an overdue
// cycle (state 100) or a restored cycle (state 90), which may end on their start day. Replies
// are JSON:
//
//   unknown or missing token    {"status":1}, except for a new upload: that is the device's
//                               first cycle, sent before any account exists, and is kept for
//                               the device named by "open_udid" (the user
//                               deviceOwner(open_udid)) with the reply below
//   a field that does not read  {"status":10001,"message":"<what failed>"}
//   no period stored            {"status":10002}
//   otherwise, for the latest period after the change:
//   {"status":21006,
//    "menstruation":{"start_date":"2014-03-01","period_length":5,"cycle_length":28,"state":0,
//                    "cycle_end_date":"2014-03-29","expect_cycle_end_date":"2014-03-29",
//                    "expect_period_end_date":"2014-03-06"},
//    "current_index":2,"picker":["2014-03-01","2014-03-03"],"cycle":[5,4,10,9],
//    "preference":{"target":1,"regularity":0,"pregnancy":1}}
//
// The end dates are exclusive: the expected period end is the first day after the period, the
// expected cycle end the expected start of the next period. The status is, the first that holds:
// 21002 when today is on or after the expected cycle end; 21008 from three days before it; 21004
// when the period's end has not been given (its state is not 20, 30, 40 or 50) and today is on or
// after its expected end; 21005 for the three days from a given end on (start + period length);
// else 21006. (21007, which the app also knows, is never derived: tests script it.)
// "current_index" is today's day in the cycle (0 on the start date) or -1 outside it; "picker"
// runs from the start date to today (the start date alone when today is earlier); "cycle" holds
// the day counts of the four clock segments (period, safe, ovulation window, safe) under the
// app's day-type rule; "preference" holds the preferences the uploads have sent so far.
//
// Three more paths keep a device's id, check the phone's clock and store the preferences alone:
//
//   "/user_register/get_deviceid/"     one id per "open_udid", the same on every request, kept
//                                      with the last "device_type", "latitude" and "longitude"
//                                      sent: {"status":0,"device_id":"1001"}; no token needed
//   "/menstruation/check_time/"        {"status":10004} when "time_stamp" (milliseconds since
//                                      1970) is more than a day off the server's clock, else
//                                      {"status":0}; no token needed
//   "/menstruation/upload_preference/" stores "target", "pregnancy" and "regularity" (each left
//                                      as it was when not sent) as the preferences the cycle
//                                      reply returns: {"status":0}; unknown token {"status":1}
//
// A field missing or unreadable is refused with 10001 and its reason, as above.
//
// The period history, newest period first, and its editing (the edits answer the cycle reply of
// the latest period after the change, plus "history_list"):
//
//   "/menstruation/history_menstruation/"  {"status":0,"history_list":[{"start_date":
//                                          "2014-03-01","period_length":5,"cycle_length":28,
//                                          "stat":20,"expect_cycle_end_date":"2014-03-29"},…]}
//   "/menstruation/modify_menstruation/"   moves the period starting "old_start_date" to
//                                          "new_start_date" … "new_period_end_date" (exclusive)
//   "/menstruation/insert_menstruation/"   adds the period "new_start_date" …
//                                          "new_period_end_date" with state 20
//   "/menstruation/delete_menstruation/"   removes the period starting "start_date"
//   "/menstruation/modify_cycle_length/"   gives the latest period (starting "start_date") the
//                                          cycle length "cycle_length": the cycle reply alone
//
// Every period but the latest ends where the next one starts: after each edit the earlier
// periods' cycle lengths (and cycle end dates) follow the next start. A new latest period keeps
// the cycle length of the one before it. Refused with 10001: a start that names no period, an
// end on or before its start, a start another period has, deleting the latest period, a length
// outside 15 to 60.
//
// Daily records: one value a day, key and user, kept as the app sent it (text), and given back
// as a number when it reads as one. Days are "yyyy-MM-dd"; "month" and "year" are integers.
//
//   "/menstruation/get_all_symptom_data_by_month/"  "symptom_data": [day, "has_sex" or null]
//                                                   for each day of the month
//   "/menstruation/upload_symptom/"                 stores "has_sex", "temperature" and
//                                                   "cervical_mucus", those sent, for
//                                                   "record_date": {"status":0}
//   "/menstruation/get_all_symptom_status_by_month/" "menstruations": the periods that meet the
//                                                   month (from their start for the longer of
//                                                   their cycle and period lengths), oldest
//                                                   first, as {"start_date","cycle_length",
//                                                   "period_length"}
//   "/menstruation/get_one_symptom_by_month/"       "menstruations" as above, and
//                                                   "symptom_date": [day, value, day, value, …]
//                                                   of the key "symptom" in the month, by day
//   "/menstruation/upload_one_symptom_multi/"       stores "symptom_value" (joined by ",") for
//                                                   the days "record_date" (joined by ",") and
//                                                   the key "symptom"; 10001 when the lists
//                                                   differ in length or a day does not read,
//                                                   and nothing is stored
//   "/menstruation/get_all_symptom_by_date/"        "symptom": {"temperature" (when stored),
//                                                   "cervical_mucus", "has_sex" (0 when not)}
//                                                   of the day "year"-"month"-"date"
//
// The charts' paths:
//
//   "/menstruation/get_all_symptom_by_period/"      the cycle "type" names from the day "year"-
//                                                   "month"-"date": "cur" the period holding
//                                                   the day (from its start for the longer of
//                                                   its cycle and period lengths; of two, the
//                                                   later), "pre" the one before it, "post" the
//                                                   one after it; {"status":10003} when there
//                                                   is no such period. The reply holds
//                                                   "menstruations": [that period] and
//                                                   "symptoms": a row a day of the period with
//                                                   a record, [day, then the values of the 30
//                                                   record kinds in kPeriodSymptomColumns'
//                                                   order, null where none is stored]
//   "/menstruation/get_history_cycle_length/"       "date_and_length": [start, cycle length]
//   "/menstruation/get_history_period_length/"      "date_and_length": [start, period length]
//                                                   of every period, oldest first

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class Server;

/// The token of the user every cycle server knows from the start.
inline constexpr std::string_view kDemoToken = "demo-token";
/// How the user that keeps a device's cycle is named: this, then the device's "open_udid".
inline constexpr std::string_view kDeviceOwnerPrefix = "device:";

inline constexpr std::string_view kGetCurrentCyclePath =
    "/menstruation/get_current_calu_menstruation/";
inline constexpr std::string_view kUploadNewCyclePath =
    "/menstruation/upload_new_calu_menstruation/";
inline constexpr std::string_view kUploadCurrentCyclePath =
    "/menstruation/upload_current_calu_menstruation/";

inline constexpr std::string_view kGetDeviceIdPath = "/user_register/get_deviceid/";
inline constexpr std::string_view kCheckTimePath = "/menstruation/check_time/";
inline constexpr std::string_view kUploadPreferencePath = "/menstruation/upload_preference/";

inline constexpr std::string_view kHistoryPath = "/menstruation/history_menstruation/";
inline constexpr std::string_view kModifyPeriodPath = "/menstruation/modify_menstruation/";
inline constexpr std::string_view kInsertPeriodPath = "/menstruation/insert_menstruation/";
inline constexpr std::string_view kDeletePeriodPath = "/menstruation/delete_menstruation/";
inline constexpr std::string_view kModifyCycleLengthPath = "/menstruation/modify_cycle_length/";

inline constexpr std::string_view kIntimacyMonthPath =
    "/menstruation/get_all_symptom_data_by_month/";
inline constexpr std::string_view kUploadSymptomPath = "/menstruation/upload_symptom/";
inline constexpr std::string_view kSymptomStatusMonthPath =
    "/menstruation/get_all_symptom_status_by_month/";
inline constexpr std::string_view kOneSymptomMonthPath = "/menstruation/get_one_symptom_by_month/";
inline constexpr std::string_view kUploadOneSymptomPath = "/menstruation/upload_one_symptom_multi/";
inline constexpr std::string_view kSymptomsByDatePath = "/menstruation/get_all_symptom_by_date/";

inline constexpr std::string_view kSymptomsByPeriodPath =
    "/menstruation/get_all_symptom_by_period/";
inline constexpr std::string_view kHistoryCycleLengthPath =
    "/menstruation/get_history_cycle_length/";
inline constexpr std::string_view kHistoryPeriodLengthPath =
    "/menstruation/get_history_period_length/";
/// The record kinds of a row of the per-period reply, in column order (column 1 first).
inline constexpr std::string_view kPeriodSymptomColumns[] = {"temperature",
                                                             "has_sex",
                                                             "progesterone",
                                                             "cold",
                                                             "dysmenorrhea",
                                                             "gore",
                                                             "acne",
                                                             "bloating",
                                                             "hands_feet_cold",
                                                             "urination",
                                                             "constipation",
                                                             "fatigue",
                                                             "diarrhoea",
                                                             "neckache",
                                                             "stomachache",
                                                             "low_back_pain",
                                                             "backache",
                                                             "color_spot",
                                                             "dark_blood",
                                                             "bright_red_blood",
                                                             "dizzy",
                                                             "headache",
                                                             "naupathia",
                                                             "sleepy",
                                                             "breast_tenderness",
                                                             "swelling_of_the_legs_and_feet",
                                                             "dry_eyes",
                                                             "nasitis",
                                                             "pharyngolaryngitis",
                                                             "spotting_bleeding"};

inline constexpr int kStatusSuccess = 0;
inline constexpr int kCycleStatusNotLoggedIn = 1;
inline constexpr int kCycleStatusBadField = 10001;
inline constexpr int kCycleStatusNoPeriod = 10002;
/// The per-period reply's answer when the cycle asked for does not exist.
inline constexpr int kCycleStatusNoSuchCycle = 10003;
inline constexpr int kStatusWrongClock = 10004;
inline constexpr int kCycleStatusOverdue = 21002;
inline constexpr int kCycleStatusAskPeriodEnd = 21004;
inline constexpr int kCycleStatusAdjustPeriodEnd = 21005;
inline constexpr int kCycleStatusNothingToUpdate = 21006;
inline constexpr int kCycleStatusAskPeriodStart = 21008;
/// The days before the expected cycle end that ask for the next start, and the days from a given
/// period end that offer to adjust it.
inline constexpr int kCycleStatusWindowDays = 3;

/// One period as the cycle server keeps it.
struct StoredPeriod {
    std::chrono::sys_days startDate;
    int periodLength = 0;
    int cycleLength = 0;
    long long state = 0;
    std::chrono::sys_days cycleEndDate;
    std::chrono::sys_days expectedPeriodEndDate;
    std::chrono::sys_days expectedCycleEndDate;

    bool operator==(const StoredPeriod&) const = default;
};

/// A user's preferences as the uploads last sent them; a preference never sent is absent.
struct StoredPreference {
    std::optional<long long> target;
    std::optional<long long> regularity;
    std::optional<long long> pregnancy;

    bool operator==(const StoredPreference&) const = default;
};

/// A device as the id path keeps it: its id and what its last request told.
struct StoredDevice {
    std::string deviceId;
    std::optional<std::string> deviceType;
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;

    bool operator==(const StoredDevice&) const = default;
};

class CycleServer {
public:
    /// Gives today's date when a request sends no "test_date".
    using TodayFunction = std::function<std::chrono::sys_days()>;

    /// Opens (or creates) the database at `databasePath` (":memory:" for one kept in memory),
    /// adds the demo user and answers the cycle paths on `server`. `today` defaults to the
    /// system clock's UTC date. Throws std::runtime_error naming the path when the database
    /// cannot be opened or set up.
    CycleServer(Server& server, const std::string& databasePath, TodayFunction today = {});
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~CycleServer();
    CycleServer(const CycleServer&) = delete;
    CycleServer& operator=(const CycleServer&) = delete;

    /// Makes `token` a known user; a known one is left as it is.
    void addUser(std::string_view token);
    /// Appends a period to a known user's, as a new upload with its end given would (for
    /// fixtures and the demo): state 20, the expected ends those of the lengths.
    void addPeriod(std::string_view token, std::chrono::sys_days startDate, int periodLength,
                   int cycleLength);
    /// Stores a known user's daily value of `key` on `day`, as an upload of it would (for
    /// fixtures and the demo).
    void addRecord(std::string_view token, std::chrono::sys_days day, std::string_view key,
                   std::string_view value);
    /// The user's periods, oldest start first (empty for an unknown token).
    std::vector<StoredPeriod> periods(std::string_view token) const;
    /// The user's preferences, or none for an unknown token.
    std::optional<StoredPreference> preference(std::string_view token) const;
    /// The device of that "open_udid", or none before its first request.
    std::optional<StoredDevice> device(std::string_view deviceUdid) const;
    /// The user's daily value of `key` on `day`, as sent; none when nothing is stored.
    std::optional<std::string> record(std::string_view token, std::chrono::sys_days day,
                                      std::string_view key) const;

    /// The user that keeps the cycle the device of `deviceUdid` uploaded without a known token.
    static std::string deviceOwner(std::string_view deviceUdid)
    {
        return std::string(kDeviceOwnerPrefix) + std::string(deviceUdid);
    }

    /// The clock's four segment lengths in days (period, safe, ovulation window, safe) for a
    /// cycle of these lengths, by the app's day-type rule; they add up to the longer length.
    static std::vector<int> clockSegments(int periodLength, int cycleLength);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
