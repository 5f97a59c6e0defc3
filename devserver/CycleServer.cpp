/*
 * Keeps users, periods, devices and daily records in SQLite and answers the cycle app's
 * form-encoded paths from them. The constructor opens the database and registers one handler per
 * path, each holding a weak pointer to State. State::answer turns each request into JSON, a
 * Refusal into a status with a message, and any other exception into HTTP 500. answerJson handles
 * the device-id and clock-check paths without a token and outside the lock. For the rest it picks
 * today, takes the mutex and checks the token, then tries the history, record and chart answers in
 * turn before storing an upload and replying with the latest period. The test helpers use the same
 * mutex and connection.
 */
#include "devserver/CycleServer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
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

// Each user's periods are rows keyed by token, and the index serves the latest-period and
// date-ordered queries; records hold one value per user, day and key, so writing the same triple
// again replaces it.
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
CREATE TABLE IF NOT EXISTS records (
    token TEXT NOT NULL REFERENCES users(token),
    day TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (token, day, key)
);
)sql";

// The state of a current upload that gives the next period's start: it closes the latest cycle.
constexpr long long kNextPeriodStartedState = 70;
// The states of an upload that closes an overdue cycle and of one that restores a past cycle.
constexpr long long kCloseOverdueState = 100;
// Both of these states also let an end date fall on the start day; see readUpload.
constexpr long long kRestoredState = 90;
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

// Each registered route maps to one of these; answerJson and its helpers branch on it.
enum class Path {
    GetCurrent,
    UploadNew,
    UploadCurrent,
    DeviceId,
    CheckTime,
    UploadPreference,
    History,
    ModifyPeriod,
    InsertPeriod,
    DeletePeriod,
    ModifyCycleLength,
    IntimacyMonth,
    UploadSymptom,
    SymptomStatusMonth,
    OneSymptomMonth,
    UploadOneSymptom,
    SymptomsByDate,
    SymptomsByPeriod,
    HistoryCycleLength,
    HistoryPeriodLength,
};

// The cycle lengths a user may give the latest period.
constexpr long long kShortestCycle = 15;
// Checked only by the cycle-length edit, inclusive at both ends.
constexpr long long kLongestCycle = 60;
// The day record keys the plain upload stores.
constexpr const char* kDayRecordKeys[] = {"has_sex", "temperature", "cervical_mucus"};

// An answer that stops a request early, with its status and the reason.
struct Refusal {
    // A kCycleStatus code for the reply's status member; the HTTP answer is still a JSON reply.
    int status;
    std::string message;
};

std::optional<sys_days> parseDate(std::string_view text)
{
    // Only the exact shape yyyy-MM-dd reads, with digits in every other slot; a sign or a space in
    // a digit slot fails all_of, so from_chars always sees digits only.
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
    // Calendar check: month 13, day 00, or day 30 of February give none.
    if (!date.ok())
        return std::nullopt;
    return sys_days(date);
}

std::string formatDate(sys_days date)
{
    std::chrono::year_month_day fields(date);
    char text[32];
    // Years 1 to 9999 print as four digits, which keeps the stored text sorting in date order.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(fields.year()),
                  static_cast<unsigned>(fields.month()), static_cast<unsigned>(fields.day()));
    return text;
}

int daysBetween(sys_days from, sys_days to)
{
    // Negative when `to` is before `from`.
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
    // A field that is sent but does not read is refused rather than treated as absent.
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
    // Each preference missing from the form stays none; one sent but not an integer refuses the
    // whole request.
    return StoredPreference{integerField(request, "target"), integerField(request, "regularity"),
                            integerField(request, "pregnancy")};
}

// Reads an upload's fields; throws a Refusal naming the first field that is missing or wrong.
// The app sends each end date twice (as given and as expected); either one serves for both.
Upload readUpload(const LoggedRequest& request)
{
    // start_date is checked first, so a request missing it is refused with that message whatever
    // else is wrong.
    auto start = dateField(request, "start_date");
    if (!start)
        throw Refusal{kCycleStatusBadField, "start_date is missing"};
    auto periodEnd = dateField(request, "period_end_date");
    auto expectedPeriodEnd = dateField(request, "expect_period_end_date");
    auto cycleEnd = dateField(request, "cycle_end_date");
    auto expectedCycleEnd = dateField(request, "expect_cycle_end_date");
    // Either date of each pair satisfies these checks.
    if (!periodEnd && !expectedPeriodEnd)
        throw Refusal{kCycleStatusBadField, "period_end_date is missing"};
    if (!cycleEnd && !expectedCycleEnd)
        throw Refusal{kCycleStatusBadField, "cycle_end_date is missing"};
    // A closed overdue cycle, or a restored one whose length is not known, may end on its start
    // day (no period, no length).
    const long long state = integerField(request, "state").value_or(0);
    const bool emptyAllowed = state == kCloseOverdueState || state == kRestoredState;
    for (auto [date, name] : {std::pair{periodEnd, "period_end_date"},
                              std::pair{expectedPeriodEnd, "expect_period_end_date"},
                              std::pair{cycleEnd, "cycle_end_date"},
                              std::pair{expectedCycleEnd, "expect_cycle_end_date"}}) {
        // An end before the start is always refused; an end on the start day is refused too,
        // except for states 100 and 90.
        if (date && (*date < *start || (*date == *start && !emptyAllowed)))
            throw Refusal{kCycleStatusBadField, std::string(name) + " is not after start_date"};
    }
    // The checks above make at least one date of each pair present, so `other` is read only when
    // it holds a date.
    auto either = [](const std::optional<sys_days>& wanted, const std::optional<sys_days>& other) {
        return wanted ? *wanted : *other;
    };

    Upload upload;
    StoredPeriod& period = upload.period;
    period.startDate = *start;
    // Worked: start S and period_end_date S+5, with no expected end, give periodLength 5 and
    // expectedPeriodEndDate S+5; cycle_end_date S+28 then gives cycleLength 28.
    period.periodLength = daysBetween(*start, either(periodEnd, expectedPeriodEnd));
    period.expectedPeriodEndDate = either(expectedPeriodEnd, periodEnd);
    period.cycleEndDate = either(cycleEnd, expectedCycleEnd);
    period.cycleLength = daysBetween(*start, period.cycleEndDate);
    period.expectedCycleEndDate = either(expectedCycleEnd, cycleEnd);
    // A missing state is stored as 0.
    period.state = state;
    upload.preference = readPreference(request);
    return upload;
}

