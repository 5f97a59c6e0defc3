/*
 * Keeps the app's two SQLite databases, the main user database and a localized country database,
 * and answers the app's reads and writes on them with SQL text. Each file is first copied from the
 * app bundle into the Documents directory (initializeDB, initializeDB2) and then opened (openDB,
 * openDB2) into a process-wide connection held by a unique_ptr that closes it. All statement work
 * goes through prepare and forEachRow, which assert the main thread, and reads that meet no
 * connection, no table or no row fall back to empty results, 0 or none. migrateDBIfNeeded adds the
 * version, sexTime and chart tables once and seeds the charts from the recorded periods, and texts
 * placed inside quoted SQL literals pass through escaped.
 */
#include "core/DBService.h"

#include <cstdio>
#include <functional>
#include <memory>

#include <sqlite3.h>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/Bundle.h"
#include "foundation/Calendar.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"

namespace {

// Used for the menstruation table's startDate and the UserInput table's updateDate; the text form
// also makes "order by startDate" sort by date.
constexpr const char* kMenstruationDateFormat = "yyyy-MM-dd";
// Used for the chart tables' startDate and the useRecords table's date column.
constexpr const char* kChartDateFormat = "yyyy/MM/dd";
constexpr const char* kEditTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kEntryTimeFormat = "HH:mm:ss";
// No zero padding: hour 9, minute 5, second 0 is stored as "9:5:0", which loadTipsNotificationTime
// still splits into three parts.
constexpr const char* kNotificationTimeFormat = "%d:%d:%d";

// Resetting a Connection closes its handle through this; unique_ptr never calls it for a null
// handle.
struct ConnectionClose {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionClose>;

// The two process-wide connections. Main thread only, so not locked.
Connection& mainConnection()
{
    // Null until open succeeds, and again after closeDB or a failed open; every read then answers
    // its empty fallback.
    static Connection connection;
    return connection;
}

Connection& countryConnection()
{
    static Connection connection;
    return connection;
}

// Each test starts without connections: its sandbox (and the files they were open on) is gone.
[[maybe_unused]] const bool kResetRegistered = (ns::testing::registerPerTestReset([] {
                                                    mainConnection().reset();
                                                    countryConnection().reset();
                                                }),
                                                true);

// Finalizes every prepared statement on every return path, including early breaks out of
// forEachRow.
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// The prepared statement, or null when the connection is unusable or the statement does not
// prepare (a table the file lacks).
Statement prepare(sqlite3* connection, const std::string& sql)
{
    ns::assertMainThread();
    if (!connection)
        return nullptr;
    sqlite3_stmt* statement = nullptr;
    // Only the first SQL statement in the text is compiled; on failure a partly made statement is
    // still finalized before answering null.
    if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// Runs the query and hands each row to `row`, which answers whether to go on.
void forEachRow(sqlite3* connection, const std::string& sql,
                const std::function<bool(sqlite3_stmt*)>& row)
{
    Statement statement = prepare(connection, sql);
    if (!statement)
        return;
    // Stops at the first status other than SQLITE_ROW, so SQLITE_DONE and an error both end the
    // loop silently and the caller sees the rows read so far.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        if (!row(statement.get()))
            break;
    }
}

// The first column of the first row as an integer; 0 when there is no row (or it is NULL).
int64_t firstInteger(const std::string& sql)
{
    int64_t value = 0;
    forEachRow(mainConnection().get(), sql, [&](sqlite3_stmt* statement) {
        // A NULL column reads as 0, so "select max(id)" on an empty table, which still gives one
        // row, answers 0.
        value = sqlite3_column_int64(statement, 0);
        return false;
    });
    return value;
}

// The first column of the first row as text; none when there is no row.
std::optional<std::string> firstText(const std::string& sql)
{
    std::optional<std::string> value;
    forEachRow(mainConnection().get(), sql, [&](sqlite3_stmt* statement) {
        // A NULL column gives an empty string, not none: none means only that the query gave no
        // row, which hasVersionTable relies on.
        value = DBService::getStringFromDB(statement, 0);
        return false;
    });
    return value;
}

// A text inside an SQL literal quoted with `quote`: the quote doubled, so no text can end the
// literal early.
std::string escaped(std::string_view text, char quote = '\'')
{
    std::string result;
    result.reserve(text.size());
    // Each quote is doubled: "it's" becomes "it''s", which SQLite reads back as the original text.
    for (char c : text) {
        result += c;
        if (c == quote)
            result += quote;
    }
    return result;
}

std::string decimal(sqlite3_stmt* statement, int column)
{
    // A NULL column gives "0".
    return ns::format("%d", sqlite3_column_int(statement, column));
}

// A row of "select period, length, startDate, id from menstruation".
NSMenstruation menstruationFromRow(sqlite3_stmt* statement)
{
    // Column positions must match the select's order: period, length, startDate, id.
    NSMenstruation menstruation;
    menstruation.setPeriod(sqlite3_column_int(statement, 0));
    menstruation.setLength(sqlite3_column_int(statement, 1));
    // When the stored text does not parse as yyyy-MM-dd the start date is left as none, which
    // setupChartTableInitValues checks for.
    menstruation.setStartDate(
        zol::toDateWithFormat(DBService::getStringFromDB(statement, 2), kMenstruationDateFormat));
    menstruation.setMid(sqlite3_column_int64(statement, 3));
    return menstruation;
}

std::vector<NSMenstruation> menstruations(const std::string& sql)
{
    std::vector<NSMenstruation> result;
    forEachRow(mainConnection().get(), sql, [&](sqlite3_stmt* statement) {
        result.push_back(menstruationFromRow(statement));
        return true;
    });
    return result;
}

// Rows of "select distinct startDate, <value> from <chart>" as periods with the value set.
std::vector<NSMenstruation> chartRows(const char* sql, void (NSMenstruation::*setValue)(int64_t))
{
    // The member pointer picks which field receives column 1, so one reader serves both
    // periodChart and lengthChart.
    std::vector<NSMenstruation> result;
    forEachRow(mainConnection().get(), sql, [&](sqlite3_stmt* statement) {
        NSMenstruation row;
        row.setStartDate(
            zol::toDateWithFormat(DBService::getStringFromDB(statement, 0), kChartDateFormat));
        (row.*setValue)(sqlite3_column_int(statement, 1));
        result.push_back(row);
        return true;
    });
    return result;
}

// Rows of "select distinct startDate, <value> from <chart>" as texts for the upload.
ns::Array chartUploadRows(const char* sql, const char* valueKey)
{
    ns::Array result;
    forEachRow(mainConnection().get(), sql, [&](sqlite3_stmt* statement) {
        // Both values stay as the stored texts; nothing is parsed for the upload.
        result.push_back(ns::Dictionary{
            {"startDate", DBService::getStringFromDB(statement, 0)},
            {valueKey, DBService::getStringFromDB(statement, 1)},
        });
        return true;
    });
    return result;
}

bool firstRowEnabled(const std::string& sql)
{
    // Zero, NULL or no row at all answer false.
    return firstInteger(sql) != 0;
}

std::string notificationTime(const ns::DateComponents& components)
{
    // Fields missing from the components are written as 0.
    return ns::format(kNotificationTimeFormat, components.hour.value_or(0),
                      components.minute.value_or(0), components.second.value_or(0));
}

std::string documentsPath(std::string_view fileName)
{
    // Takes the first Documents directory the search returns.
    const std::string documents = ns::searchPathForDirectoriesInDomains(
        ns::SearchPathDirectory::Document, ns::SearchPathDomainMask::User, true)[0];
    return ns::path::appendingPathComponent(documents, fileName);
}

// Copies the bundle's resource to `path` when nothing is there. The copy goes to a file beside
// it that is renamed into place, so an interrupted first launch never leaves a half database
// that later launches would take for the real one. Answers whether the file was missing.
bool installFromBundle(const std::string& path, const std::string& resourceName,
                       const char* missingResourceMessage, const char* failedCopyMessage)
{
    ns::FileManager& files = ns::FileManager::defaultManager();
    // An existing file is kept as it is, so a database the user has already changed is never
    // overwritten.
    if (files.fileExistsAtPath(path))
        return false;
    const std::optional<std::string> resource =
        ns::Bundle::mainBundle()->pathForResource(resourceName, DBService::kDatabaseResourceType);
    if (!resource) {
        ns::log(missingResourceMessage);
        // Answers true although nothing was copied; the later open then fails because open never
        // creates a file.
        return true;
    }
    const std::string partial = path + ".partial";
    // A partial file left by an interrupted earlier attempt is removed first, so the copy starts
    // from nothing.
    if (files.fileExistsAtPath(partial))
        files.removeItemAtPath(partial);
    std::optional<ns::Error> error;
    if (!files.copyItemAtPath(*resource, partial, &error) ||
        std::rename(partial.c_str(), path.c_str()) != 0) {
        ns::log(failedCopyMessage);
        files.removeItemAtPath(partial);
    }
    // The answer says only that the file was missing, not that the copy worked.
    return true;
}

// Opens an existing database file read-write into `connection`, closing what it held.
bool open(Connection& connection, const std::string& path)
{
    ns::assertMainThread();
    // The old connection is closed before opening, so after a failed open the connection stays
    // null.
    connection.reset();
    sqlite3* opened = nullptr;
    // Without SQLITE_OPEN_CREATE: after a failed copy an empty file would be made in its place,
    // and later launches would never copy the real one.
    const int status = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    if (status != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle has to be
        // closed too.
        sqlite3_close(opened);
        ns::log("couldn't open db:");
        return false;
    }
    connection.reset(opened);
    return true;
}

} // namespace

// Sets m_dbFilePath, which openDB reads, so it must run first; the answer is true on the launch
// that found no file.
bool DBService::initializeDB()
{
    ns::log("local path: %@",
            ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Document,
                                                  ns::SearchPathDomainMask::User, true)[0]);
    m_dbFilePath = documentsPath(kDatabaseFileName);
    return installFromBundle(m_dbFilePath, kDatabaseResourceName, "error in initializeDB1",
                             "error in initializeDB2");
}

