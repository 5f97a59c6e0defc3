#include "devserver/CycleServer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <sqlite3.h>

#include "devserver/Database.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
    token TEXT PRIMARY KEY,
    target INTEGER,
    regularity INTEGER,
    pregnancy INTEGER
);
CREATE TABLE IF NOT EXISTS periods (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    token TEXT NOT NULL REFERENCES users(token),
    start_date TEXT NOT NULL,
    period_length INTEGER NOT NULL,
    cycle_length INTEGER NOT NULL,
    state INTEGER NOT NULL,
    cycle_end_date TEXT NOT NULL,
    expect_period_end_date TEXT NOT NULL,
    expect_cycle_end_date TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS periods_by_user ON periods (token, start_date);
CREATE TABLE IF NOT EXISTS devices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    open_udid TEXT NOT NULL UNIQUE,
    device_type TEXT,
    latitude TEXT,
    longitude TEXT
);
)sql";

// Device ids count from here, so that an id never looks like a status or a small number.
constexpr long long kFirstDeviceId = 1001;
// How far a phone's clock may be off the server's before it counts as wrong.
constexpr long long kClockTolerance = std::chrono::milliseconds(std::chrono::days(1)).count();

// Dates are stored as "yyyy-MM-dd" text, which sorts in date order.
constexpr const char* kPeriodColumns = "start_date, period_length, cycle_length, state, "
                                       "cycle_end_date, expect_period_end_date, "
                                       "expect_cycle_end_date";
// The latest period is the one that starts last; of two on one day, the one stored last.
constexpr const char* kLatestOrder = " ORDER BY start_date DESC, id DESC LIMIT 1";

enum class Path { GetCurrent, UploadNew, UploadCurrent, DeviceId, CheckTime, UploadPreference };

// An answer that stops a request early, with its status and the reason.
struct Refusal {
    int status;
    std::string message;
};

std::optional<sys_days> parseDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    auto number = [&](size_t offset, size_t length) -> std::optional<int> {
        int value = 0;
        const char* first = text.data() + offset;
        const char* last = first + length;
        if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::from_chars(first, last, value);
        return value;
    };
    auto year = number(0, 4);
    auto month = number(5, 2);
    auto day = number(8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(*year),
                                     std::chrono::month(static_cast<unsigned>(*month)),
                                     std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok())
        return std::nullopt;
    return sys_days(date);
}

std::string formatDate(sys_days date)
{
    std::chrono::year_month_day fields(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(fields.year()),
                  static_cast<unsigned>(fields.month()), static_cast<unsigned>(fields.day()));
    return text;
}

int daysBetween(sys_days from, sys_days to)
{
    return static_cast<int>((to - from).count());
}

// What one upload asks to store.
struct Upload {
    StoredPeriod period;
    StoredPreference preference;
};

// A form field read as a date; absent when not sent, a refusal when sent but unreadable.
std::optional<sys_days> dateField(const LoggedRequest& request, std::string_view name)
{
    auto text = request.formField(name);
    if (!text)
        return std::nullopt;
    auto date = parseDate(*text);
    if (!date)
        throw Refusal{kCycleStatusBadField, std::string(name) + " is not a yyyy-MM-dd date"};
    return date;
}

std::optional<long long> integerField(const LoggedRequest& request, std::string_view name)
{
    auto text = request.formField(name);
    if (!text)
        return std::nullopt;
    auto value = parseInteger(*text);
    if (!value)
        throw Refusal{kCycleStatusBadField, std::string(name) + " is not an integer"};
    return value;
}

StoredPreference readPreference(const LoggedRequest& request)
{
    return StoredPreference{integerField(request, "target"), integerField(request, "regularity"),
                            integerField(request, "pregnancy")};
}