// The period that a close with state 70 opens: it starts where the closed cycle ends, with the
// same lengths, its end not given yet.
StoredPeriod nextPeriod(const StoredPeriod& closed)
{
    StoredPeriod next;
    // Worked: a closed period starting on S, with lengths 5 and 28, opens one starting on S+28,
    // with expected period end S+33 and cycle end S+56, in state 0.
    next.startDate = closed.cycleEndDate;
    next.periodLength = closed.periodLength;
    next.cycleLength = closed.cycleLength;
    next.state = 0;
    next.expectedPeriodEndDate = next.startDate + days{next.periodLength};
    next.cycleEndDate = next.startDate + days{next.cycleLength};
    next.expectedCycleEndDate = next.cycleEndDate;
    return next;
}

sys_days requiredDate(const LoggedRequest& request, std::string_view name)
{
    auto date = dateField(request, name);
    if (!date)
        throw Refusal{kCycleStatusBadField, std::string(name) + " is missing"};
    return *date;
}

long long requiredInteger(const LoggedRequest& request, std::string_view name)
{
    auto value = integerField(request, name);
    if (!value)
        throw Refusal{kCycleStatusBadField, std::string(name) + " is missing"};
    return *value;
}

// The first day of the month that "year" and "month" name.
sys_days requestedMonth(const LoggedRequest& request)
{
    const long long year = requiredInteger(request, "year");
    const long long month = requiredInteger(request, "month");
    // Years outside 1 to 9999 would not format as four digits.
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        throw Refusal{kCycleStatusBadField, "year and month name no month"};
    return sys_days(std::chrono::year(static_cast<int>(year)) /
                    std::chrono::month(static_cast<unsigned>(month)) / 1);
}

sys_days nextMonth(sys_days first)
{
    // year_month arithmetic carries December into January of the next year.
    const std::chrono::year_month_day day(first);
    return sys_days((day.year() / day.month() + std::chrono::months(1)) / 1);
}

bool endDateGiven(long long state)
{
    // In states 20, 30, 40 and 50 the period's end was given rather than expected, so cycleReply
    // offers to adjust it instead of asking for it.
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
    // The first matching rule wins, with W being kCycleStatusWindowDays. The cycle is overdue from
    // its expected end on. In the W days before that end, the reply asks for the next start. With
    // no given end, it asks for the period's end once the expected end is reached. With a given
    // end, it offers to adjust that end for W days from it.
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

    // Worked: with start S and cycle 28, today S+3 gives index 3; today S+28, or any day before S,
    // gives -1.
    int dayInCycle = daysBetween(period.startDate, today);
    int currentIndex = dayInCycle >= 0 && dayInCycle < period.cycleLength ? dayInCycle : -1;
    // The picker runs from the start to today, and never ends before the start.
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
    // The cycle member lists the four clock segments: period, safe days before, ovulation window,
    // safe days after.
    json += ",\"cycle\":[";
    auto segments = CycleServer::clockSegments(period.periodLength, period.cycleLength);
    for (size_t i = 0; i < segments.size(); ++i)
        json += (i ? "," : "") + std::to_string(segments[i]);
    json += "],\"preference\":{";
    // Only the preferences that are set are listed; with none set, the member is an empty object.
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

sys_days readDate(const Statement& query, int column)
{
    // A date that does not read throws a plain exception, which answer() turns into HTTP 500.
    auto date = parseDate(query.text(column));
    if (!date)
        throw std::runtime_error("cycle server: unreadable date in the database");
    return *date;
}

// The cycle reply with one more member, its JSON text given.
std::string withMember(std::string reply, std::string_view name, const std::string& json)
{
    // Drops the closing brace of `reply`, which must be a JSON object as cycleReply builds it, and
    // closes it again after the new member.
    reply.pop_back();
    return reply + ",\"" + std::string(name) + "\":" + json + "}";
}

// One history row as the history list and the month replies give it.
std::string periodJson(const StoredPeriod& period, bool withStateAndEnd)
{
    std::string json = "{\"start_date\":\"" + formatDate(period.startDate) + "\"";
    json += ",\"period_length\":" + std::to_string(period.periodLength);
    json += ",\"cycle_length\":" + std::to_string(period.cycleLength);
    if (withStateAndEnd) {
        // The history list names the state "stat".
        json += ",\"stat\":" + std::to_string(period.state);
        json += ",\"expect_cycle_end_date\":\"" + formatDate(period.expectedCycleEndDate) + "\"";
    }
    return json + "}";
}

// A value kept as sent: a number when the whole text reads as a decimal number, else a text.
std::string recordJson(const std::string& text)
{
    // Worked: "36.5" and "-3" stay numbers, while "1.", ".5", "" and "abc" become quoted texts.
    size_t at = text.starts_with('-') ? 1 : 0;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at, ++digits;
    bool number = digits > 0;
    if (number && at < text.size() && text[at] == '.') {
        size_t fraction = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            ++fraction;
        // A point must be followed by at least one digit.
        number = fraction > 0;
    }
    if (number && at == text.size())
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Quotes and backslashes are escaped; control characters below 0x20 are dropped, not
        // escaped.
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            quoted += c;
    }
    return quoted + "\"";
}

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t from = 0;
    while (true) {
        size_t comma = text.find(',', from);
        // The last piece runs to the end, because substr takes npos as the count. Worked: "a,,b"
        // gives "a", "" and "b"; an empty text gives one empty item.
        items.push_back(text.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos)
            return items;
        from = comma + 1;
    }
}