bool DBService::openDB()
{
    return open(mainConnection(), m_dbFilePath);
}

bool DBService::initializeDB2()
{
    // Both the file name and the bundle resource name are localized, so each language can have its
    // own country file.
    m_countryDBFilePath = documentsPath(zol::localize(kCountryFileName));
    return installFromBundle(m_countryDBFilePath, zol::localize(kCountryResourceName),
                             "error in initializeDB3", "error in initializeDB4");
}

bool DBService::openDB2()
{
    return open(countryConnection(), m_countryDBFilePath);
}

void DBService::closeDB()
{
    ns::assertMainThread();
    // Only the main connection is closed; the country connection stays as it was.
    mainConnection().reset();
}

void DBService::closeDB2()
{
    ns::assertMainThread();
    countryConnection().reset();
}

void DBService::deaclloc()
{
    closeDB();
    // Clearing the path means openDB opens nothing until initializeDB sets it again.
    m_dbFilePath.clear();
}

void DBService::updateTableWithSQL(std::string_view sql)
{
    // The full SQL text is logged before it runs.
    ns::log(sql);
    Statement statement = prepare(mainConnection().get(), std::string(sql));
    if (!statement) {
        ns::log("error in updateTableWithSQL 1");
        return;
    }
    // A single step runs the statement once; SQLITE_ROW counts as success too, so a statement that
    // returns rows does not log an error.
    const int status = sqlite3_step(statement.get());
    if (status != SQLITE_DONE && status != SQLITE_ROW)
        ns::log("error in updateTableWithSQL 2");
}

