/*
 * Serves the ovulation record and chart paths from one SQLite table keyed by user token, record
 * type and day. Each route's handler holds only a weak reference to State and hands every request
 * to answer(), which turns thrown Refusals into JSON replies and other exceptions into HTTP 500.
 * answerJson checks the token with the cycle server and reads the fields, then takes the mutex for
 * the write or lookup. chart asks the cycle server for periods and locks only for its range query.
 * State::store and find expect the caller to hold the mutex; the public store() and records() take
 * it themselves.
 */
#include "devserver/OvulationServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "devserver/CycleServer.h"
#include "devserver/Database.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

// The primary key allows one row per token, type and day; store's ON CONFLICT clause depends on it
// to replace a row rather than add a second.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS ovulation_records (
    token TEXT NOT NULL,
    type TEXT NOT NULL,
    record_date TEXT NOT NULL,
    value TEXT NOT NULL,
    brands TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (token, type, record_date)
);
)sql";

// Save and fetch accept only these four types; the chart path reads the same "type" field but
// expects cur, pre or post.
constexpr std::array<std::string_view, 4> kTypes{"tem", "neck", "hormone", "saliva"};
// The only type whose brand the fetch answers.
constexpr std::string_view kStripType = "hormone";

enum class Path { Fetch, Save, Chart };

// Thrown for a field that does not read. It is not a std::exception, so answer() catches it apart
// from real failures and sends its status and message as JSON.
struct Refusal {
    int status;
    std::string message;
};

struct StatementFinish {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinish>;

// A statement is prepared on every call, and its handle finalizes it on every exit, including when
// a later step throws. A failure throws std::runtime_error with SQLite's message, which answer()
// turns into a 500.
StatementHandle prepare(sqlite3* database, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("ovulation server: SQLite failed: ") +
                                 sqlite3_errmsg(database));
    return StatementHandle(statement);
}

// Binds each text to the next placeholder, counting from 1 as SQLite does; SQLITE_TRANSIENT makes
// SQLite copy the bytes, so views of temporaries may be passed.
void bindTexts(sqlite3_stmt* statement, std::initializer_list<std::string_view> texts)
{
    int index = 1;
    for (std::string_view text : texts)
        sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
}

// A NULL column reads as an empty text.
std::string column(sqlite3_stmt* statement, int index)
{
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The day a "yyyy-MM-dd" text names; none for anything else.
std::optional<std::chrono::sys_days> dayOf(std::string_view text)
{
    unsigned year = 0, month = 0, day = 0;
    char tail = 0;
    // The size and dash checks require two-digit months and days, so "2015-3-01" is refused before
    // sscanf runs.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    if (std::sscanf(std::string(text).c_str(), "%4u-%2u-%2u%c", &year, &month, &day, &tail) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date(std::chrono::year(static_cast<int>(year)),
                                           std::chrono::month(month), std::chrono::day(day));
    // ok() refuses days a month lacks: "2015-02-30" reads as three numbers but fails here.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date);
}

bool isRecordDate(std::string_view text)
{
    return dayOf(text).has_value();
}

// The inverse of dayOf, zero-padded, so the day read from "2015-03-01" prints as "2015-03-01"
// again.
std::string dayText(std::chrono::sys_days day)
{
    const std::chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// The position of each record type in a chart row.
int rowPosition(std::string_view type)
{
    if (type == "tem")
        return 1;
    if (type == "neck")
        return 2;
    if (type == "hormone")
        return 3;
    // Every other type, such as "saliva", takes position 5, so position 4 of a chart row stays
    // null.
    return 5;
}

std::string statusReply(int status)
{
    return nlohmann::json{{"status", status}}.dump();
}

} // namespace

// Shared with the route handlers through weak pointers. mutex guards the database connection;
// cycles points at the cycle server given to the constructor.
struct OvulationServer::State {
    std::mutex mutex;
    DatabaseHandle database;
    CycleServer* cycles = nullptr;