// Reads the columns of kPeriodColumns, starting at `column`.
StoredPeriod readPeriod(const Statement& query, int column = 0)
{
    StoredPeriod period;
    period.startDate = readDate(query, column);
    // Columns follow kPeriodColumns from `column`; queries that select the id first pass 1.
    period.periodLength = static_cast<int>(query.integer(column + 1));
    period.cycleLength = static_cast<int>(query.integer(column + 2));
    period.state = query.integer(column + 3);
    period.cycleEndDate = readDate(query, column + 4);
    period.expectedPeriodEndDate = readDate(query, column + 5);
    period.expectedCycleEndDate = readDate(query, column + 6);
    return period;
}

// Binds the period's fields in the order of kPeriodColumns, from parameter 1.
Statement& bindPeriod(Statement& statement, const StoredPeriod& period)
{
    // Parameter 8 is left to the caller: writePeriodRow binds the row id or the token there.
    return statement.bind(1, formatDate(period.startDate))
        .bind(2, static_cast<long long>(period.periodLength))
        .bind(3, static_cast<long long>(period.cycleLength))
        .bind(4, period.state)
        .bind(5, formatDate(period.cycleEndDate))
        .bind(6, formatDate(period.expectedPeriodEndDate))
        .bind(7, formatDate(period.expectedCycleEndDate));
}

void execute(sqlite3* database, const char* sql)
{
    executeScript(database, sql, "cycle server");
}

sys_days systemToday()
{
    return std::chrono::floor<days>(std::chrono::system_clock::now());
}

} // namespace

// Shared by the routes and the public helpers; the routes reach it only through weak pointers.
struct CycleServer::State {
    // The server's handlers run on its threads; one connection, used under this lock.
    std::mutex mutex;
    // Opened by the constructor; every statement below runs on this connection.
    DatabaseHandle database;
    TodayFunction today;

    bool knowsUser(std::string_view token)
    {
        Statement query(database.get(), "SELECT 1 FROM users WHERE token = ?");
        query.bind(1, token);
        // True when a row matches, that is, when the token belongs to a known user.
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
        return readPeriod(query);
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
        // Updating a token that has no users row changes nothing.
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
        // The numeric id is handed out as text.
        return StoredDevice{std::to_string(query.integer(0)), query.optionalText(1),
                            query.optionalText(2), query.optionalText(3)};
    }

    std::string deviceId(const LoggedRequest& request)
    {
        auto deviceUdid = request.formField("open_udid");
        if (!deviceUdid || deviceUdid->empty())
            throw Refusal{kCycleStatusBadField, "open_udid is missing"};
        // answerJson calls this before it takes the lock, so the lock is taken here.
        std::lock_guard lock(mutex);
        Transaction transaction(database.get());
        // The upsert keeps a known device's row and id and refreshes only its details, so asking
        // again with the same open_udid returns the same id.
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
        // Read back inside the same transaction, so the row just written is found.
        auto stored = device(*deviceUdid);
        transaction.commit();
        return "{\"status\":0,\"device_id\":\"" + stored->deviceId + "\"}";
    }

    // The user that keeps the cycle of the device named by the request's "open_udid", made on
    // its first upload. Its name cannot be a token the account paths hand out.
    std::string deviceOwner(const LoggedRequest& request)
    {
        auto deviceUdid = request.formField("open_udid");
        if (!deviceUdid || deviceUdid->empty())
            throw Refusal{kCycleStatusBadField, "open_udid is missing"};
        std::string owner = CycleServer::deviceOwner(*deviceUdid);
        // INSERT OR IGNORE lets a repeat upload reuse the owner row that already exists.
        Statement insert(database.get(), "INSERT OR IGNORE INTO users (token) VALUES (?)");
        insert.bind(1, owner).step();
        return owner;
    }