std::string DBService::getStringFromDB(sqlite3_stmt* statement, int fieldNum)
{
    // The text is fetched before its byte count is read, and the length is taken from the byte
    // count, so the string is exactly the stored bytes.
    const unsigned char* text = sqlite3_column_text(statement, fieldNum);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, fieldNum)));
}

std::map<std::string, Country> DBService::loadCountries() const
{
    std::map<std::string, Country> countries;
    // Reads the country connection; "select *" is expected to give name, number and code as
    // columns 0 to 2.
    forEachRow(countryConnection().get(), "select * from country", [&](sqlite3_stmt* statement) {
        Country country;
        country.setCountry(getStringFromDB(statement, 0));
        country.setNumber(getStringFromDB(statement, 1));
        country.setCode(getStringFromDB(statement, 2));
        // Keyed by code, so a later row with the same code replaces an earlier one.
        countries.insert_or_assign(country.code(), country);
        return true;
    });
    return countries;
}

std::vector<NSMenstruation> DBService::loadUserMenstruation() const
{
    // Oldest period first; setupChartTableInitValues takes front() as the oldest.
    return menstruations(
        "select period, length, startDate, id from menstruation order by startDate;");
}

ns::Array DBService::uploadUserMenstruationByMaxId(int64_t) const
{
    ns::Array rows;
    forEachRow(mainConnection().get(),
               "select period, length, startDate, id from menstruation order by startDate;",
               [&](sqlite3_stmt* statement) {
                   // Integer columns go out as decimal texts and startDate as the stored text.
                   rows.push_back(ns::Dictionary{
                       {"menstruation_id", decimal(statement, 3)},
                       {"startDate", getStringFromDB(statement, 2)},
                       {"length", decimal(statement, 1)},
                       {"period", decimal(statement, 0)},
                   });
                   return true;
               });
    return rows;
}