    // Caller holds mutex. A second save for the same token, type and day replaces that row's value
    // and brands.
    void store(std::string_view token, const OvulationRecord& record)
    {
        StatementHandle write = prepare(
            database.get(), "INSERT INTO ovulation_records (token, type, record_date, value, "
                            "brands) VALUES (?, ?, ?, ?, ?) ON CONFLICT (token, type, "
                            "record_date) DO UPDATE SET value = excluded.value, "
                            "brands = excluded.brands");
        bindTexts(write.get(),
                  {token, record.type, record.recordDate, record.value, record.brands});
        if (sqlite3_step(write.get()) != SQLITE_DONE)
            throw std::runtime_error(std::string("ovulation server: SQLite failed: ") +
                                     sqlite3_errmsg(database.get()));
    }

    // Caller holds mutex. The primary key makes the row found the only one.
    std::optional<OvulationRecord> find(std::string_view token, std::string_view type,
                                        std::string_view recordDate)
    {
        StatementHandle query =
            prepare(database.get(), "SELECT value, brands FROM ovulation_records WHERE "
                                    "token = ? AND type = ? AND record_date = ?");
        bindTexts(query.get(), {token, type, recordDate});
        if (sqlite3_step(query.get()) != SQLITE_ROW)
            return std::nullopt;
        return OvulationRecord{std::string(type), std::string(recordDate), column(query.get(), 0),
                               column(query.get(), 1)};
    }

    // Exceptions from answerJson or chart become replies here: a Refusal gives its status and
    // message as JSON, and anything else, such as a SQLite failure, gives plain text with HTTP
    // 500.
    Reply answer(const LoggedRequest& request, Path path)
    {
        try {
            return Reply::json(answerJson(request, path));
        } catch (const Refusal& refusal) {
            return Reply::json(
                nlohmann::json{{"status", refusal.status}, {"message", refusal.message}}.dump());
        } catch (const std::exception& error) {
            return Reply::text(std::string(error.what()) + "\n", 500);
        }
    }

    std::string answerJson(const LoggedRequest& request, Path path)
    {
        auto token = request.formField("token");
        // The cycle server keeps the users; it is asked outside this server's lock.
        if (!token || !cycles->preference(*token))
            return statusReply(kOvulationStatusNotLoggedIn);
        // The chart is answered before the type check because its "type" field takes cur, pre or
        // post, not a record type.
        if (path == Path::Chart)
            return chart(*token, request);
        auto type = request.formField("type");
        if (!type || std::find(kTypes.begin(), kTypes.end(), *type) == kTypes.end())
            throw Refusal{kOvulationStatusBadField,
                          "type is not one of tem, neck, hormone, saliva"};
        auto recordDate = request.formField("record_date");
        if (!recordDate || !isRecordDate(*recordDate))
            throw Refusal{kOvulationStatusBadField, "record_date is not a yyyy-MM-dd date"};

        // The lock is taken only after every field has read, and it is held for the write or the
        // lookup.
        std::lock_guard lock(mutex);
        if (path == Path::Save) {
            auto value = request.formField("value");
            if (!value)
                throw Refusal{kOvulationStatusBadField, "value is missing"};
            store(*token, OvulationRecord{*type, *recordDate, *value,
                                          request.formField("brands").value_or("")});
            return statusReply(0);
        }
        nlohmann::json reply{{"status", 0}};
        if (auto record = find(*token, *type, *recordDate)) {
            reply["value"] = record->value;
            // Brands are answered only for hormone records, even when a record of another type
            // holds one.
            if (*type == kStripType)
                reply["brands"] = record->brands;
        }
        return reply.dump();
    }