    std::string checkTime(const LoggedRequest& request)
    {
        auto timeStamp = integerField(request, "time_stamp");
        if (!timeStamp)
            throw Refusal{kCycleStatusBadField, "time_stamp is missing"};
        // time_stamp is compared in milliseconds since the epoch; this path ignores test_date and
        // the today callback.
        long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        // Worked: a stamp 25 hours off is 90,000,000 ms, over the 86,400,000 tolerance, so the
        // clock is wrong; a stamp exactly one day off still passes.
        long long offset = *timeStamp > now ? *timeStamp - now : now - *timeStamp;
        return statusOnly(offset > kClockTolerance ? kStatusWrongClock : kStatusSuccess);
    }

    void insertPeriod(std::string_view token, const StoredPeriod& period)
    {
        writePeriodRow(std::nullopt, token, period);
    }

    void store(std::string_view token, const Upload& upload, Path path)
    {
        // The preference and period writes are committed together.
        Transaction transaction(database.get());
        storePreference(token, upload.preference);

        // A current upload replaces the latest period; a new one replaces a period that starts
        // on the same day (sent again), else it is added.
        std::optional<long long> replacedId;
        // With no period stored yet, replacedId stays empty and the upload is inserted.
        if (path == Path::UploadCurrent) {
            Statement latest(database.get(), (std::string("SELECT id FROM periods WHERE "
                                                          "token = ?") +
                                              kLatestOrder)
                                                 .c_str());
            latest.bind(1, token);
            if (latest.step())
                replacedId = latest.integer(0);
        } else {
            // Of several rows that start on the same day, the one stored last is replaced.
            Statement sameStart(database.get(), "SELECT id FROM periods WHERE token = ? AND "
                                                "start_date = ? ORDER BY id DESC LIMIT 1");
            sameStart.bind(1, token).bind(2, formatDate(upload.period.startDate));
            if (sameStart.step())
                replacedId = sameStart.integer(0);
        }
        const StoredPeriod& period = upload.period;
        writePeriodRow(replacedId, token, period);
        // Only a current upload in state 70 opens the next period; its start is the closed cycle's
        // end, later than the closed start, so it becomes the latest.
        if (path == Path::UploadCurrent && period.state == kNextPeriodStartedState)
            insertPeriod(token, nextPeriod(period));
        transaction.commit();
    }

    // The user's periods with their row ids, oldest start first.
    std::vector<std::pair<long long, StoredPeriod>> periodRows(std::string_view token)
    {
        // The same order as the latest-period query, reversed: oldest start first, ties by id.
        Statement query(database.get(), (std::string("SELECT id, ") + kPeriodColumns +
                                         " FROM periods WHERE token = ? ORDER BY start_date, id")
                                            .c_str());
        query.bind(1, token);
        std::vector<std::pair<long long, StoredPeriod>> rows;
        while (query.step())
            rows.emplace_back(query.integer(0), readPeriod(query, 1));
        return rows;
    }

    // Rewrites the period of row `id`, or adds it for the user when there is no id.
    void writePeriodRow(std::optional<long long> id, std::string_view token,
                        const StoredPeriod& period)
    {
        // Both statements take the seven period columns first, so bindPeriod serves either one;
        // the eighth parameter is the id for an update and the token for an insert.
        Statement write(database.get(),
                        id ? "UPDATE periods SET start_date = ?, period_length = ?, "
                             "cycle_length = ?, state = ?, cycle_end_date = ?, "
                             "expect_period_end_date = ?, expect_cycle_end_date = ? WHERE id = ?"
                           : "INSERT INTO periods (start_date, period_length, cycle_length, "
                             "state, cycle_end_date, expect_period_end_date, "
                             "expect_cycle_end_date, token) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        bindPeriod(write, period);
        if (id)
            write.bind(8, *id);
        else
            write.bind(8, token);
        write.step();
    }

    // Every period but the latest lasts until the next one starts.
    void followNextStarts(std::string_view token)
    {
        // Worked: starts S, S+30 and S+61 give the first two periods cycle lengths 30 and 31, each
        // ending at the next start, while the latest keeps its own. Rows that already match are
        // not rewritten.
        auto rows = periodRows(token);
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            StoredPeriod period = rows[i].second;
            const sys_days next = rows[i + 1].second.startDate;
            period.cycleLength = daysBetween(period.startDate, next);
            period.cycleEndDate = next;
            period.expectedCycleEndDate = next;
            if (!(period == rows[i].second))
                writePeriodRow(rows[i].first, token, period);
        }
    }

    std::string historyList(std::string_view token)
    {
        auto rows = periodRows(token);
        std::string json = "[";
        // Newest first, the reverse of periodRows.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            json += (row == rows.rbegin() ? "" : ",") + periodJson(row->second, true);
        return json + "]";
    }

    // The period's start and exclusive end as an edit sends them.
    static std::pair<sys_days, int> editedDates(const LoggedRequest& request)
    {
        const sys_days start = requiredDate(request, "new_start_date");
        const sys_days end = requiredDate(request, "new_period_end_date");
        // The new end is exclusive: start S and end S+5 give length 5; an end on or before the
        // start is refused.
        if (end <= start)
            throw Refusal{kCycleStatusBadField, "new_period_end_date is not after new_start_date"};
        return {start, daysBetween(start, end)};
    }