NSMenstruation DBService::menstruationById(int64_t mid) const
{
    std::vector<NSMenstruation> found = menstruations(
        ns::format("select period, length, startDate, id from menstruation where id=%lld",
                   static_cast<long long>(mid)));
    // A default NSMenstruation when no row has this id.
    return found.empty() ? NSMenstruation() : found.front();
}

NSMenstruation DBService::loadLatestUserMenstruation() const
{
    // Every row is read and only the first, the latest start, is kept; an empty table gives a
    // default NSMenstruation.
    std::vector<NSMenstruation> found = menstruations(
        "select period, length, startDate, id from menstruation order by startDate desc;");
    return found.empty() ? NSMenstruation() : found.front();
}

ns::Array DBService::userInputsById(int64_t) const
{
    ns::Array rows;
    // No order by, so rows come in the order SQLite returns them.
    forEachRow(mainConnection().get(), "select editTime, type, updateDate from UserInput",
               [&](sqlite3_stmt* statement) {
                   rows.push_back(ns::Dictionary{
                       {"editTime", getStringFromDB(statement, 0)},
                       {"type", getStringFromDB(statement, 1)},
                       {"updateDate", getStringFromDB(statement, 2)},
                   });
                   return true;
               });
    return rows;
}

ns::Array DBService::lengthChartUploadDataByMaxId(int64_t) const
{
    return chartUploadRows("select distinct startDate, length from lengthChart", "length");
}

ns::Array DBService::periodChartUploadDataByMaxId(int64_t) const
{
    return chartUploadRows("select distinct startDate, period from periodChart", "period");
}

std::vector<NSMenstruation> DBService::periodChartData() const
{
    return chartRows("select distinct startDate, period from periodChart",
                     &NSMenstruation::setPeriod);
}

ns::Array DBService::uploadSexMomentsBySkipCount(int64_t skipCount) const
{
    ns::Array rows;
    int64_t index = 0;
    forEachRow(mainConnection().get(), "select * from sexTime", [&](sqlite3_stmt* statement) {
        // The first skipCount rows are passed over: five rows with skipCount 3 upload the last
        // two, and zero or a negative count skips none.
        if (index++ < skipCount)
            return true;
        rows.push_back(ns::Dictionary{
            {"year", decimal(statement, 0)},
            {"month", decimal(statement, 1)},
            {"day", decimal(statement, 2)},
            {"menstruation_id", decimal(statement, 3)},
        });
        return true;
    });
    return rows;
}

