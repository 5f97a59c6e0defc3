/*
 * Exercises DBService's two databases: the user database "DeruraZedo.db" and the country database
 * "country.db". initializeDB and initializeDB2 copy each file from the main bundle into the
 * sandbox documents directory. openDB and openDB2 then open the copies, and every read and write
 * goes through them. The LegacyStore fixture fixes the default time zone and the current locale
 * for each test, so dates built with local() compare equal to the dates the store parses. Tests
 * seed rows through the legacytest helpers or raw SQL, then check reads, text-only upload rows,
 * settings, logging and the version migration, including the empty, NULL and missing-file cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/DBService.h"
#include "foundation/Bundle.h"
#include "foundation/Calendar.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Locale.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "support/LegacyDatabase.h"
#include "testmain/Testing.h"

namespace {

using legacytest::LogCapture;

// Delegates to ns::testing::localDate. Time fields left out default to zero, so local(2013, 3, 5)
// is midnight at the start of that day.
ns::Date local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return ns::testing::localDate(year, month, day, hour, minute, second);
}

// Builds the full path of a file in the sandbox documents directory, which is where initializeDB
// and initializeDB2 place their copies. For example, documents("country.db") is the path that
// countryDBFilePath() must return.
std::string documents(const char* file)
{
    return ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), file);
}

// Members are built in declaration order and destroyed in reverse. The scoped time zone and locale
// are therefore in force before the DBService exists and stay in force until after it is gone.
class LegacyStore : public ::testing::Test {
protected:
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    ns::Locale::ScopedCurrent locale{ns::Locale("en_US")};
    DBService store;
};

// The three rows hold only two country codes, because 'Old name' and 'United States' share 'US'.
// loadCountries keeps the later row, so it yields two entries.
const char* const kCountries = R"sql(
    INSERT INTO country VALUES ('China', '86', 'CN');
    INSERT INTO country VALUES ('Old name', '1', 'US');
    INSERT INTO country VALUES ('United States', '1', 'US');
)sql";

} // namespace

// Both databases are written into an empty bundle; the country file sits under en.lproj. The first
// DBService copies both files. A second DBService then finds the files present, and its initialize
// calls return false. A true result means a copy was made because the file was missing.
TEST_F(LegacyStore, first_run_copies_the_bundle_databases_and_later_runs_keep_theirs)
{
    const std::string bundle = legacytest::useEmptyBundle();
    ASSERT_TRUE(legacytest::writeDatabase(
        bundle + "/DeruraZedo.db",
        legacytest::legacySchema() + "INSERT INTO menstruation VALUES (1, '2013-03-05', 28, 5);"));
    ASSERT_TRUE(legacytest::writeDatabase(bundle + "/en.lproj/country.db",
                                          legacytest::countrySchema() + kCountries));

    // Captures log output so the test can check that initializeDB logs the documents directory it
    // copies into.
    LogCapture log;
    EXPECT_TRUE(store.initializeDB()) << "the file was missing";
    EXPECT_TRUE(log.contains("local path: " + ns::Sandbox::documentsDirectory()));
    EXPECT_EQ(store.dbFilePath(), documents("DeruraZedo.db"));
    ASSERT_TRUE(store.openDB());
    EXPECT_TRUE(store.initializeDB2());
    EXPECT_EQ(store.countryDBFilePath(), documents("country.db"));
    ASSERT_TRUE(store.openDB2());
    // One menstruation row was seeded. kCountries collapses from three rows to two codes.
    ASSERT_EQ(store.loadUserMenstruation().size(), 1u);
    EXPECT_EQ(store.loadCountries().size(), 2u);

    // The user's data lives in the copy; the next launch must not replace it.
    store.removeAllMenstruation();
    store.closeDB();
    store.closeDB2();

    // A second DBService over the same documents directory stands for the next launch. The empty
    // menstruation table shows it opened the copy the first store emptied, not a fresh copy from
    // the bundle.
    DBService nextLaunch;
    EXPECT_FALSE(nextLaunch.initializeDB());
    ASSERT_TRUE(nextLaunch.openDB());
    EXPECT_FALSE(nextLaunch.initializeDB2());
    ASSERT_TRUE(nextLaunch.openDB2());
    EXPECT_TRUE(nextLaunch.loadUserMenstruation().empty());
    EXPECT_EQ(nextLaunch.loadCountries().size(), 2u);
    // After the copy, no "DeruraZedo.db.partial" file may remain next to the database.
    EXPECT_FALSE(ns::FileManager::defaultManager().fileExistsAtPath(documents("DeruraZedo.db") +
                                                                    ".partial"));
}

TEST_F(LegacyStore, the_bundle_ships_both_databases_with_countries_in_three_languages)
{
    // The repository's resources/ is the tests' main bundle; the build made these files there.
    EXPECT_TRUE(store.initializeDB());
    ASSERT_TRUE(store.openDB());
    EXPECT_TRUE(store.loadUserMenstruation().empty());
    // haveRated reads the settings row that ships in the bundled database.
    EXPECT_FALSE(store.haveRated()) << "the one settings row says not rated";
    EXPECT_TRUE(store.periodChartData().empty());
    // One row written through setSexInYear(2014, 2, 3) reads back as a count of 1. This proves the
    // shipped database has a writable intimacy table.
    store.setSexInYear(2014, 2, 3);
    EXPECT_EQ(store.sexTimeCount(), 1) << "the intimacy table is there to write to";

    struct Case {
        const char* language;
        const char* china;
        const char* taiwan;
    };
    const Case cases[] = {
        {"en", "China", "Taiwan"},
        {"zh-Hans", "中国", "台湾"},
        {"zh-Hant", "中國", "台灣"},
    };
    // For each language, AppleLanguages is set to that one language and the documents copy of
    // country.db is deleted. initializeDB2 must then copy again and return true, picking the
    // localized file. closeDB2 ends each pass so the next pass can reopen the new copy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{c.language},
                                                            "AppleLanguages");
        ns::FileManager::defaultManager().removeItemAtPath(documents("country.db"));
        EXPECT_TRUE(store.initializeDB2());
        ASSERT_TRUE(store.openDB2());
        const std::map<std::string, Country> countries = store.loadCountries();
        // The shipped list holds more than 200 countries. Names change with the language, while
        // codes and dialing numbers ("86", "886", "44") stay the same.
        EXPECT_GT(countries.size(), 200u);
        ASSERT_TRUE(countries.contains("CN"));
        EXPECT_EQ(countries.at("CN").country(), c.china);
        EXPECT_EQ(countries.at("CN").number(), "86");
        EXPECT_EQ(countries.at("CN").code(), "CN");
        EXPECT_EQ(countries.at("TW").country(), c.taiwan);
        EXPECT_EQ(countries.at("TW").number(), "886");
        EXPECT_EQ(countries.at("GB").number(), "44");
        store.closeDB2();
    }
}

// With nothing in the bundle, initializeDB still returns true because the documents file was
// missing, but the copy fails and logs "error in initializeDB1". openDB then fails without
// creating the file.
TEST_F(LegacyStore, a_missing_resource_leaves_an_empty_store_and_no_file)
{
    legacytest::useEmptyBundle();
    LogCapture log;
    EXPECT_TRUE(store.initializeDB());
    EXPECT_TRUE(log.contains("error in initializeDB1"));
    EXPECT_FALSE(store.openDB());
    EXPECT_TRUE(log.contains("couldn't open db:"));
    EXPECT_FALSE(ns::FileManager::defaultManager().fileExistsAtPath(store.dbFilePath()))
        << "opening must not leave an empty database that later launches would keep";
    EXPECT_TRUE(store.initializeDB2());
    EXPECT_TRUE(log.contains("error in initializeDB3"));
    EXPECT_FALSE(store.openDB2());

    // With no open database, every read falls back: empty containers, an empty period, nullopt,
    // zero or false.
    EXPECT_TRUE(store.loadUserMenstruation().empty());
    EXPECT_FALSE(store.menstruationById(1).startDate());
    EXPECT_TRUE(store.uploadUserMenstruationByMaxId(0).empty());
    EXPECT_TRUE(store.uploadSexMomentsBySkipCount(0).empty());
    EXPECT_TRUE(store.loadCountries().empty());
    EXPECT_FALSE(store.loadTipsNotificationTime(1));
    EXPECT_FALSE(store.getUserLastestInput());
    EXPECT_EQ(store.menMaxId(), 0);
    EXPECT_FALSE(store.haveRated());
    // setRated logs its SQL and then the failure, even though no database is open.
    store.setRated();
    EXPECT_TRUE(log.contains("update setting set haveRated=1"));
    EXPECT_TRUE(log.contains("error in updateTableWithSQL 1"));
}

// Row 9 is all NULL. Row 3 is older than row 7 even though it was inserted second.
TEST_F(LegacyStore, a_row_becomes_the_legacy_period_with_its_end_date)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(R"sql(
        INSERT INTO menstruation VALUES (7, '2013-03-05', 28, 5);
        INSERT INTO menstruation VALUES (3, '2013-01-30', 34, 4);
        INSERT INTO menstruation VALUES (9, NULL, NULL, NULL);
    )sql"));

    const NSMenstruation period = store.menstruationById(7);
    EXPECT_EQ(period.mid(), 7);
    EXPECT_EQ(period.startDate(), local(2013, 3, 5));
    // endDate is startDate plus period days: 2013-03-05 plus 5 days gives 2013-03-10.
    EXPECT_EQ(period.endDate(), local(2013, 3, 10));
    EXPECT_EQ(period.length(), 28);
    EXPECT_EQ(period.period(), 5);

    // An unknown id yields a default NSMenstruation: mid 0, no dates and zero lengths.
    const NSMenstruation missing = store.menstruationById(1234);
    EXPECT_EQ(missing.mid(), 0) << "no row gives an empty period, not nothing";
    EXPECT_FALSE(missing.startDate());
    EXPECT_FALSE(missing.endDate());
    EXPECT_EQ(missing.length(), 0);

    const NSMenstruation empty = store.menstruationById(9);
    EXPECT_EQ(empty.mid(), 9);
    EXPECT_FALSE(empty.startDate()) << "a NULL date reads as an empty text";
    EXPECT_EQ(empty.period(), 0);

    // Rows come back in ascending start date. Row 9 comes first because its NULL date reads as
    // empty text, then row 3 (Jan 30), then row 7 (Mar 5).
    const std::vector<NSMenstruation> all = store.loadUserMenstruation();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].mid(), 9) << "oldest first, an empty date sorting first";
    EXPECT_EQ(all[1].mid(), 3);
    EXPECT_EQ(all[2].mid(), 7);
    // The latest period is the one with the latest start date, row 7.
    EXPECT_EQ(store.loadLatestUserMenstruation().mid(), 7);
    EXPECT_TRUE(store.haveMenstruation());
    // menMaxId is the largest id (9), not the row count (3).
    EXPECT_EQ(store.menMaxId(), 9);
}

// Upload rows carry every value as text, in the format the table stores. Menstruation dates use
// dashes, and chart dates use slashes.
TEST_F(LegacyStore, upload_rows_are_texts_as_the_tables_hold_them)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(R"sql(
        INSERT INTO menstruation VALUES (7, '2013-03-05', 28, 5);
        INSERT INTO menstruation VALUES (3, '2013-01-30', 34, 4);
        INSERT INTO UserInput VALUES (0, '2013-03-05 08:01:02', 'startDateInputKey', '2013-03-05');
        INSERT INTO UserInput VALUES (1, '2013-03-10 21:00:00', 'endDateInputKey', '2013-03-09');
        INSERT INTO lengthChart (startDate, length) VALUES ('2013/01/30', 34);
        INSERT INTO lengthChart (startDate, length) VALUES ('2013/03/05', 28);
        INSERT INTO periodChart (startDate, period) VALUES ('2013/03/05', 5);
        INSERT INTO periodChart (startDate, period) VALUES ('2013/03/05', 5);
        INSERT INTO sexTime VALUES (2013, 3, 1, -1);
        INSERT INTO sexTime VALUES (2013, 3, 20, 7);
    )sql"));

    // Row 3 comes before row 7 even though it was inserted after it.
    EXPECT_EQ(store.uploadUserMenstruationByMaxId(0),
              (ns::Array{
                  ns::Dictionary{{"menstruation_id", "3"},
                                 {"startDate", "2013-01-30"},
                                 {"length", "34"},
                                 {"period", "4"}},
                  ns::Dictionary{{"menstruation_id", "7"},
                                 {"startDate", "2013-03-05"},
                                 {"length", "28"},
                                 {"period", "5"}},
              }));
    // With argument 0, both UserInput rows come back, including the row whose id is 0.
    EXPECT_EQ(store.userInputsById(0), (ns::Array{
                                           ns::Dictionary{{"editTime", "2013-03-05 08:01:02"},
                                                          {"type", "startDateInputKey"},
                                                          {"updateDate", "2013-03-05"}},
                                           ns::Dictionary{{"editTime", "2013-03-10 21:00:00"},
                                                          {"type", "endDateInputKey"},
                                                          {"updateDate", "2013-03-09"}},
                                       }));
    EXPECT_EQ(store.lengthChartUploadDataByMaxId(0),
              (ns::Array{
                  ns::Dictionary{{"startDate", "2013/01/30"}, {"length", "34"}},
                  ns::Dictionary{{"startDate", "2013/03/05"}, {"length", "28"}},
              }));
    EXPECT_EQ(store.periodChartUploadDataByMaxId(0),
              (ns::Array{ns::Dictionary{{"startDate", "2013/03/05"}, {"period", "5"}}}))
        << "identical chart rows count once";

    // periodChartData parses the slash date to local midnight and sets only startDate and period.
    // mid and length stay 0, and the duplicate chart row still counts once.
    const std::vector<NSMenstruation> periods = store.periodChartData();
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].startDate(), local(2013, 3, 5));
    EXPECT_EQ(periods[0].period(), 5);
    EXPECT_EQ(periods[0].mid(), 0);
    EXPECT_EQ(periods[0].length(), 0);
    // lengthChartData fills startDate and length and leaves period at 0.
    const std::vector<NSMenstruation> lengths = store.lengthChartData();
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_EQ(lengths[0].startDate(), local(2013, 1, 30));
    EXPECT_EQ(lengths[0].length(), 34);
    EXPECT_EQ(lengths[0].period(), 0);

    const ns::Dictionary first{
        {"year", "2013"}, {"month", "3"}, {"day", "1"}, {"menstruation_id", "-1"}};
    const ns::Dictionary second{
        {"year", "2013"}, {"month", "3"}, {"day", "20"}, {"menstruation_id", "7"}};
    struct Case {
        int64_t skip;
        ns::Array expected;
    };
    // The skip count drops that many rows from the front. Skip 1 leaves only the second row. Skips
    // of 2 and 5 reach past the two rows and give an empty array, not a failure.
    const Case cases[] = {
        {0, ns::Array{first, second}},
        {1, ns::Array{second}},
        {2, ns::Array{}},
        {5, ns::Array{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        EXPECT_EQ(store.uploadSexMomentsBySkipCount(c.skip), c.expected);
    }
}

// country.db is written straight into documents, so initializeDB2 finds it present and does not
// copy. Its result is ignored; only openDB2 must succeed.
TEST_F(LegacyStore, the_later_row_of_a_country_code_wins)
{
    const std::string path = documents("country.db");
    ASSERT_TRUE(legacytest::writeDatabase(path, legacytest::countrySchema() + kCountries));
    store.initializeDB2();
    ASSERT_TRUE(store.openDB2());
    const std::map<std::string, Country> countries = store.loadCountries();
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(countries.at("US").country(), "United States");
    EXPECT_EQ(countries.at("CN").number(), "86");
}

// The time column holds "h:m:s" text. Only a value that splits on ':' into exactly three parts
// reads back. Lookups are by the second column (categories 10 to 12), not by the row id.
TEST_F(LegacyStore, tip_times_read_back_only_with_three_parts)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(R"sql(
        INSERT INTO tips VALUES (1, 10, '7:5:0', 1, 1);
        INSERT INTO tips VALUES (2, 11, '7:5', 0, 1);
        INSERT INTO tips VALUES (3, 12, '7:5:0:1', 1, 1);
        INSERT INTO action VALUES (10, '9:0:0', 0);
    )sql"));

    const std::optional<ns::DateComponents> time = store.loadTipsNotificationTime(10);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->hour, 7);
    EXPECT_EQ(time->minute, 5);
    EXPECT_EQ(time->second, 0);
    EXPECT_FALSE(store.loadTipsNotificationTime(11)) << "two parts";
    EXPECT_FALSE(store.loadTipsNotificationTime(12)) << "four parts";
    EXPECT_FALSE(store.loadTipsNotificationTime(99)) << "no row";

    ns::DateComponents evening;
    evening.hour = 21;
    evening.minute = 30;
    evening.second = 5;
    // updateTipsNotificationTime writes to every tips row. Category 11's row, which had only two
    // parts, therefore now reads back 21:30:05.
    store.updateTipsNotificationTime(evening);
    ASSERT_TRUE(store.loadTipsNotificationTime(11));
    EXPECT_EQ(store.loadTipsNotificationTime(11)->minute, 30) << "every tip gets the time";

    // Status comes from the fourth column: 1 for category 10 and 0 for 11. A missing category
    // reads as false.
    EXPECT_TRUE(store.loadTipsNotificationStatusForCategory(10));
    EXPECT_FALSE(store.loadTipsNotificationStatusForCategory(11));
    EXPECT_FALSE(store.loadTipsNotificationStatusForCategory(99));
    store.updateTipNotificationStatus(false);
    EXPECT_FALSE(store.loadTipsNotificationStatusForCategory(10));

    // The action row for category 10 starts with status 0. updateActionNotificationStatus(true,
    // 10) sets it.
    EXPECT_FALSE(store.loadActionNotificationStatusForCategory(10));
    store.updateActionNotificationStatus(true, 10);
    EXPECT_TRUE(store.loadActionNotificationStatusForCategory(10));
}

TEST_F(LegacyStore, entries_intimacy_days_and_settings_round_trip)
{
    // The manual clock fixes "now" at 2014-06-07 08:09:10, so each input's editTime is
    // predictable.
    ns::testing::ManualClock clock(local(2014, 6, 7, 8, 9, 10));
    ASSERT_TRUE(legacytest::openLegacyDatabase(""));

    EXPECT_FALSE(store.getUserLastestInput());
    EXPECT_FALSE(store.lastInputIsEndDate());
    // The 13:00 time is dropped. updateDate keeps only "2014-06-01", while editTime keeps the full
    // clock time.
    store.addUserStartDateInput(local(2014, 6, 1, 13));
    store.addUserEndDateInput(local(2014, 6, 6));
    store.addUserInputType("it's", local(2014, 6, 7)); // a quote must not end the SQL text
    EXPECT_EQ(store.userInputsById(0)[0], (ns::Dictionary{{"editTime", "2014-06-07 08:09:10"},
                                                          {"type", "startDateInputKey"},
                                                          {"updateDate", "2014-06-01"}}));
    EXPECT_EQ(store.userInputsById(0)[2]["type"], ns::Value("it's"));
    // Three inserts give a max id of 2, so ids here start at 0.
    EXPECT_EQ(store.userInputMaxId(), 2);
    EXPECT_EQ(store.getUserLastestInput(), "2014-06-07");
    EXPECT_EQ(store.getUserLastestStartDateInput(), "2014-06-01");
    EXPECT_EQ(store.getUserLastestEndDateInput(), "2014-06-06");
    // The last input has type "it's", not the end-date type, so lastInputIsEndDate is false. After
    // the reset, the only row is an end date, and it reads true.
    EXPECT_FALSE(store.lastInputIsEndDate());
    store.resetUserInputTable();
    store.addUserEndDateInput(local(2014, 6, 6));
    EXPECT_TRUE(store.lastInputIsEndDate());

    store.setSexInYear(2014, 5, 31);
    store.setSexInYear(2014, 6, 2);
    EXPECT_TRUE(store.haveSexInYear(2014, 6, 2));
    EXPECT_FALSE(store.haveSexInYear(2014, 6, 3));
    // Moments are stored as year, month and day, and come back as local midnights, oldest first.
    EXPECT_EQ(store.allSexMoments(),
              (std::vector<ns::Date>{local(2014, 5, 31), local(2014, 6, 2)}));
    // A moment added through setSexInYear carries menstruation_id "-1".
    EXPECT_EQ(store.uploadSexMomentsBySkipCount(0)[0]["menstruation_id"], ns::Value("-1"));
    store.removeSexInYear(2014, 6, 2);
    EXPECT_EQ(store.sexTimeCount(), 1);
    store.resetSexTimeTable();
    EXPECT_EQ(store.sexTimeCount(), 0);

    store.setEntryDone(4, local(2014, 6, 7, 22, 15));
    store.setEntryDone(6, local(2014, 6, 7, 7));
    store.setEntryDone(5, local(2014, 6, 8, 7));
    // Only entries done on the calendar day of the given date are returned, whatever their hour.
    // Entry 5, done on June 8, is left out.
    EXPECT_EQ(store.getEntryDoneArrayAtDate(local(2014, 6, 7, 12)), (std::vector<int>{4, 6}));

    store.insertLengthChart(30, local(2014, 5, 2));
    store.insertPeriodChart(6, local(2014, 5, 2));
    // One insert gives lengthChart a max id of 1. The period chart stores the date as
    // "2014/05/02".
    EXPECT_EQ(store.lengthChartMaxId(), 1);
    EXPECT_EQ(store.periodChartUploadDataByMaxId(0)[0]["startDate"], ns::Value("2014/05/02"));
    // resetChartMenstruationTable empties the period chart, and an empty table reports max id 0.
    store.resetChartMenstruationTable();
    EXPECT_EQ(store.periodChartMaxId(), 0);

    EXPECT_FALSE(store.haveRated());
    store.setRated();
    EXPECT_TRUE(store.haveRated());
    EXPECT_FALSE(store.hasRegistered());
    // A user row alone is not enough; hasRegistered also needs a non-empty name.
    store.updateTableWithSQL("insert into user values ('')");
    EXPECT_FALSE(store.hasRegistered()) << "an empty name is no registration";
    store.updateTableWithSQL("update user set name = 'lin'");
    EXPECT_TRUE(store.hasRegistered());
}

// Each statement is logged before it runs. Each failure then logs "error in updateTableWithSQL"
// with a number.
TEST_F(LegacyStore, statements_are_logged_and_failures_named)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(""));
    LogCapture log;
    store.updateTableWithSQL("delete from nowhere");
    store.updateTableWithSQL("insert into lengthChart (id, startDate, length) values (1, 'a', 1)");
    store.updateTableWithSQL("insert into lengthChart (id, startDate, length) values (1, 'b', 2)");
    // The missing table fails first (1). The second insert reuses id 1 and fails second (2). The
    // first insert succeeds and logs only its SQL.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "delete from nowhere",
                               "error in updateTableWithSQL 1",
                               "insert into lengthChart (id, startDate, length) values (1, 'a', 1)",
                               "insert into lengthChart (id, startDate, length) values (1, 'b', 2)",
                               "error in updateTableWithSQL 2",
                           }));
}

// The seeded database has only the first-version menstruation table, with no version, chart or
// intimacy tables. hasVersionTable and isUpdatedVersion are therefore both false until
// migrateDBIfNeeded runs.
TEST_F(LegacyStore, migration_brings_a_first_version_database_to_version_two)
{
    ASSERT_TRUE(legacytest::writeDatabase(documents("DeruraZedo.db"), R"sql(
        CREATE TABLE menstruation (id integer PRIMARY KEY, startDate text, length integer, period integer);
        INSERT INTO menstruation VALUES (1, '2013-01-30', 34, 4);
        INSERT INTO menstruation VALUES (2, '2013-03-05', 28, 5);
    )sql"));
    store.initializeDB();
    ASSERT_TRUE(store.openDB());
    EXPECT_FALSE(store.hasVersionTable());
    EXPECT_FALSE(store.isUpdatedVersion());

    store.migrateDBIfNeeded();
    EXPECT_TRUE(store.hasVersionTable());
    EXPECT_TRUE(store.isUpdatedVersion());
    // Migration writes one length row per period, plus an extra row for the oldest period. That
    // extra row is dated 30 Jan minus its 4-day period, which gives 26 Jan.
    EXPECT_EQ(store.lengthChartUploadDataByMaxId(0),
              (ns::Array{
                  ns::Dictionary{{"startDate", "2013/01/26"}, {"length", "34"}},
                  ns::Dictionary{{"startDate", "2013/01/30"}, {"length", "34"}},
                  ns::Dictionary{{"startDate", "2013/03/05"}, {"length", "28"}},
              }))
        << "the oldest period once more, dated its period length earlier";
    // The period chart also gets three rows, and the intimacy table exists afterwards.
    EXPECT_EQ(store.periodChartMaxId(), 3);
    store.setSexInYear(2013, 2, 1);
    EXPECT_EQ(store.sexTimeCount(), 1);

    // A second migration leaves the period chart at three rows. Calling updateVersion again keeps
    // isUpdatedVersion true.
    store.migrateDBIfNeeded();
    EXPECT_EQ(store.periodChartMaxId(), 3) << "a migrated database is left alone";
    store.updateVersion();
    EXPECT_TRUE(store.isUpdatedVersion());
}