    // Answers the history paths; none for the other paths.
    std::optional<std::string> answerHistory(const LoggedRequest& request, std::string_view token,
                                             Path path, sys_days today)
    {
        if (path == Path::History)
            return "{\"status\":0,\"history_list\":" + historyList(token) + "}";
        if (path != Path::ModifyPeriod && path != Path::InsertPeriod &&
            path != Path::DeletePeriod && path != Path::ModifyCycleLength)
            return std::nullopt;

        // The edit and the recomputed neighbours are committed together; a Refusal thrown before
        // the commit leaves the transaction uncommitted.
        Transaction transaction(database.get());
        // rows is a snapshot taken before the edit, and the lambdas below search it.
        auto rows = periodRows(token);
        auto rowStarting = [&rows](sys_days start) {
            return std::find_if(rows.begin(), rows.end(),
                                [start](const auto& row) { return row.second.startDate == start; });
        };
        // `except` lets a period keep its own start; the insert passes -1, which matches no row
        // id, so any period already on that day refuses it.
        auto refuseTaken = [&](sys_days start, long long except) {
            auto taken = rowStarting(start);
            if (taken != rows.end() && taken->first != except)
                throw Refusal{kCycleStatusBadField, "new_start_date is another period's start"};
        };
        if (path == Path::ModifyPeriod) {
            auto edited = rowStarting(requiredDate(request, "old_start_date"));
            if (edited == rows.end())
                throw Refusal{kCycleStatusBadField, "old_start_date names no period"};
            // Refusing a start that another period already has keeps one period per start day.
            auto [start, length] = editedDates(request);
            refuseTaken(start, edited->first);
            StoredPeriod period = edited->second;
            // An edited period keeps its cycle length, so its cycle end moves with the start;
            // followNextStarts then stretches the period before it to reach the new start.
            const int cycleLength = period.cycleLength;
            period.startDate = start;
            period.periodLength = length;
            period.expectedPeriodEndDate = start + days{length};
            period.cycleEndDate = start + days{cycleLength};
            period.expectedCycleEndDate = period.cycleEndDate;
            writePeriodRow(edited->first, token, period);
        } else if (path == Path::InsertPeriod) {
            auto [start, length] = editedDates(request);
            refuseTaken(start, -1);
            StoredPeriod period;
            period.startDate = start;
            period.periodLength = length;
            // Stored as state 20, with the end date given.
            period.state = 20;
            // A period after every other one becomes the latest with its predecessor's cycle.
            period.cycleLength = rows.empty() ? 28 : rows.back().second.cycleLength;
            period.expectedPeriodEndDate = start + days{length};
            period.cycleEndDate = start + days{period.cycleLength};
            period.expectedCycleEndDate = period.cycleEndDate;
            writePeriodRow(std::nullopt, token, period);
        } else if (path == Path::DeletePeriod) {
            auto deleted = rowStarting(requiredDate(request, "start_date"));
            if (deleted == rows.end())
                throw Refusal{kCycleStatusBadField, "start_date names no period"};
            // The latest period is the last row by start. Deleting an earlier one lets
            // followNextStarts stretch its predecessor to the following start.
            if (std::next(deleted) == rows.end())
                throw Refusal{kCycleStatusBadField, "the latest period cannot be deleted"};
            Statement erase(database.get(), "DELETE FROM periods WHERE id = ?");
            erase.bind(1, deleted->first).step();
        } else {
            const sys_days start = requiredDate(request, "start_date");
            const long long length = requiredInteger(request, "cycle_length");
            // Only the latest period's length may change, and only to a value from 15 to 60 days
            // inclusive.
            if (rows.empty() || rows.back().second.startDate != start)
                throw Refusal{kCycleStatusBadField, "start_date is not the latest period's start"};
            if (length < kShortestCycle || length > kLongestCycle)
                throw Refusal{kCycleStatusBadField, "cycle_length is not between 15 and 60"};
            StoredPeriod period = rows.back().second;
            period.cycleLength = static_cast<int>(length);
            period.cycleEndDate = start + days{length};
            period.expectedCycleEndDate = period.cycleEndDate;
            writePeriodRow(rows.back().first, token, period);
        }
        // Runs after every edit, so each earlier cycle ends where the next period starts.
        followNextStarts(token);
        transaction.commit();

        auto latest = latestPeriod(token);
        if (!latest)
            return statusOnly(kCycleStatusNoPeriod);
        std::string reply =
            cycleReply(*latest, preference(token).value_or(StoredPreference{}), today);
        // The cycle-length edit answers with the cycle reply alone; the other edits add the
        // history list.
        if (path == Path::ModifyCycleLength)
            return reply;
        return withMember(std::move(reply), "history_list", historyList(token));
    }

    // The periods that meet the month [first, next), oldest first, as the month replies list
    // them.
    std::string periodsMeeting(std::string_view token, sys_days first, sys_days next)
    {
        std::string json = "[";
        bool any = false;
        for (const auto& [id, period] : periodRows(token)) {
            // A period spans its cycle, or its period when that is longer. Worked: for a month
            // starting on F, a period from F-10 with cycle 28 reaches F+18 and is listed; with
            // cycle 10 it ends on F and is not.
            const sys_days end =
                period.startDate + days{std::max(period.cycleLength, period.periodLength)};
            if (period.startDate >= next || end <= first)
                continue;
            json += (any ? "," : "") + periodJson(period, false);
            any = true;
        }
        return json + "]";
    }