bool DBService::hasRegistered() const
{
    bool registered = false;
    // Only the first user row is looked at; registered means its name is neither NULL nor empty.
    forEachRow(mainConnection().get(), "select name from user", [&](sqlite3_stmt* statement) {
        const unsigned char* name = sqlite3_column_text(statement, 0);
        registered = name && *name;
        return false;
    });
    return registered;
}

bool DBService::haveMenstruation() const
{
    // A count is always one row, so an empty table answers 0 and false.
    return firstInteger("select count(*) from menstruation;") >= 1;
}

int64_t DBService::menMaxId() const
{
    // 0 when the table is empty.
    return firstInteger("select max(id) from menstruation;");
}

void DBService::removeAllMenstruation()
{
    updateTableWithSQL("delete from menstruation");
}

std::vector<NSMenstruation> DBService::lengthChartData() const
{
    return chartRows("select distinct startDate, length from lengthChart",
                     &NSMenstruation::setLength);
}

void DBService::insertLengthChart(int64_t length, ns::Date date)
{
    // The date is stored in the slash form that chartRows and chartUploadRows read back.
    updateTableWithSQL(ns::format("insert into lengthChart (startDate, length) values ('%@', %d);",
                                  escaped(zol::formatTo(date, kChartDateFormat)), length));
}

void DBService::insertPeriodChart(int64_t period, ns::Date date)
{
    updateTableWithSQL(ns::format("insert into periodChart (startDate, period) values ('%@', %d);",
                                  escaped(zol::formatTo(date, kChartDateFormat)), period));
}

int64_t DBService::lengthChartMaxId() const
{
    return firstInteger("select max(id) from lengthChart");
}

int64_t DBService::periodChartMaxId() const
{
    return firstInteger("select max(id) from periodChart");
}

void DBService::resetChartMenstruationTable()
{
    updateTableWithSQL("delete from periodChart");
    updateTableWithSQL("delete from lengthChart");
}

std::optional<std::string> DBService::getUserLastestInput() const
{
    // The most recent input by id; none only when the table is empty, while a NULL updateDate
    // gives an empty string.
    return firstText("select updateDate from UserInput order by id desc");
}

std::optional<std::string> DBService::getUserLastestStartDateInput() const
{
    return firstText(ns::format("select updateDate from UserInput where type='%@' order by id desc",
                                kStartDateInputKey));
}

std::optional<std::string> DBService::getUserLastestEndDateInput() const
{
    return firstText(ns::format("select updateDate from UserInput where type='%@' order by id desc",
                                kEndDateInputKey));
}

void DBService::addUserInputType(std::string_view type, ns::Date date)
{
    // The new row's id is the row count before the insert: with three rows it gets id 3.
    const int64_t count = firstInteger("select count(*) from UserInput");
    updateTableWithSQL(ns::format(
        "insert into UserInput (id, editTime, type, updateDate) values (%d, '%@', '%@', '%@')",
        count, escaped(zol::formatTo(ns::Date::now(), kEditTimeFormat)), escaped(type),
        escaped(zol::formatTo(date, kMenstruationDateFormat))));
}

void DBService::addUserStartDateInput(ns::Date date)
{
    addUserInputType(kStartDateInputKey, date);
}

void DBService::addUserEndDateInput(ns::Date date)
{
    addUserInputType(kEndDateInputKey, date);
}

void DBService::resetUserInputTable()
{
    updateTableWithSQL("delete from UserInput");
}

bool DBService::lastInputIsEndDate() const
{
    // False when the table is empty or the latest type is anything other than the end-date key.
    return firstText("select type from UserInput order by id desc") ==
           std::optional<std::string>(kEndDateInputKey);
}

int64_t DBService::userInputMaxId() const
{
    return firstInteger("select max(id) from UserInput");
}

