#pragma once

// The legacy local store: the SQLite database "DeruraZedo.db" in which the app's earlier version
// kept the cycle history on the device, and the read-only country list "country.db". The
// application delegate prepares and opens both at launch and keeps one DBService for the run;
// the one-time upload of legacy data, the period-length chart and the account screens read
// through it.
//
// Both connections are process-wide, one each, shared by every DBService object. A missing
// resource, a failed copy or a failed open is logged and leaves that connection unusable; every
// query on it (or a statement that does not prepare, such as one on a table the file lacks) then
// gives its empty result: an empty list, none, false or 0, or an empty NSMenstruation. Nothing
// reaches the user. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Country.h"
#include "core/NSMenstruation.h"
#include "foundation/Date.h"
#include "foundation/DateComponents.h"
#include "foundation/Value.h"

struct sqlite3_stmt;

class DBService {
public:
    /// The main database's file name in Documents and its bundle resource.
    static constexpr const char* kDatabaseFileName = "DeruraZedo.db";
    static constexpr const char* kDatabaseResourceName = "DeruraZedo";
    /// The country database's file name and resource name, each passed through localize() so
    /// that a language's string table may name a database of its own.
    static constexpr const char* kCountryFileName = "country.db";
    static constexpr const char* kCountryResourceName = "country";
    static constexpr const char* kDatabaseResourceType = "db";
    /// The two kinds of UserInput rows.
    static constexpr const char* kStartDateInputKey = "startDateInputKey";
    static constexpr const char* kEndDateInputKey = "endDateInputKey";
    /// The version the migration records.
    static constexpr const char* kMigratedVersion = "2";

    /// Full path of the main database file (set by initializeDB).
    const std::string& dbFilePath() const { return m_dbFilePath; }
    void setDbFilePath(std::string path) { m_dbFilePath = std::move(path); }
    /// Full path of the country database file (set by initializeDB2).
    const std::string& countryDBFilePath() const { return m_countryDBFilePath; }
    void setCountryDBFilePath(std::string path) { m_countryDBFilePath = std::move(path); }

    // Set-up: the application delegate calls initializeDB, openDB, initializeDB2, openDB2.

    /// Points dbFilePath at Documents/DeruraZedo.db and, when no file is there, copies the bundle's
    /// database to it. True when the file did not exist before the call.
    bool initializeDB();
    /// Opens dbFilePath as the main connection (an existing file only: a missing one is not
    /// made empty). False, logged "couldn't open db:", when it cannot.
    bool openDB();
    /// initializeDB for the country database.
    bool initializeDB2();
    /// openDB for the country database.
    bool openDB2();
    void closeDB();
    void closeDB2();
    /// Closes the main connection and clears dbFilePath.
    void deaclloc();

    /// Logs the statement, then prepares and runs it once on the main connection.
    void updateTableWithSQL(std::string_view sql);
    /// The column's text (UTF-8) of the statement's current row; "" for NULL.
    static std::string getStringFromDB(sqlite3_stmt* statement, int fieldNum);

    // Queries with callers in the app.

    /// The country list: code → country; a later row with the same code replaces an earlier one.
    std::map<std::string, Country> loadCountries() const;
    /// Every recorded period, oldest first.
    std::vector<NSMenstruation> loadUserMenstruation() const;
    /// Every recorded period, oldest first, for the upload: {"menstruation_id", "startDate",
    /// "length", "period"}, every value a text. The id is not used.
    ns::Array uploadUserMenstruationByMaxId(int64_t maxId) const;
    /// The period with that id; an empty one when there is none.
    NSMenstruation menstruationById(int64_t mid) const;
    /// The period with the latest start date; an empty one when there is none.
    NSMenstruation loadLatestUserMenstruation() const;
    /// The user's start and end entries in table order: {"editTime", "type", "updateDate"}.
    ns::Array userInputsById(int64_t inputId) const;
    /// The distinct cycle-length chart rows: {"startDate", "length"}, as stored texts.
    ns::Array lengthChartUploadDataByMaxId(int64_t maxId) const;
    /// The distinct period-length chart rows: {"startDate", "period"}, as stored texts.
    ns::Array periodChartUploadDataByMaxId(int64_t maxId) const;
    /// The distinct period-length chart rows as periods (startDate and period set).
    std::vector<NSMenstruation> periodChartData() const;
    /// The intimacy days after the first `skipCount`: {"year", "month", "day",
    /// "menstruation_id"}, decimal texts.
    ns::Array uploadSexMomentsBySkipCount(int64_t skipCount) const;

    // The rest of the store's operations.

    /// A user row with a name that is not empty exists.
    bool hasRegistered() const;
    bool haveMenstruation() const;
    int64_t menMaxId() const;
    void removeAllMenstruation();
    /// The distinct cycle-length chart rows as periods (startDate and length set).
    std::vector<NSMenstruation> lengthChartData() const;
    void insertLengthChart(int64_t length, ns::Date date);
    void insertPeriodChart(int64_t period, ns::Date date);
    int64_t lengthChartMaxId() const;
    int64_t periodChartMaxId() const;
    void resetChartMenstruationTable();

    static std::string startDateInputKey() { return kStartDateInputKey; }
    static std::string endDateInputKey() { return kEndDateInputKey; }
    /// The newest entry's date ("yyyy-MM-dd"); none when there is none.
    std::optional<std::string> getUserLastestInput() const;
    std::optional<std::string> getUserLastestStartDateInput() const;
    std::optional<std::string> getUserLastestEndDateInput() const;
    /// Adds an entry of that type for the date, stamped now; its id is the row count before.
    void addUserInputType(std::string_view type, ns::Date date);
    void addUserStartDateInput(ns::Date date);
    void addUserEndDateInput(ns::Date date);
    void resetUserInputTable();
    bool lastInputIsEndDate() const;
    int64_t userInputMaxId() const;

    /// The intimacy days, each at 00:00 local time.
    std::vector<ns::Date> allSexMoments() const;
    int64_t sexTimeCount() const;
    bool haveSexInYear(int year, int month, int day) const;
    void setSexInYear(int year, int month, int day);
    void removeSexInYear(int year, int month, int day);
    void resetSexTimeTable();

    /// The hour, minute and second of the category's tip time ("h:m:s"); none when there is no
    /// row or the text has not exactly three parts.
    std::optional<ns::DateComponents> loadTipsNotificationTime(int category) const;
    void updateActionNotificationStatus(bool status, int forCategory);
    /// Sets every action's time to "h:m:s" of the components.
    void updateActionNotificationTime(const ns::DateComponents& components);
    bool loadActionNotificationStatusForCategory(int category) const;
    bool loadTipsNotificationStatusForCategory(int category) const;
    /// Switches every tip on or off.
    void updateTipNotificationStatus(bool status);
    void updateTipsNotificationTime(const ns::DateComponents& components);
    void updateTipNotificationStatus(bool status, int forTipId);
    /// Marks the entry done on the date's day, at its time of day.
    void setEntryDone(int entryId, ns::Date withTime);
    /// The entries marked done on the date's day.
    std::vector<int> getEntryDoneArrayAtDate(ns::Date date) const;
    bool haveRated() const;
    void setRated();

    /// Brings a database of the first version up to the second: the version table, the
    /// intimacy and chart tables, and chart rows from the recorded periods.
    void migrateDBIfNeeded();
    bool hasVersionTable() const;
    void setupNewVersionTable();
    void setupSexTimeTable();
    void setupChartTable();
    void setupChartTableInitValues();
    bool isUpdatedVersion() const;
    void updateVersion();

private:
    std::string m_dbFilePath;
    std::string m_countryDBFilePath;
};