    std::optional<std::string> storedRecord(std::string_view token, sys_days day,
                                            std::string_view key)
    {
        Statement query(database.get(),
                        "SELECT value FROM records WHERE token = ? AND day = ? AND key = ?");
        query.bind(1, token).bind(2, formatDate(day)).bind(3, key);
        if (!query.step())
            return std::nullopt;
        return query.optionalText(0);
    }

    void storeRecord(std::string_view token, sys_days day, std::string_view key,
                     std::string_view value)
    {
        // A second write for the same user, day and key replaces the first.
        Statement write(database.get(), "INSERT OR REPLACE INTO records (token, day, key, value) "
                                        "VALUES (?, ?, ?, ?)");
        write.bind(1, token).bind(2, formatDate(day)).bind(3, key).bind(4, value).step();
    }

    // Answers the daily record paths; none for the other paths.
    std::optional<std::string> answerRecords(const LoggedRequest& request, std::string_view token,
                                             Path path)
    {
        switch (path) {
        case Path::IntimacyMonth: {
            const sys_days first = requestedMonth(request);
            std::string json = "{\"status\":0,\"symptom_data\":[";
            // One [day, value] pair for each day of the month, with null where no has_sex value is
            // stored.
            for (sys_days day = first; day < nextMonth(first); day += days{1}) {
                auto value = storedRecord(token, day, "has_sex");
                json += (day == first ? "[\"" : ",[\"") + formatDate(day) + "\"," +
                        (value ? recordJson(*value) : "null") + "]";
            }
            return json + "]}";
        }
        case Path::UploadSymptom: {
            const sys_days day = requiredDate(request, "record_date");
            Transaction transaction(database.get());
            // Only the keys the form sends are written; the others keep their stored values.
            for (const char* key : kDayRecordKeys) {
                if (auto value = request.formField(key))
                    storeRecord(token, day, key, *value);
            }
            transaction.commit();
            return statusOnly(kStatusSuccess);
        }
        case Path::SymptomStatusMonth:
        case Path::OneSymptomMonth: {
            const sys_days first = requestedMonth(request);
            std::string json =
                "{\"status\":0,\"menstruations\":" + periodsMeeting(token, first, nextMonth(first));
            if (path == Path::SymptomStatusMonth)
                return json + "}";
            auto key = request.formField("symptom");
            if (!key || key->empty())
                throw Refusal{kCycleStatusBadField, "symptom is missing"};
            Statement query(database.get(), "SELECT day, value FROM records WHERE token = ? "
                                            "AND key = ? AND day >= ? AND day < ? ORDER BY day");
            query.bind(1, token)
                .bind(2, *key)
                .bind(3, formatDate(first))
                .bind(4, formatDate(nextMonth(first)));
            // Days and values alternate in one flat array, ordered by day, rather than as nested
            // pairs.
            json += ",\"symptom_date\":[";
            bool any = false;
            while (query.step()) {
                json += (any ? ",\"" : "\"") + query.optionalText(0).value_or("") + "\"," +
                        recordJson(query.optionalText(1).value_or(""));
                any = true;
            }
            return json + "]}";
        }
        case Path::UploadOneSymptom: {
            auto key = request.formField("symptom");
            if (!key || key->empty())
                throw Refusal{kCycleStatusBadField, "symptom is missing"};
            // A missing field reads as empty, which splitList turns into one empty item, so the
            // lengths agree and the empty day is refused below.
            auto dayTexts = splitList(request.formField("record_date").value_or(""));
            auto values = splitList(request.formField("symptom_value").value_or(""));
            if (dayTexts.size() != values.size())
                throw Refusal{kCycleStatusBadField,
                              "record_date and symptom_value differ in length"};
            // Every day is parsed before the first write, so a single bad day stores nothing.
            std::vector<sys_days> parsedDays;
            for (const auto& text : dayTexts) {
                auto day = parseDate(text);
                if (!day)
                    throw Refusal{kCycleStatusBadField, "record_date holds a day that does not "
                                                        "read"};
                parsedDays.push_back(*day);
            }
            Transaction transaction(database.get());
            for (size_t i = 0; i < parsedDays.size(); ++i)
                storeRecord(token, parsedDays[i], *key, values[i]);
            transaction.commit();
            return statusOnly(kStatusSuccess);
        }
        case Path::SymptomsByDate: {
            const sys_days first = requestedMonth(request);
            const long long dayOfMonth = requiredInteger(request, "date");
            // Worked: date 31 in a 30-day month lands on the next month's first day and is
            // refused, as is date 0.
            const sys_days day = first + days{dayOfMonth - 1};
            if (dayOfMonth < 1 || day >= nextMonth(first))
                throw Refusal{kCycleStatusBadField, "date is not a day of the month"};
            std::string json = "{\"status\":0,\"symptom\":{";
            // Temperature is left out when none is stored; mucus and has_sex default to the number
            // 0.
            if (auto temperature = storedRecord(token, day, "temperature"))
                json += "\"temperature\":" + recordJson(*temperature) + ",";
            json += "\"cervical_mucus\":" +
                    recordJson(storedRecord(token, day, "cervical_mucus").value_or("0"));
            json += ",\"has_sex\":" + recordJson(storedRecord(token, day, "has_sex").value_or("0"));
            return json + "}}";
        }
        default: return std::nullopt;
        }
    }