std::vector<ns::Date> DBService::allSexMoments() const
{
    // 00:00:00 of each day in a Gregorian calendar of the local time zone, every field set.
    const ns::Calendar calendar;
    std::vector<ns::Date> moments;
    forEachRow(mainConnection().get(), "select * from sexTime", [&](sqlite3_stmt* statement) {
        ns::DateComponents day;
        // sexTime columns are year, month, day and menstruationId; a day that forms no date gives
        // no moment.
        day.year = sqlite3_column_int(statement, 0);
        day.month = sqlite3_column_int(statement, 1);
        day.day = sqlite3_column_int(statement, 2);
        day.hour = 0;
        day.minute = 0;
        day.second = 0;
        if (std::optional<ns::Date> moment = calendar.dateFromComponents(day))
            moments.push_back(*moment);
        return true;
    });
    return moments;
}

int64_t DBService::sexTimeCount() const
{
    return firstInteger("select count(*) from sexTime");
}

bool DBService::haveSexInYear(int year, int month, int day) const
{
    bool found = false;
    // Any matching row answers true, and the first one stops the query.
    forEachRow(
        mainConnection().get(),
        ns::format("select menstruationId from sexTime where year=%d and month=%d and day=%d", year,
                   month, day),
        [&](sqlite3_stmt*) {
            found = true;
            return false;
        });
    return found;
}

void DBService::setSexInYear(int year, int month, int day)
{
    // Inserts without checking, so a day set twice has two rows; haveSexInYear still answers true
    // and removeSexInYear deletes both.
    updateTableWithSQL(ns::format("insert into sexTime values(%d, %d, %d, -1)", year, month, day));
}

void DBService::removeSexInYear(int year, int month, int day)
{
    updateTableWithSQL(
        ns::format("delete from sexTime where year=%d and month=%d and day=%d", year, month, day));
}

void DBService::resetSexTimeTable()
{
    updateTableWithSQL("delete from sexTime");
}