// Reads an upload's fields; throws a Refusal naming the first field that is missing or wrong.
// The app sends each end date twice (as given and as expected); either one serves for both.
Upload readUpload(const LoggedRequest& request)
{
    auto start = dateField(request, "start_date");
    if (!start)
        throw Refusal{kCycleStatusBadField, "start_date is missing"};
    auto periodEnd = dateField(request, "period_end_date");
    auto expectedPeriodEnd = dateField(request, "expect_period_end_date");
    auto cycleEnd = dateField(request, "cycle_end_date");
    auto expectedCycleEnd = dateField(request, "expect_cycle_end_date");
    if (!periodEnd && !expectedPeriodEnd)
        throw Refusal{kCycleStatusBadField, "period_end_date is missing"};
    if (!cycleEnd && !expectedCycleEnd)
        throw Refusal{kCycleStatusBadField, "cycle_end_date is missing"};
    for (auto [date, name] : {std::pair{periodEnd, "period_end_date"},
                              std::pair{expectedPeriodEnd, "expect_period_end_date"},
                              std::pair{cycleEnd, "cycle_end_date"},
                              std::pair{expectedCycleEnd, "expect_cycle_end_date"}}) {
        if (date && *date <= *start)
            throw Refusal{kCycleStatusBadField, std::string(name) + " is not after start_date"};
    }
    auto either = [](const std::optional<sys_days>& wanted, const std::optional<sys_days>& other) {
        return wanted ? *wanted : *other;
    };

    Upload upload;
    StoredPeriod& period = upload.period;
    period.startDate = *start;
    period.periodLength = daysBetween(*start, either(periodEnd, expectedPeriodEnd));
    period.expectedPeriodEndDate = either(expectedPeriodEnd, periodEnd);
    period.cycleEndDate = either(cycleEnd, expectedCycleEnd);
    period.cycleLength = daysBetween(*start, period.cycleEndDate);
    period.expectedCycleEndDate = either(expectedCycleEnd, cycleEnd);
    period.state = integerField(request, "state").value_or(0);
    upload.preference = readPreference(request);
    return upload;
}

bool endDateGiven(long long state)
{
    return state == 20 || state == 30 || state == 40 || state == 50;
}

std::string statusOnly(int status)
{
    return "{\"status\":" + std::to_string(status) + "}";
}

// The reply of every request that reaches a stored period.
std::string cycleReply(const StoredPeriod& period, const StoredPreference& preference,
                       sys_days today)
{
    const std::chrono::days window{kCycleStatusWindowDays};
    const sys_days givenEnd = period.startDate + std::chrono::days{period.periodLength};
    int status = kCycleStatusNothingToUpdate;
    if (today >= period.expectedCycleEndDate)
        status = kCycleStatusOverdue;
    else if (today >= period.expectedCycleEndDate - window)
        status = kCycleStatusAskPeriodStart;
    else if (!endDateGiven(period.state) && today >= period.expectedPeriodEndDate)
        status = kCycleStatusAskPeriodEnd;
    else if (endDateGiven(period.state) && today >= givenEnd && today < givenEnd + window)
        status = kCycleStatusAdjustPeriodEnd;

    int dayInCycle = daysBetween(period.startDate, today);
    int currentIndex = dayInCycle >= 0 && dayInCycle < period.cycleLength ? dayInCycle : -1;
    sys_days pickerEnd = std::max(today, period.startDate);

    std::string json = "{\"status\":" + std::to_string(status);
    json += ",\"menstruation\":{\"start_date\":\"" + formatDate(period.startDate) + "\"";
    json += ",\"period_length\":" + std::to_string(period.periodLength);
    json += ",\"cycle_length\":" + std::to_string(period.cycleLength);
    json += ",\"state\":" + std::to_string(period.state);
    json += ",\"cycle_end_date\":\"" + formatDate(period.cycleEndDate) + "\"";
    json += ",\"expect_cycle_end_date\":\"" + formatDate(period.expectedCycleEndDate) + "\"";
    json += ",\"expect_period_end_date\":\"" + formatDate(period.expectedPeriodEndDate) + "\"}";
    json += ",\"current_index\":" + std::to_string(currentIndex);
    json +=
        ",\"picker\":[\"" + formatDate(period.startDate) + "\",\"" + formatDate(pickerEnd) + "\"]";
    json += ",\"cycle\":[";
    auto segments = CycleServer::clockSegments(period.periodLength, period.cycleLength);
    for (size_t i = 0; i < segments.size(); ++i)
        json += (i ? "," : "") + std::to_string(segments[i]);
    json += "],\"preference\":{";
    bool first = true;
    for (auto [name, value] :
         {std::pair{"target", preference.target}, std::pair{"regularity", preference.regularity},
          std::pair{"pregnancy", preference.pregnancy}}) {
        if (!value)
            continue;
        json += std::string(first ? "" : ",") + "\"" + name + "\":" + std::to_string(*value);
        first = false;
    }
    json += "}}";
    return json;
}