    // Answers the charts' paths; none for the other paths.
    std::optional<std::string> answerCharts(const LoggedRequest& request, std::string_view token,
                                            Path path)
    {
        if (path == Path::HistoryCycleLength || path == Path::HistoryPeriodLength) {
            // One [start, length] pair per period, oldest first.
            std::string json = "{\"status\":0,\"date_and_length\":[";
            bool any = false;
            for (const auto& [id, period] : periodRows(token)) {
                const int length =
                    path == Path::HistoryCycleLength ? period.cycleLength : period.periodLength;
                json += std::string(any ? "," : "") + "[\"" + formatDate(period.startDate) + "\"," +
                        std::to_string(length) + "]";
                any = true;
            }
            return json + "]}";
        }
        if (path != Path::SymptomsByPeriod)
            return std::nullopt;
        const sys_days first = requestedMonth(request);
        const long long dayOfMonth = requiredInteger(request, "date");
        const sys_days date = first + days{dayOfMonth - 1};
        if (dayOfMonth < 1 || date >= nextMonth(first))
            throw Refusal{kCycleStatusBadField, "date is not a day of the month"};
        const auto type = request.formField("type").value_or("");
        if (type != "cur" && type != "pre" && type != "post")
            throw Refusal{kCycleStatusBadField, "type is not cur, pre or post"};

        auto rows = periodRows(token);
        auto endOf = [](const StoredPeriod& period) {
            return period.startDate + days{std::max(period.cycleLength, period.periodLength)};
        };
        std::optional<size_t> holding;
        // The loop keeps the last match, so where spans overlap, the period that starts later
        // holds the date.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].second.startDate <= date && date < endOf(rows[i].second))
                holding = i;
        }
        std::optional<size_t> chosen = holding;
        // pre and post step to the neighbouring period by start. Past either end, or with no
        // period holding the date, the reply is kCycleStatusNoSuchCycle.
        if (holding && type == "pre")
            chosen = *holding > 0 ? std::optional<size_t>(*holding - 1) : std::nullopt;
        else if (holding && type == "post")
            chosen =
                *holding + 1 < rows.size() ? std::optional<size_t>(*holding + 1) : std::nullopt;
        if (!chosen)
            return statusOnly(kCycleStatusNoSuchCycle);
        const StoredPeriod& period = rows[*chosen].second;