    std::string chart(const std::string& token, const LoggedRequest& request)
    {
        const std::string type = request.formField("type").value_or("");
        if (type != "cur" && type != "pre" && type != "post")
            throw Refusal{kOvulationStatusBadField, "type is not one of cur, pre, post"};
        // The three fields are joined and read as one day, so month and date need two digits: year
        // 2015, month 3 and date 01 give "2015-3-01", which is refused.
        auto sent = dayOf(request.formField("year").value_or("") + "-" +
                          request.formField("month").value_or("") + "-" +
                          request.formField("date").value_or(""));
        if (!sent)
            throw Refusal{kOvulationStatusBadField, "year, month and date do not make a day"};

        const std::vector<StoredPeriod> periods = cycles->periods(token);
        // The period of the day sent: the one starting on it, else the latest before it.
        std::optional<size_t> current;
        // The loop reads periods as ascending by start date and stops at the first one starting
        // after the day. With starts on 03-01, 03-29 and 04-26 and the day 04-02, current is the
        // second; pre shows the first and post the third. A day before every start leaves current
        // empty, so every type answers NoCycle.
        for (size_t i = 0; i < periods.size() && periods[i].startDate <= *sent; ++i)
            current = i;
        std::optional<size_t> shown = current;
        if (current && type == "pre")
            shown = *current > 0 ? std::optional<size_t>(*current - 1) : std::nullopt;
        else if (current && type == "post")
            shown =
                *current + 1 < periods.size() ? std::optional<size_t>(*current + 1) : std::nullopt;
        if (!shown)
            return statusReply(kOvulationStatusNoCycle);

        const StoredPeriod& period = periods[*shown];
        // The range covers the cycle length, or the period length when the cycle length is 0:
        // start 2015-03-01 with cycle_length 28 ends on 2015-03-28.
        const int days = period.cycleLength > 0 ? period.cycleLength : period.periodLength;
        const std::string first = dayText(period.startDate);
        const std::string last = dayText(period.startDate + std::chrono::days(days - 1));
        nlohmann::json rows = nlohmann::json::array();
        {
            std::lock_guard lock(mutex);
            // Zero-padded yyyy-MM-dd texts sort as the days do, so BETWEEN on text selects first
            // to last inclusive; ORDER BY keeps each day's records adjacent, which the grouping
            // below relies on.
            StatementHandle query =
                prepare(database.get(), "SELECT record_date, type, value FROM ovulation_records "
                                        "WHERE token = ? AND record_date BETWEEN ? AND ? "
                                        "ORDER BY record_date");
            bindTexts(query.get(), {token, first, last});
            while (sqlite3_step(query.get()) == SQLITE_ROW) {
                const std::string day = column(query.get(), 0);
                // A new row starts when the day changes, holding the day and five nulls; each
                // record then fills the slot rowPosition gives its type.
                if (rows.empty() || rows.back()[0] != day)
                    rows.push_back({day, nullptr, nullptr, nullptr, nullptr, nullptr});
                rows.back()[rowPosition(column(query.get(), 1))] = column(query.get(), 2);
            }
        }
        nlohmann::json reply{{"status", 0},
                             {"menstruation",
                              {{"start_date", first},
                               {"cycle_length", period.cycleLength},
                               {"period_length", period.periodLength}}},
                             {"symptoms", rows}};
        return reply.dump();
    }
};

OvulationServer::OvulationServer(Server& server, CycleServer& cycles,
                                 const std::string& databasePath)
    : m_state(std::make_shared<State>())
{
    m_state->database = openDatabase(databasePath, kSchema, "ovulation server");
    m_state->cycles = &cycles;

    // Handlers keep only a weak pointer, so routes left on the server do not keep State alive past
    // this object.
    std::weak_ptr<State> weakState = m_state;
    for (auto [routePath, kind] :
         {std::pair{kOvulationFetchPath, Path::Fetch}, std::pair{kOvulationSavePath, Path::Save},
          std::pair{kOvulationChartPath, Path::Chart}}) {
        server.handle(std::string(routePath),
                      [weakState, kind = kind](const LoggedRequest& request) {
                          auto state = weakState.lock();
                          if (!state)
                              return Reply::text("The ovulation server has stopped.\n", 503);
                          return state->answer(request, kind);
                      });
    }
}

OvulationServer::~OvulationServer() = default;

// State::store expects the lock, so it is taken here; unlike the save path, no type or date is
// checked.
void OvulationServer::store(std::string_view token, const OvulationRecord& record)
{
    std::lock_guard lock(m_state->mutex);
    m_state->store(token, record);
}

std::vector<OvulationRecord> OvulationServer::records(std::string_view token) const
{
    std::lock_guard lock(m_state->mutex);
    StatementHandle query = prepare(m_state->database.get(),
                                    "SELECT type, record_date, value, brands FROM "
                                    "ovulation_records WHERE token = ? ORDER BY record_date, type");
    bindTexts(query.get(), {token});
    std::vector<OvulationRecord> found;
    while (sqlite3_step(query.get()) == SQLITE_ROW)
        found.push_back(OvulationRecord{column(query.get(), 0), column(query.get(), 1),
                                        column(query.get(), 2), column(query.get(), 3)});
    return found;
}

} // namespace devserver