// One prepared statement of the cycle database; failures throw std::runtime_error.
class Statement {
public:
    Statement(sqlite3* database, const char* sql) : m_database(database)
    {
        if (sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail("prepare");
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text)
    {
        check(sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, long long value)
    {
        check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    Statement& bind(int index, std::optional<long long> value)
    {
        check(value ? sqlite3_bind_int64(m_statement, index, *value)
                    : sqlite3_bind_null(m_statement, index));
        return *this;
    }
    /// Binds the text, or null when there is none.
    Statement& bindText(int index, const std::optional<std::string>& text)
    {
        check(text ? sqlite3_bind_text(m_statement, index, text->data(),
                                       static_cast<int>(text->size()), SQLITE_TRANSIENT)
                   : sqlite3_bind_null(m_statement, index));
        return *this;
    }
    Statement& bind(int index, sys_days date) { return bind(index, formatDate(date)); }

    /// Runs the statement to its next row; answers whether there is one.
    bool step()
    {
        int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            fail("step");
        return false;
    }

    long long integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::optional<long long> optionalInteger(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return integer(column);
    }
    std::optional<std::string> optionalText(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        if (!text)
            return std::nullopt;
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
    }
    sys_days date(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        auto date = parseDate(text ? text : "");
        if (!date)
            throw std::runtime_error("cycle server: unreadable date in the database");
        return *date;
    }

    // Reads the columns of kPeriodColumns, starting at `column`.
    StoredPeriod period(int column = 0) const
    {
        StoredPeriod period;
        period.startDate = date(column);
        period.periodLength = static_cast<int>(integer(column + 1));
        period.cycleLength = static_cast<int>(integer(column + 2));
        period.state = integer(column + 3);
        period.cycleEndDate = date(column + 4);
        period.expectedPeriodEndDate = date(column + 5);
        period.expectedCycleEndDate = date(column + 6);
        return period;
    }

private:
    void check(int result) const
    {
        if (result != SQLITE_OK)
            fail("bind");
    }
    [[noreturn]] void fail(const char* step) const
    {
        throw std::runtime_error(std::string("cycle server: SQLite ") + step +
                                 " failed: " + sqlite3_errmsg(m_database));
    }

    sqlite3* m_database;
    sqlite3_stmt* m_statement = nullptr;
};

void execute(sqlite3* database, const char* sql)
{
    executeScript(database, sql, "cycle server");
}

// Commits at commit(); rolls back when left without it, so an upload stores all or nothing.
class Transaction {
public:
    explicit Transaction(sqlite3* database) : m_database(database)
    {
        execute(database, "BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        if (!m_committed)
            sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        execute(m_database, "COMMIT");
        m_committed = true;
    }

private:
    sqlite3* m_database;
    bool m_committed = false;
};

sys_days systemToday()
{
    return std::chrono::floor<days>(std::chrono::system_clock::now());
}

} // namespace

struct CycleServer::State {
    // The server's handlers run on its threads; one connection, used under this lock.
    std::mutex mutex;
    DatabaseHandle database;
    TodayFunction today;

    bool knowsUser(std::string_view token)
    {
        Statement query(database.get(), "SELECT 1 FROM users WHERE token = ?");
        query.bind(1, token);
        return query.step();
    }

    std::optional<StoredPeriod> latestPeriod(std::string_view token)
    {
        Statement query(database.get(), (std::string("SELECT ") + kPeriodColumns +
                                         " FROM periods WHERE token = ?" + kLatestOrder)
                                            .c_str());
        query.bind(1, token);
        if (!query.step())
            return std::nullopt;
        return query.period();
    }

    std::optional<StoredPreference> preference(std::string_view token)
    {
        Statement query(database.get(),
                        "SELECT target, regularity, pregnancy FROM users WHERE token = ?");
        query.bind(1, token);
        if (!query.step())
            return std::nullopt;
        return StoredPreference{query.optionalInteger(0), query.optionalInteger(1),
                                query.optionalInteger(2)};
    }

    // Stores the preferences sent; one not sent keeps its value.
    void storePreference(std::string_view token, const StoredPreference& preference)
    {
        Statement update(database.get(), "UPDATE users SET target = coalesce(?, target), "
                                         "regularity = coalesce(?, regularity), "
                                         "pregnancy = coalesce(?, pregnancy) WHERE token = ?");
        update.bind(1, preference.target)
            .bind(2, preference.regularity)
            .bind(3, preference.pregnancy)
            .bind(4, token)
            .step();
    }

    std::optional<StoredDevice> device(std::string_view deviceUdid)
    {
        Statement query(database.get(), "SELECT id, device_type, latitude, longitude FROM "
                                        "devices WHERE open_udid = ?");
        query.bind(1, deviceUdid);
        if (!query.step())
            return std::nullopt;
        return StoredDevice{std::to_string(query.integer(0)), query.optionalText(1),
                            query.optionalText(2), query.optionalText(3)};
    }

    std::string deviceId(const LoggedRequest& request)
    {
        auto deviceUdid = request.formField("open_udid");
        if (!deviceUdid || deviceUdid->empty())
            throw Refusal{kCycleStatusBadField, "open_udid is missing"};
        std::lock_guard lock(mutex);
        Transaction transaction(database.get());
        Statement write(database.get(),
                        "INSERT INTO devices (open_udid, device_type, latitude, longitude) "
                        "VALUES (?, ?, ?, ?) ON CONFLICT (open_udid) DO UPDATE SET "
                        "device_type = excluded.device_type, latitude = excluded.latitude, "
                        "longitude = excluded.longitude");
        write.bind(1, *deviceUdid)
            .bindText(2, request.formField("device_type"))
            .bindText(3, request.formField("latitude"))
            .bindText(4, request.formField("longitude"))
            .step();
        auto stored = device(*deviceUdid);
        transaction.commit();
        return "{\"status\":0,\"device_id\":\"" + stored->deviceId + "\"}";
    }

    std::string checkTime(const LoggedRequest& request)
    {
        auto timeStamp = integerField(request, "time_stamp");
        if (!timeStamp)
            throw Refusal{kCycleStatusBadField, "time_stamp is missing"};
        long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        long long offset = *timeStamp > now ? *timeStamp - now : now - *timeStamp;
        return statusOnly(offset > kClockTolerance ? kStatusWrongClock : kStatusSuccess);
    }

    void store(std::string_view token, const Upload& upload, Path path)
    {
        Transaction transaction(database.get());
        storePreference(token, upload.preference);

        std::optional<long long> replacedId;
        if (path == Path::UploadCurrent) {
            Statement latest(database.get(), (std::string("SELECT id FROM periods WHERE "
                                                          "token = ?") +
                                              kLatestOrder)
                                                 .c_str());
            latest.bind(1, token);
            if (latest.step())
                replacedId = latest.integer(0);
        }
        const StoredPeriod& period = upload.period;
        Statement write(database.get(),
                        replacedId ? "UPDATE periods SET start_date = ?, period_length = ?, "
                                     "cycle_length = ?, state = ?, cycle_end_date = ?, "
                                     "expect_period_end_date = ?, expect_cycle_end_date = ? "
                                     "WHERE id = ?"
                                   : "INSERT INTO periods (start_date, period_length, "
                                     "cycle_length, state, cycle_end_date, "
                                     "expect_period_end_date, expect_cycle_end_date, token) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        write.bind(1, period.startDate)
            .bind(2, static_cast<long long>(period.periodLength))
            .bind(3, static_cast<long long>(period.cycleLength))
            .bind(4, period.state)
            .bind(5, period.cycleEndDate)
            .bind(6, period.expectedPeriodEndDate)
            .bind(7, period.expectedCycleEndDate);
        if (replacedId)
            write.bind(8, *replacedId);
        else
            write.bind(8, token);
        write.step();
        transaction.commit();
    }

    Reply answer(const LoggedRequest& request, Path path)
    {
        try {
            return Reply::json(answerJson(request, path));
        } catch (const Refusal& refusal) {
            // The messages are the server's own texts, so they need no escaping.
            return Reply::json("{\"status\":" + std::to_string(refusal.status) + ",\"message\":\"" +
                               refusal.message + "\"}");
        } catch (const std::exception& error) {
            return Reply::text(std::string(error.what()) + "\n", 500);
        }
    }

    std::string answerJson(const LoggedRequest& request, Path path)
    {
        if (path == Path::DeviceId)
            return deviceId(request);
        if (path == Path::CheckTime)
            return checkTime(request);
        auto token = request.formField("token");
        // The caller's clock runs outside the lock, so that it may call back into the server.
        std::optional<sys_days> serverToday;
        if (!request.formField("test_date"))
            serverToday = today ? today() : systemToday();
        std::lock_guard lock(mutex);
        if (!token || !knowsUser(*token))
            return statusOnly(kCycleStatusNotLoggedIn);
        if (path == Path::UploadPreference) {
            storePreference(*token, readPreference(request));
            return statusOnly(kStatusSuccess);
        }
        sys_days todayDate = serverToday ? *serverToday : *dateField(request, "test_date");
        if (path != Path::GetCurrent)
            store(*token, readUpload(request), path);
        auto period = latestPeriod(*token);
        if (!period)
            return statusOnly(kCycleStatusNoPeriod);
        return cycleReply(*period, preference(*token).value_or(StoredPreference{}), todayDate);
    }
};

CycleServer::CycleServer(Server& server, const std::string& databasePath, TodayFunction today)
    : m_state(std::make_shared<State>())
{
    m_state->database = openDatabase(
        databasePath, std::string("PRAGMA foreign_keys = ON;") + kSchema, "cycle server");
    sqlite3* opened = m_state->database.get();
    m_state->today = std::move(today);
    addUser(kDemoToken);
    // The first device id is kFirstDeviceId.
    execute(opened, ("INSERT OR IGNORE INTO sqlite_sequence (name, seq) SELECT 'devices', " +
                     std::to_string(kFirstDeviceId - 1) +
                     " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'devices')")
                        .c_str());

    std::weak_ptr<State> weakState = m_state;
    for (auto [routePath, kind] :
         {std::pair{kGetCurrentCyclePath, Path::GetCurrent},
          std::pair{kUploadNewCyclePath, Path::UploadNew},
          std::pair{kUploadCurrentCyclePath, Path::UploadCurrent},
          std::pair{kGetDeviceIdPath, Path::DeviceId}, std::pair{kCheckTimePath, Path::CheckTime},
          std::pair{kUploadPreferencePath, Path::UploadPreference}}) {
        server.handle(std::string(routePath),
                      [weakState, kind = kind](const LoggedRequest& request) {
                          auto state = weakState.lock();
                          if (!state)
                              return Reply::text("The cycle server has stopped.\n", 503);
                          return state->answer(request, kind);
                      });
    }
}

CycleServer::~CycleServer() = default;

void CycleServer::addUser(std::string_view token)
{
    std::lock_guard lock(m_state->mutex);
    Statement insert(m_state->database.get(), "INSERT OR IGNORE INTO users (token) VALUES (?)");
    insert.bind(1, token).step();
}

void CycleServer::addPeriod(std::string_view token, std::chrono::sys_days startDate,
                            int periodLength, int cycleLength)
{
    Upload upload;
    StoredPeriod& period = upload.period;
    period.startDate = startDate;
    period.periodLength = periodLength;
    period.cycleLength = cycleLength;
    period.state = 20;
    period.cycleEndDate = startDate + days{cycleLength};
    period.expectedPeriodEndDate = startDate + days{periodLength};
    period.expectedCycleEndDate = period.cycleEndDate;
    std::lock_guard lock(m_state->mutex);
    if (m_state->knowsUser(token))
        m_state->store(token, upload, Path::UploadNew);
}

std::vector<StoredPeriod> CycleServer::periods(std::string_view token) const
{
    std::lock_guard lock(m_state->mutex);
    Statement query(m_state->database.get(),
                    (std::string("SELECT ") + kPeriodColumns +
                     " FROM periods WHERE token = ? ORDER BY start_date, id")
                        .c_str());
    query.bind(1, token);
    std::vector<StoredPeriod> found;
    while (query.step())
        found.push_back(query.period());
    return found;
}

std::optional<StoredPreference> CycleServer::preference(std::string_view token) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->preference(token);
}

std::optional<StoredDevice> CycleServer::device(std::string_view deviceUdid) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->device(deviceUdid);
}

std::vector<int> CycleServer::clockSegments(int periodLength, int cycleLength)
{
    // A day is a period day before the period's end, an ovulation-window day from
    // ovulationStart up to (not including) ovulationEnd, and a safe day otherwise; the window
    // starts 19 days before the cycle's end, or at the period's end in cycles under 19 days.
    int length = std::max(periodLength, cycleLength);
    int ovulationStart = cycleLength >= 19 ? cycleLength - 19 : periodLength;
    int ovulationEnd = cycleLength - 9;
    int period = std::max(periodLength, 0);
    int safeBefore = std::max(0, std::min(ovulationStart, length) - period);
    int ovulation = std::max(0, std::min(ovulationEnd, length) - std::max(period, ovulationStart));
    int safeAfter = std::max(0, length) - period - safeBefore - ovulation;
    return {period, safeBefore, ovulation, safeAfter};
}

} // namespace devserver