        // Every stored value of the period's days, a day's row filled column by column.
        Statement query(database.get(), "SELECT day, key, value FROM records WHERE token = ? "
                                        "AND day >= ? AND day < ? ORDER BY day");
        query.bind(1, token)
            .bind(2, formatDate(period.startDate))
            .bind(3, formatDate(endOf(period)));
        constexpr size_t kColumns = std::size(kPeriodSymptomColumns);
        std::vector<std::pair<std::string, std::vector<std::optional<std::string>>>> symptomRows;
        // Rows come ordered by day, so each new day opens a row. Keys outside
        // kPeriodSymptomColumns are skipped, and a column never written stays null.
        while (query.step()) {
            const std::string key = query.text(1);
            const auto column =
                std::find(std::begin(kPeriodSymptomColumns), std::end(kPeriodSymptomColumns), key);
            if (column == std::end(kPeriodSymptomColumns))
                continue;
            const std::string day = query.text(0);
            if (symptomRows.empty() || symptomRows.back().first != day)
                symptomRows.emplace_back(day, std::vector<std::optional<std::string>>(kColumns));
            symptomRows.back().second[size_t(column - std::begin(kPeriodSymptomColumns))] =
                query.text(2);
        }
        // Only the chosen period is listed under menstruations.
        std::string json =
            "{\"status\":0,\"menstruations\":[" + periodJson(period, false) + "],\"symptoms\":[";
        for (size_t i = 0; i < symptomRows.size(); ++i) {
            json += (i ? ",[\"" : "[\"") + symptomRows[i].first + "\"";
            for (const auto& value : symptomRows[i].second)
                json += "," + (value ? recordJson(*value) : std::string("null"));
            json += "]";
        }
        return json + "]}";
    }

    Reply answer(const LoggedRequest& request, Path path)
    {
        try {
            // Refusals are answered as JSON carrying the refusal's status; any other exception,
            // such as an unreadable stored date, becomes a text 500.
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
        // These two paths need no token and run without the shared lock.
        if (path == Path::DeviceId)
            return deviceId(request);
        if (path == Path::CheckTime)
            return checkTime(request);
        auto token = request.formField("token");
        // The caller's clock runs outside the lock, so that it may call back into the server.
        std::optional<sys_days> serverToday;
        // test_date, when it is sent, replaces the server's date, and the callback is then not
        // called.
        if (!request.formField("test_date"))
            serverToday = today ? today() : systemToday();
        std::lock_guard lock(mutex);
        // A missing or unknown token is refused on every path except the new upload, which stores
        // the cycle under the device's owner instead.
        if (!token || !knowsUser(*token)) {
            if (path != Path::UploadNew)
                return statusOnly(kCycleStatusNotLoggedIn);
            // A first cycle uploaded before any account exists belongs to the device.
            token = deviceOwner(request);
        }
        if (path == Path::UploadPreference) {
            // Only the preferences are written here; no date or period is needed, and the reply is
            // a bare success.
            storePreference(*token, readPreference(request));
            return statusOnly(kStatusSuccess);
        }
        // When test_date is sent but does not read, dateField throws a Refusal here.
        sys_days todayDate = serverToday ? *serverToday : *dateField(request, "test_date");
        if (auto answered = answerHistory(request, *token, path, todayDate))
            return *answered;
        if (auto answered = answerRecords(request, *token, path))
            return *answered;
        if (auto answered = answerCharts(request, *token, path))
            return *answered;
        // What remains are the current read and the two uploads; GetCurrent stores nothing.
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
    // Foreign keys are switched on before the schema runs; the schema creates only what is
    // missing, so an existing file keeps its data.
    m_state->database = openDatabase(
        databasePath, std::string("PRAGMA foreign_keys = ON;") + kSchema, "cycle server");
    // The sequence row is added only when devices has none, so a reopened database keeps counting
    // where it left off; AUTOINCREMENT hands out seq + 1, which makes the first id 1001.
    sqlite3* opened = m_state->database.get();
    m_state->today = std::move(today);
    // The demo token is always a known user.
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
          std::pair{kGetDeviceIdPath, Path::DeviceId},
          std::pair{kCheckTimePath, Path::CheckTime},
          std::pair{kUploadPreferencePath, Path::UploadPreference},
          std::pair{kHistoryPath, Path::History},
          std::pair{kModifyPeriodPath, Path::ModifyPeriod},
          std::pair{kInsertPeriodPath, Path::InsertPeriod},
          std::pair{kDeletePeriodPath, Path::DeletePeriod},
          std::pair{kModifyCycleLengthPath, Path::ModifyCycleLength},
          std::pair{kIntimacyMonthPath, Path::IntimacyMonth},
          std::pair{kUploadSymptomPath, Path::UploadSymptom},
          std::pair{kSymptomStatusMonthPath, Path::SymptomStatusMonth},
          std::pair{kOneSymptomMonthPath, Path::OneSymptomMonth},
          std::pair{kUploadOneSymptomPath, Path::UploadOneSymptom},
          std::pair{kSymptomsByDatePath, Path::SymptomsByDate},
          std::pair{kSymptomsByPeriodPath, Path::SymptomsByPeriod},
          std::pair{kHistoryCycleLengthPath, Path::HistoryCycleLength},
          std::pair{kHistoryPeriodLengthPath, Path::HistoryPeriodLength}}) {
        // Each handler keeps only a weak pointer; once the CycleServer is destroyed, the routes
        // stay on the server and answer 503.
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
    // Added in state 20 with the given lengths and stored like a new upload, so a period that
    // already starts on that day is replaced.
    period.state = 20;
    period.cycleEndDate = startDate + days{cycleLength};
    period.expectedPeriodEndDate = startDate + days{periodLength};
    period.expectedCycleEndDate = period.cycleEndDate;
    std::lock_guard lock(m_state->mutex);
    // Unknown tokens are ignored rather than created.
    if (m_state->knowsUser(token))
        m_state->store(token, upload, Path::UploadNew);
}

void CycleServer::addRecord(std::string_view token, std::chrono::sys_days day, std::string_view key,
                            std::string_view value)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->knowsUser(token))
        m_state->storeRecord(token, day, key, value);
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
    // Oldest start first.
    while (query.step())
        found.push_back(readPeriod(query));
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

std::optional<std::string> CycleServer::record(std::string_view token, std::chrono::sys_days day,
                                               std::string_view key) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->storedRecord(token, day, key);
}

std::vector<int> CycleServer::clockSegments(int periodLength, int cycleLength)
{
    // A day is a period day before the period's end, an ovulation-window day from
    // ovulationStart up to (not including) ovulationEnd, and a safe day otherwise; the window
    // starts 19 days before the cycle's end, or at the period's end in cycles under 19 days.
    int length = std::max(periodLength, cycleLength);
    // Worked: period 5 and cycle 28 put the window on days 9 to 19 and give segments 5, 4, 10 and
    // 9, summing to 28. Period 5 and cycle 15 start the window at day 5 and give 5, 0, 1 and 9.
    int ovulationStart = cycleLength >= 19 ? cycleLength - 19 : periodLength;
    int ovulationEnd = cycleLength - 9;
    int period = std::max(periodLength, 0);
    int safeBefore = std::max(0, std::min(ovulationStart, length) - period);
    int ovulation = std::max(0, std::min(ovulationEnd, length) - std::max(period, ovulationStart));
    // The safe days after fill the rest, so for a period length that is not negative the four
    // segments sum to the longer of the two lengths.
    int safeAfter = std::max(0, length) - period - safeBefore - ovulation;
    return {period, safeBefore, ovulation, safeAfter};
}

} // namespace devserver
