#pragma once

// devserver::OvulationServer answers the ovulation tools' record paths on a devserver::Server,
// keeping one value (and, for LH strips, one brand) per user, record type and day in SQLite,
// beside the cycle server's tables in the same database file. Users are the cycle server's: a
// token it does not know is refused. Its rules are simple and its own: the app must never depend
// on them.
//
// Both paths take a form-encoded POST with "token", "type" ("tem", "neck", "hormone" or
// "saliva"), "brands" and "record_date" ("yyyy-MM-dd"); a save also carries "value". Replies are
// JSON:
//
//   unknown or missing token             {"status":1}
//   a type or date that does not read    {"status":10001,"message":"<what failed>"}
//   fetch, a value stored for that day   {"status":0,"value":"36.55"}
//                                        (LH strips also "brands":"<brand>")
//   fetch, nothing stored                {"status":0}
//   save                                 {"status":0}; the day's value and brand are replaced
//
// The chart path takes "token", "year", "month", "date" (a cycle's first day) and "type": "cur"
// answers the cycle server's period that starts on that day (else the latest one before it),
// "pre" and "post" its neighbours. The reply holds the cycle and one row per recorded day of it,
// in day order: [day, temperature, mucus, LH result, null, saliva], null where nothing is stored:
//
//   {"status":0,"menstruation":{"start_date":"2015-03-01","cycle_length":28,"period_length":5},
//    "symptoms":[["2015-03-02","36.55","Dry",null,null,null],...]}
//   no such cycle                        {"status":10002}

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class CycleServer;
class Server;

/// The paths of the app's "MoreFunctionsUrl" list.
inline constexpr std::string_view kOvulationFetchPath = "/ovulation/get_record/";
inline constexpr std::string_view kOvulationSavePath = "/ovulation/update_record/";
inline constexpr std::string_view kOvulationChartPath = "/ovulation/get_graph_data/";

inline constexpr int kOvulationStatusNotLoggedIn = 1;
inline constexpr int kOvulationStatusBadField = 10001;
inline constexpr int kOvulationStatusNoCycle = 10002;

/// One stored record.
struct OvulationRecord {
    std::string type;
    /// "yyyy-MM-dd"
    std::string recordDate;
    std::string value;
    std::string brands;

    bool operator==(const OvulationRecord&) const = default;
};

class OvulationServer {
public:
    /// Opens (or creates) the records table in the database at `databasePath` (the cycle
    /// server's file; ":memory:" for one kept in memory) and answers the record paths on
    /// `server`. Throws std::runtime_error naming the path when the database cannot be opened.
    OvulationServer(Server& server, CycleServer& cycles, const std::string& databasePath);
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~OvulationServer();
    OvulationServer(const OvulationServer&) = delete;
    OvulationServer& operator=(const OvulationServer&) = delete;

    /// Stores a record as a save would (for fixtures and the demo).
    void store(std::string_view token, const OvulationRecord& record);
    /// The user's records, by day, then type.
    std::vector<OvulationRecord> records(std::string_view token) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