std::optional<ns::DateComponents> DBService::loadTipsNotificationTime(int category) const
{
    const std::optional<std::string> text =
        firstText(ns::format("select time from tips where category = %d;", category));
    if (!text)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits on every colon: "21:20:00" gives three parts, while "21:20" gives two and "" gives
    // one, and both of those answer none.
    while (true) {
        const size_t colon = text->find(':', start);
        // When no colon remains, colon is npos and substr takes the rest of the text.
        parts.push_back(text->substr(start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 3)
        return std::nullopt;
    ns::DateComponents time;
    time.hour = ns::Value(parts[0]).intValue();
    time.minute = ns::Value(parts[1]).intValue();
    time.second = ns::Value(parts[2]).intValue();
    return time;
}

void DBService::updateActionNotificationStatus(bool status, int forCategory)
{
    // The status is written as 0 or 1 into the rows of that category only.
    updateTableWithSQL(
        ns::format("update action set enable = %d where category = %d;", status, forCategory));
}

void DBService::updateActionNotificationTime(const ns::DateComponents& components)
{
    // No where clause, so every action row gets the same time.
    updateTableWithSQL(ns::format("update action set time = '%@';", notificationTime(components)));
}

bool DBService::loadActionNotificationStatusForCategory(int category) const
{
    return firstRowEnabled(ns::format("select enable from action where category = %d;", category));
}

bool DBService::loadTipsNotificationStatusForCategory(int category) const
{
    return firstRowEnabled(ns::format("select enable from tips where category = %d;", category));
}

void DBService::updateTipNotificationStatus(bool status)
{
    // Switches every tips row at once; the overload below sets one tip's individualEnable instead.
    updateTableWithSQL(ns::format("update tips set enable = %d;", status));
}

void DBService::updateTipsNotificationTime(const ns::DateComponents& components)
{
    updateTableWithSQL(ns::format("update tips set time = '%@';", notificationTime(components)));
}

void DBService::updateTipNotificationStatus(bool status, int forTipId)
{
    updateTableWithSQL(
        ns::format("update tips set individualEnable = %d where id = %d;", status, forTipId));
}

void DBService::setEntryDone(int entryId, ns::Date withTime)
{
    // The values sit in double quotes, so escaping doubles the double quote; columns are date,
    // time and entry id, in that order.
    updateTableWithSQL(ns::format("insert into useRecords values(\"%@\", \"%@\", %d)",
                                  escaped(zol::formatTo(withTime, kChartDateFormat), '"'),
                                  escaped(zol::formatTo(withTime, kEntryTimeFormat), '"'),
                                  entryId));
}

std::vector<int> DBService::getEntryDoneArrayAtDate(ns::Date date) const
{
    std::vector<int> entries;
    forEachRow(mainConnection().get(),
               ns::format("select finishedEntryId from useRecords where date=\"%@\"",
                          escaped(zol::formatTo(date, kChartDateFormat), '"')),
               [&](sqlite3_stmt* statement) {
                   // One entry id per finished record on that date; a date with none gives an
                   // empty vector.
                   entries.push_back(sqlite3_column_int(statement, 0));
                   return true;
               });
    return entries;
}

bool DBService::haveRated() const
{
    // Only exactly 1 counts as rated; no setting row gives 0.
    return firstInteger("select haveRated from setting") == 1;
}

void DBService::setRated()
{
    updateTableWithSQL(ns::format("update setting set haveRated=%d", 1));
}

void DBService::migrateDBIfNeeded()
{
    // The version table marks the migration as done, so once it exists none of the later steps run
    // again.
    if (hasVersionTable())
        return;
    setupNewVersionTable();
    // The sexTime and chart tables are created before the seeding, which inserts into the chart
    // tables.
    setupSexTimeTable();
    setupChartTable();
    setupChartTableInitValues();
}

bool DBService::hasVersionTable() const
{
    // A row exists only when a table named version exists; the name's text itself is not used.
    return firstText("SELECT name FROM sqlite_master WHERE type='table' AND name='version'")
        .has_value();
}

void DBService::setupNewVersionTable()
{
    updateTableWithSQL("create table version (version text)");
    updateTableWithSQL(ns::format("insert into version values ('%@')", kMigratedVersion));
}

void DBService::setupSexTimeTable()
{
    updateTableWithSQL("create table sexTime (year int, month int, day int, menstruationId int)");
}

void DBService::setupChartTable()
{
    updateTableWithSQL("create table lengthChart (id INTEGER PRIMARY KEY, startDate text, length "
                       "integer)");
    updateTableWithSQL("create table periodChart (id INTEGER PRIMARY KEY, startDate text, period "
                       "integer)");
}

void DBService::setupChartTableInitValues()
{
    const std::vector<NSMenstruation> recorded = loadUserMenstruation();
    // Nothing is seeded when no period is recorded.
    if (recorded.empty())
        return;
    // The oldest period is entered twice: first dated `period` days before its start, then with
    // all the others. A row whose start is not a date gives no chart row.
    const NSMenstruation& oldest = recorded.front();
    if (oldest.startDate()) {
        // A start day D with period 28 gives an extra chart row dated 28 days before D, carrying
        // the oldest period's length and period.
        const ns::Date before =
            zol::dateByAddingDay(*oldest.startDate(), -static_cast<int>(oldest.period()));
        insertLengthChart(oldest.length(), before);
        insertPeriodChart(oldest.period(), before);
    }
    for (const NSMenstruation& menstruation : recorded) {
        if (!menstruation.startDate())
            continue;
        insertLengthChart(menstruation.length(), *menstruation.startDate());
        insertPeriodChart(menstruation.period(), *menstruation.startDate());
    }
}

bool DBService::isUpdatedVersion() const
{
    // False when the version table or its row is absent, or the stored text differs.
    return firstText("SELECT version FROM version") == std::optional<std::string>(kMigratedVersion);
}

void DBService::updateVersion()
{
    // No where clause, so every row of the version table is set.
    updateTableWithSQL(ns::format("update version set version='%@'", kMigratedVersion));
}
