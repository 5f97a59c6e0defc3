/*
 * Tests for the preferences store: values set through UserDefaults are held in memory, written to
 * a property-list file on the main run loop or by synchronize, and read back by reload or by a new
 * store on the same path. Most tests take the standard store, change it, then read the file
 * through fileContents to tell what reached the disk from what only sits in memory. The last two
 * tests together check that the standard store starts empty in each test, on disk as well as in
 * memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Locale.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/RunLoop.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"
#include "support/UtcDate.h"
#include "testmain/Testing.h"

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::UserDefaults;
using ns::Value;

namespace {

// What is on disk now, read past the store.
Dictionary fileContents(const UserDefaults& defaults)
{
    // Parses the store's file directly instead of asking the store, so unsaved in-memory changes
    // do not show here; a missing file, or one whose root is not a dictionary, gives an empty
    // Dictionary.
    auto stored = ns::PropertyListSerialization::propertyListWithContentsOfFile(defaults.path());
    return stored && stored->isDictionary() ? stored->asDictionary() : Dictionary();
}

// One value of each property-list kind, with edge cases: the int64 and uint64 maxima (the second
// out of int64 range), a float beside a double, a date with a fraction of a second, and nested
// empty containers. Each call builds a new dictionary, which matters because Dictionary copies
// share storage.
Dictionary everyKind()
{
    // The data entry is built with an explicit length of 14: the 12 characters of the braced text
    // plus a NUL and a 0xFF byte. This keeps the embedded NUL from ending the string.
    return Dictionary{
        {"text", "经期提醒"},
        {"integer", -42},
        {"large", std::numeric_limits<int64_t>::max()},
        {"unsigned", std::numeric_limits<uint64_t>::max()},
        {"yes", true},
        {"real", 36.6},
        {"single", 0.5f},
        {"created", ns::Date::fromTimeIntervalSince1970(1433116800.123456789)},
        {"birthday", utcDate(1925, 3, 8)},
        {"reply", Data::fromString(std::string("{\"status\":0}\0\xFF", 14))},
        {"CacheArrayPersistence", Array{"has_sex_2015_6", "temperature_2015_6"}},
        {"SharedUDID", Dictionary{{"SharedUDID", std::string(40, 'a')},
                                  {"SharedUDID_createdTS", utcDate(2015, 6, 1)},
                                  {"nested", Array{Dictionary{}, Array{1}}}}},
    };
}

} // namespace

TEST(UserDefaults, every_value_type_survives_a_restart)
{
    auto defaults = UserDefaults::standardUserDefaults();
    for (const auto& [key, value] : everyKind())
        defaults->setObject(value, key);
    // Written without being asked, once the main loop comes round.
    ns::testing::drainMainLoop();
    // reload drops the memory copy and rereads the file, so the checks below see only what the
    // main loop wrote.
    ASSERT_TRUE(defaults->reload());
    for (const auto& [key, value] : everyKind()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(defaults->objectForKey(key), value);
        // Kind is checked apart from equality because Value equality treats numbers of different
        // kinds as equal, such as 1 and 1.0. Without it, a float coming back as a double would
        // pass the line above.
        EXPECT_EQ(defaults->objectForKey(key).kind(), value.kind());
    }
    // The date must come back equal, its fraction of a second included.
    EXPECT_EQ(defaults->objectForKey("created").asDate(),
              ns::Date::fromTimeIntervalSince1970(1433116800.123456789));

    // A new store on the same file (the next run of the app) reads the same.
    UserDefaults nextRun(defaults->path());
    // Compared as a whole, the dictionary must match with no extra keys.
    EXPECT_EQ(nextRun.dictionaryRepresentation(), everyKind());
}

TEST(UserDefaults, removing_a_key_removes_it_from_the_file)
{
    auto defaults = UserDefaults::standardUserDefaults();
    defaults->setObject("token", "BrimolaToken");
    defaults->setObject(Array{"x"}, "CacheArrayPersistence");
    ASSERT_TRUE(defaults->synchronize());
    // Checking the file first proves the key really was on disk, so its absence below comes from
    // the removal.
    ASSERT_TRUE(fileContents(*defaults).contains("BrimolaToken"));

    defaults->removeObjectForKey("BrimolaToken");
    defaults->setObject(Value(), "CacheArrayPersistence"); // setting no value removes too
    // synchronize writes at once instead of waiting for the main loop.
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_FALSE(fileContents(*defaults).contains("BrimolaToken"));
    EXPECT_FALSE(fileContents(*defaults).contains("CacheArrayPersistence"));
    ASSERT_TRUE(defaults->reload());
    // After reload the key reads as absent, not as null.
    EXPECT_TRUE(defaults->objectForKey("BrimolaToken").isAbsent());
}

TEST(UserDefaults, changes_reach_the_disk_in_one_write_on_the_main_loop)
{
    auto defaults = UserDefaults::standardUserDefaults();
    for (int i = 0; i < 50; ++i)
        defaults->setInteger(i, "key" + std::to_string(i));
    // setInteger only changes memory; the file, missing or empty, reads as an empty dictionary
    // here.
    EXPECT_TRUE(fileContents(*defaults).empty()) << "nothing is written before the loop runs";

    // One pass of the main loop writes all fifty and leaves nothing scheduled.
    ns::RunLoop::main()->runOnce(std::chrono::nanoseconds(0));
    // A zero timeout runs only what is already pending, so one pass must carry all fifty keys.
    EXPECT_EQ(fileContents(*defaults).size(), 50u);
    // The fifty changes left no further write queued on the loop.
    EXPECT_FALSE(ns::RunLoop::main()->hasInputs());

    // Changes not yet written are what a crash would lose: reload drops them.
    defaults->setBool(true, "unsaved");
    ASSERT_TRUE(defaults->reload());
    // boolForKey on a missing key answers false, where the dropped value would have given true.
    EXPECT_FALSE(defaults->boolForKey("unsaved"));
}

// Typed getters convert loosely: "12abc" reads as 12 from its leading digits, 7.9 truncates to 7,
// and the integer 5 reads as the string "5". An array gives no string or dictionary and 0 as an
// integer. Missing keys give zero, false or an empty optional.
TEST(UserDefaults, typed_getters_answer_as_the_platform_does)
{
    auto defaults = UserDefaults::standardUserDefaults();
    defaults->setObject("12abc", "text");
    defaults->setObject("YES", "yesText");
    defaults->setObject(7.9, "real");
    defaults->setObject(5, "number");
    defaults->setObject(Array{1}, "list");

    EXPECT_EQ(defaults->integerForKey("absent"), 0);
    EXPECT_FALSE(defaults->boolForKey("absent"));
    EXPECT_EQ(defaults->doubleForKey("absent"), 0.0);
    EXPECT_TRUE(defaults->objectForKey("absent").isAbsent());
    EXPECT_FALSE(defaults->stringForKey("absent"));
    EXPECT_FALSE(defaults->arrayForKey("absent"));

    EXPECT_EQ(defaults->integerForKey("text"), 12);
    EXPECT_TRUE(defaults->boolForKey("yesText"));
    EXPECT_EQ(defaults->integerForKey("real"), 7);
    EXPECT_EQ(defaults->stringForKey("number"), "5");
    EXPECT_FALSE(defaults->stringForKey("list"));
    EXPECT_FALSE(defaults->dictionaryForKey("list"));
    EXPECT_FALSE(defaults->dataForKey("text"));
    EXPECT_EQ(defaults->arrayForKey("list")->size(), 1u);
    EXPECT_EQ(defaults->integerForKey("list"), 0);
}

// Array copies share storage, as the Value tests show. This checks that setObject and arrayForKey
// neither keep the caller's array nor hand out the store's: both pushes leave the stored value as
// {"a"}.
TEST(UserDefaults, stored_values_are_independent_of_the_callers_containers)
{
    auto defaults = UserDefaults::standardUserDefaults();
    Array ids{"a"};
    defaults->setObject(ids, "ModifiedMenstruations");
    ids.push_back("changed after storing");
    Array read = *defaults->arrayForKey("ModifiedMenstruations");
    read.push_back("changed after reading");
    EXPECT_EQ(defaults->objectForKey("ModifiedMenstruations"), Value(Array{"a"}));

    // Decimals are kept as the reals the file holds, before and after a restart alike.
    defaults->setObject(ns::Decimal::parse("36.5").value(), "temperature");
    EXPECT_EQ(defaults->objectForKey("temperature").kind(), Value::Kind::Double);
    defaults->synchronize();
    defaults->reload();
    // 36.5 is exact in binary, so the double comparison after the reload can be exact.
    EXPECT_EQ(defaults->doubleForKey("temperature"), 36.5);
}

TEST(UserDefaults, values_a_property_list_cannot_hold_are_refused)
{
    auto defaults = UserDefaults::standardUserDefaults();
    // Three refusals: a null at the top, a null nested inside an array inside a dictionary, and a
    // plain object. The check therefore has to reach inside containers.
    for (const Value& value : {Value(ns::null), Value(Array{1, Dictionary{{"x", ns::null}}}),
                               Value(std::make_shared<ns::Object>())}) {
        try {
            defaults->setObject(value, "dataArr");
            // Reached only if setObject returned normally.
            ADD_FAILURE() << "no exception for " << value.description();
        } catch (const ns::Exception& exception) {
            EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
            // The reason must name the key being set.
            EXPECT_NE(exception.reason().find("dataArr"), std::string::npos);
        }
    }
    // A refused value leaves nothing behind under the key.
    EXPECT_TRUE(defaults->objectForKey("dataArr").isAbsent());
}

TEST(UserDefaults, an_unreadable_file_is_set_aside_and_the_store_starts_empty)
{
    auto defaults = UserDefaults::standardUserDefaults();
    defaults->setObject("kept", "before");
    ASSERT_TRUE(defaults->synchronize());
    // Overwrites the saved file with bytes that do not parse as a property list.
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
        defaults->path(), Data::fromString("bplist00 damaged beyond repair")));

    // reload reports failure, and the store starts empty instead of keeping the earlier "before"
    // value.
    EXPECT_FALSE(defaults->reload());
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    // The bad file is kept byte for byte beside the path, with a .corrupt suffix.
    EXPECT_EQ(
        ns::FileManager::defaultManager().contentsAtPath(defaults->path() + ".corrupt")->toString(),
        "bplist00 damaged beyond repair");
    defaults->setObject("after", "next");
    ASSERT_TRUE(defaults->synchronize());
    // Only the new key is written; "before" is gone from the file too.
    EXPECT_EQ(fileContents(*defaults), (Dictionary{{"next", "after"}}));
}

// Four threads each run 200 rounds against their own key and one shared key, while the main loop
// writes changes in the background.
TEST(UserDefaults, reads_and_writes_from_many_threads_are_safe)
{
    auto defaults = UserDefaults::standardUserDefaults();
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string own = "thread" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                defaults->setObject(Array{t, i}, own);
                defaults->setInteger(i, "shared");
                // Only thread t writes its own key, so it must read back the i it just set even
                // while the others write.
                EXPECT_EQ(defaults->arrayForKey(own)->at(1), Value(i));
                defaults->objectForKey("shared");
                // Rounds 0, 50, 100 and 150 force a write from the worker thread, alongside the
                // main loop's writes.
                if (i % 50 == 0)
                    defaults->synchronize();
            }
            ++finished;
        });
    }
    // Meanwhile the main loop writes what the threads change.
    ns::testing::runMainLoopUntil([&] { return finished == kThreads; });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults->synchronize());
    ASSERT_TRUE(defaults->reload());
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(defaults->objectForKey("thread" + std::to_string(t)),
                  Value(Array{t, kRounds - 1}));
    // Every thread's last write to "shared" is 199, so the final value is 199 whatever order the
    // threads ran in.
    EXPECT_EQ(defaults->integerForKey("shared"), kRounds - 1);
}

// A separate store on its own file is never synchronized and never sees the main loop run. It must
// still write its change when its last reference goes at the closing brace.
TEST(UserDefaults, a_store_dropped_with_unwritten_changes_writes_them)
{
    std::string path =
        ns::path::appendingPathComponent(ns::Sandbox::preferencesDirectory(), "suite.plist");
    {
        auto store = std::make_shared<UserDefaults>(path);
        store->setObject("value", "key");
    }
    EXPECT_EQ(UserDefaults(path).objectForKey("key"), Value("value"));
}

// Locale::preferredLanguages follows AppleLanguages in the standard store while that key is set,
// and falls back to the environment's list once it is removed.
TEST(UserDefaults, preferred_languages_follow_the_stored_apple_languages)
{
    auto defaults = UserDefaults::standardUserDefaults();
    std::vector<std::string> fromEnvironment = ns::Locale::preferredLanguages();
    defaults->setObject(Array{"zh-Hant", "en"}, "AppleLanguages");
    EXPECT_EQ(ns::Locale::preferredLanguages(), (std::vector<std::string>{"zh-Hant", "en"}));
    defaults->removeObjectForKey("AppleLanguages");
    EXPECT_EQ(ns::Locale::preferredLanguages(), fromEnvironment);
}

// By default GoogleTest runs this test and the next in declaration order; the marker written here
// must not reach the next one.
TEST(UserDefaults, each_test_starts_with_an_empty_standard_store)
{
    auto defaults = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    // rfind from position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(defaults->path().rfind(ns::Sandbox::preferencesDirectory(), 0), 0u);
    defaults->setObject("left behind", "marker");
    // synchronize puts the marker on disk, so the next test proves the file is reset as well as
    // the memory.
    defaults->synchronize();
}

TEST(UserDefaults, each_test_starts_with_an_empty_standard_store_again)
{
    EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("marker").isAbsent());
}
