/*
 * Tests the classes that each keep one value in the standard user defaults, under a key equal to
 * the class's name. `defaults()` gives the shared store and `restart()` reloads it from its file,
 * so a test can tell what only sits in memory from what has reached the disk. `expectKeyedBy`
 * empties the store, saves one value of the class's family (integer, string, dictionary, array or
 * a date value) and checks the key that appears. The other tests cover absent values, entries of
 * the wrong kind, pregnancy mode, the password digest and the fixed-length reminder lists.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/TowelNotificationSetting.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"

namespace {

// Tests read and write this store directly, either to plant raw entries the classes must then
// interpret or to inspect exactly what a save wrote.
std::shared_ptr<ns::UserDefaults> defaults()
{
    return ns::UserDefaults::standardUserDefaults();
}

// What a restart does to the store: it is read again from its file.
void restart()
{
    // ASSERT_TRUE returns only from this helper when reload fails; the calling test keeps running.
    ASSERT_TRUE(defaults()->reload());
}

// Saves a value of the class's family and checks that the store then holds exactly one entry,
// under `name`.
template <class T> void expectKeyedBy(const char* name)
{
    // One test calls this helper for many classes, so the trace names the class in any failure
    // below.
    SCOPED_TRACE(name);
    // Every key is removed first, so the later comparison of keys sees only what this one save
    // wrote.
    for (const std::string& key : defaults()->dictionaryRepresentation().keys())
        defaults()->removeObjectForKey(key);
    T instance;
    // Each `if constexpr` branch is compiled only for a matching base, so a class needs just the
    // `setValue` overload of its own family; the first matching base wins, and any other family
    // gets a date value.
    if constexpr (std::is_base_of_v<SingleIntegerSave, T>)
        instance.setValue(7);
    else if constexpr (std::is_base_of_v<SingleStringSave, T>)
        instance.setValue(std::string("text"));
    else if constexpr (std::is_base_of_v<SingleDictSave, T>)
        instance.setValue(ns::Dictionary{{"a", 1}});
    else if constexpr (std::is_base_of_v<SingleArraySave, T>)
        instance.setValue(ns::Array{1, 2});
    else
        instance.setValue(ns::Value(ns::Date::fromTimeIntervalSince1970(0)));
    // The key must equal the class name before anything is saved, not just once the value reaches
    // the store.
    EXPECT_EQ(instance.key(), name);
    instance.saveToSystem();
    // Exactly one key afterwards: the save writes no side entries.
    EXPECT_EQ(defaults()->dictionaryRepresentation().keys(), std::vector<std::string>{name});
    // `removeFromSystem` is static: it clears the stored entry, not this instance.
    T::removeFromSystem();
    EXPECT_TRUE(defaults()->objectForKey(name).isAbsent());
}

} // namespace

// Each line pairs a class with the exact key string expected in the store, so changing any class's
// key makes this test fail.
TEST(OneValueSettings, every_class_is_keyed_by_its_own_name)
{
    expectKeyedBy<BrimolaToken>("BrimolaToken");
    expectKeyedBy<DeviceServerId>("DeviceServerId");
    expectKeyedBy<PushIdSave>("PushIdSave");
    expectKeyedBy<PushProcess>("PushProcess");
    expectKeyedBy<CacheArrayPersistence>("CacheArrayPersistence");
    expectKeyedBy<UserGoal>("UserGoal");
    expectKeyedBy<MenstruationGuiLv>("MenstruationGuiLv");
    expectKeyedBy<UserPregnancy>("UserPregnancy");
    expectKeyedBy<GenderSave>("GenderSave");
    expectKeyedBy<BirthdaySave>("BirthdaySave");
    expectKeyedBy<RegisterLeadDateSave>("RegisterLeadDateSave");
    expectKeyedBy<SexHelpIsShown>("SexHelpIsShown");
    expectKeyedBy<BodyFetureHelpIsShown>("BodyFetureHelpIsShown");
    expectKeyedBy<LastGiftQestion>("LastGiftQestion");
    expectKeyedBy<EmailSave>("EmailSave");
    expectKeyedBy<PhoneSave>("PhoneSave");
    expectKeyedBy<PasswordSave>("PasswordSave");
    expectKeyedBy<UploadMenId>("UploadMenId");
    expectKeyedBy<UploadUserInputId>("UploadUserInputId");
    expectKeyedBy<UploadLengthChartId>("UploadLengthChartId");
    expectKeyedBy<UploadPeriodChartId>("UploadPeriodChartId");
    expectKeyedBy<UploadSexId>("UploadSexId");
    expectKeyedBy<UploadSettingSent>("UploadSettingSent");
    expectKeyedBy<ModifiedMenstruations>("ModifiedMenstruations");
    expectKeyedBy<SystemMenstruationDict>("SystemMenstruationDict");
    expectKeyedBy<CeSuanSetting>("CeSuanSetting");
}

TEST(OneValueSettings, absent_values_of_each_family)
{
    // When nothing is stored, the integer family reads 0 (described as "0"), the string family
    // reads no value (described as "(null)"), the date family reads an absent Value, and the
    // dictionary and array families read nothing.
    EXPECT_EQ(UserGoal::getFromSystem().value(), 0);
    EXPECT_EQ(UserGoal::getFromSystem().description(), "0");
    EXPECT_FALSE(SexHelpIsShown::getFromSystem().boolValue());
    EXPECT_FALSE(BrimolaToken::getFromSystem().value());
    EXPECT_EQ(BrimolaToken::getFromSystem().description(), "(null)");
    EXPECT_TRUE(BirthdaySave::getFromSystem().value().isAbsent());
    EXPECT_FALSE(SystemMenstruationDict::getFromSystem().value());
    EXPECT_FALSE(CacheArrayPersistence::getFromSystem().value());

    // Because 0 is the pregnant mode, an empty store starts out pregnant.
    auto pregnancy = UserPregnancy::getFromSystem();
    EXPECT_TRUE(pregnancy.isPregnant()) << "an absent value reads 0, pregnant";
    EXPECT_FALSE(pregnancy.isNotPregnant());
}

TEST(OneValueSettings, saved_values_survive_a_restart_and_removal_reaches_the_disk)
{
    const ns::Date birthday = ns::Date::fromTimeIntervalSince1970(631152000);
    MenstruationGuiLv level;
    level.setValue(2);
    level.saveToSystem();
    // Each `getFromSystem` returns a fresh copy that `addOneAndSave` increments and saves, so two
    // calls starting from nothing read 0 + 1 + 1 = 2.
    UploadMenId::getFromSystem().addOneAndSave();
    UploadMenId::getFromSystem().addOneAndSave();
    BrimolaToken token;
    token.setValueAndSave(std::string("token-1"));
    BirthdaySave birth;
    birth.setValue(ns::Value(birthday));
    birth.saveToSystem();
    SystemMenstruationDict dict;
    dict.setValue(ns::Dictionary{{"start", "2024-01-01"}});
    dict.saveToSystem();
    ModifiedMenstruations modified;
    modified.setValue(ns::Array{3, 5});
    modified.saveToSystem();
    // `setYes` saves by itself; no `saveToSystem` call follows.
    UploadSettingSent::getFromSystem().setYes();

    restart();
    EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 2);
    EXPECT_EQ(UploadMenId::getFromSystem().value(), 2);
    EXPECT_EQ(BrimolaToken::getFromSystem().value(), "token-1");
    EXPECT_EQ(BrimolaToken::getFromSystem().description(), "token-1");
    EXPECT_EQ(BirthdaySave::getFromSystem().value(), ns::Value(birthday));
    EXPECT_EQ(SystemMenstruationDict::getFromSystem().value(),
              (ns::Dictionary{{"start", "2024-01-01"}}));
    EXPECT_EQ(ModifiedMenstruations::getFromSystem().value(), (ns::Array{3, 5}));
    EXPECT_TRUE(UploadSettingSent::getFromSystem().boolValue());

    UploadSettingSent::getFromSystem().setNO();
    restart();
    EXPECT_FALSE(UploadSettingSent::getFromSystem().boolValue()) << "setNO saves at once";

    // Three families are removed together: string, dictionary and integer.
    BrimolaToken::removeFromSystem();
    SystemMenstruationDict::removeFromSystem();
    MenstruationGuiLv::removeFromSystem();
    EXPECT_FALSE(BrimolaToken::getFromSystem().value()) << "gone from memory at once";
    ns::testing::drainMainLoop(); // the store writes on its next pass
    restart();
    EXPECT_FALSE(BrimolaToken::getFromSystem().value());
    EXPECT_FALSE(SystemMenstruationDict::getFromSystem().value());
    EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 0);
    EXPECT_EQ(UploadMenId::getFromSystem().value(), 2) << "only the removed entries went";
}

// `getFromSystem` hands out independent copies, so a setter changes only its own copy until that
// copy is saved.
TEST(OneValueSettings, setters_change_the_copy_only_and_an_absent_object_removes_the_entry)
{
    auto pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setNotPregnant();
    pregnancy.saveToSystem();
    auto changed = UserPregnancy::getFromSystem();
    changed.setPregnant();
    EXPECT_TRUE(UserPregnancy::getFromSystem().isNotPregnant()) << "not saved yet";

    RegisterLeadDateSave lead;
    lead.setValue(ns::Value(ns::Date::fromTimeIntervalSince1970(1)));
    lead.saveToSystem();
    auto cleared = RegisterLeadDateSave::getFromSystem();
    // Saving an empty Value deletes the key instead of storing an empty entry.
    cleared.setValue(ns::Value());
    cleared.saveToSystem();
    EXPECT_TRUE(defaults()->objectForKey("RegisterLeadDateSave").isAbsent());
}

TEST(OneValueSettings, pregnancy_mode_by_stored_value)
{
    struct Case {
        int64_t stored;
        bool pregnant;
        bool notPregnant;
    };
    // Only 0 reads as pregnant; 1 and -1 read as not pregnant; 2 reads as neither, so the two
    // queries are not simple opposites.
    const Case cases[] = {{0, true, false}, {1, false, true}, {-1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        // The raw integer is written under the class's key, bypassing the class's own setters.
        defaults()->setInteger(c.stored, "UserPregnancy");
        auto pregnancy = UserPregnancy::getFromSystem();
        EXPECT_EQ(pregnancy.isPregnant(), c.pregnant) << c.stored;
        EXPECT_EQ(pregnancy.isNotPregnant(), c.notPregnant) << c.stored;
    }
}

TEST(OneValueSettings, entries_of_another_kind_read_by_the_family_rules)
{
    // A number read by the string family becomes its decimal text, 1234 giving "1234", but a
    // dictionary reads as no value. The container families reject each other's kind. The integer
    // family takes the leading digits of a text, "12abc" giving 12, and reads an array as 0.
    defaults()->setInteger(1234, "DeviceServerId");
    EXPECT_EQ(DeviceServerId::getFromSystem().value(), "1234") << "a number as its decimal text";
    defaults()->setObject(ns::Dictionary{{"a", 1}}, "PushIdSave");
    EXPECT_FALSE(PushIdSave::getFromSystem().value());
    defaults()->setObject(ns::Array{1}, "SystemMenstruationDict");
    EXPECT_FALSE(SystemMenstruationDict::getFromSystem().value());
    defaults()->setObject(ns::Dictionary{{"a", 1}}, "CeSuanSetting");
    EXPECT_FALSE(CeSuanSetting::getFromSystem().value());
    defaults()->setObject("12abc", "UserGoal");
    EXPECT_EQ(UserGoal::getFromSystem().value(), 12);
    defaults()->setObject(ns::Array{1}, "MenstruationGuiLv");
    EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 0);
}

TEST(OneValueSettings, the_password_is_kept_only_as_its_md5)
{
    const std::string typed = "s3cret-密码";
    PasswordSave password;
    // The store keeps only the MD5 of the typed text, so `value()` on the same object already
    // returns the digest.
    password.setValueAndSave(typed);
    EXPECT_EQ(password.value(), zol::toMD5(typed));
    ns::testing::drainMainLoop();
    restart();
    EXPECT_EQ(PasswordSave::getFromSystem().value(), zol::toMD5(typed));

    // The raw file is read after draining the main loop and reloading, so these bytes are what
    // actually reached the disk.
    std::ifstream file(defaults()->path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << "the typed text never reaches the disk";

    // Saving `nullopt` removes the entry instead of storing an empty digest.
    password.setValueAndSave(std::nullopt);
    EXPECT_TRUE(defaults()->objectForKey("PasswordSave").isAbsent());
}

TEST(OneValueSettings, measuring_reminders_read_four_elements_or_the_defaults)
{
    // The four elements are, in order: temperature enable, temperature time, nianYe enable and
    // nianYe time; the defaults below are what a missing or short list reads as.
    auto expectDefaults = [](const CeSuanSetting& setting) {
        EXPECT_FALSE(setting.temperatureEnable());
        EXPECT_EQ(setting.temperatureTime(), 27000);
        EXPECT_FALSE(setting.nianYeEnable());
        EXPECT_EQ(setting.nianYeTime(), 75600);
    };
    {
        SCOPED_TRACE("nothing stored");
        expectDefaults(CeSuanSetting::getFromSystem());
    }
    // A list with only three elements is rejected as a whole; its valid first element is not used
    // either.
    const ns::Array threeElements{true, 30000.0, true};
    defaults()->setObject(threeElements, "CeSuanSetting");
    {
        SCOPED_TRACE("three elements");
        expectDefaults(CeSuanSetting::getFromSystem());
        EXPECT_EQ(defaults()->objectForKey("CeSuanSetting"), ns::Value(threeElements))
            << "replaced only when saved";
    }

    // Times are read as doubles, so 28800.5 comes back exactly.
    defaults()->setObject(ns::Array{true, 28800.5, 0, 72000}, "CeSuanSetting");
    auto setting = CeSuanSetting::getFromSystem();
    EXPECT_TRUE(setting.temperatureEnable());
    EXPECT_EQ(setting.temperatureTime(), 28800.5);
    EXPECT_FALSE(setting.nianYeEnable());
    EXPECT_EQ(setting.nianYeTime(), 72000);

    setting.setNianYeEnable(true);
    setting.setTemperatureTime(25200);
    setting.saveToSystem();
    restart();
    ns::Value stored = defaults()->objectForKey("CeSuanSetting");
    // After saving, the time set from the integer 25200 is stored as a floating-point 25200.0, and
    // the enables are stored as booleans, as the checks below confirm.
    EXPECT_EQ(stored, ns::Value(ns::Array{true, 25200.0, true, 72000.0}));
    ASSERT_TRUE(stored.isArray());
    EXPECT_TRUE(stored.asArray()[0].isBool());
    EXPECT_TRUE(stored.asArray()[1].isFloatingPoint());

    // `setDefault` resets this copy in memory; the saved list is not touched.
    setting.setDefault();
    expectDefaults(setting);
}

TEST(OneValueSettings, the_pad_change_setting_is_saved_whole_and_checks_its_hours)
{
    // With nothing stored, saving a fresh copy writes the defaults: first element the start hour
    // 9, third the interval 3, fourth a boolean.
    auto setting = TowelNotificationSetting::getFromSystem();
    setting.saveToSystem();
    ns::Value stored = defaults()->objectForKey("TowelNotificationSetting");
    EXPECT_EQ(stored, ns::Value(ns::Array{9, 18, 3, false})) << "saved from nothing: the defaults";
    ASSERT_TRUE(stored.isArray());
    EXPECT_TRUE(stored.asArray()[0].isInteger());
    EXPECT_TRUE(stored.asArray()[3].isBool());

    defaults()->setObject("9-18", "TowelNotificationSetting");
    setting = TowelNotificationSetting::getFromSystem();
    EXPECT_EQ(setting.startTimeInHour(), 9) << "a value that is no list reads as the defaults";
    EXPECT_EQ(setting.intervalInHour(), 3);

    // Against the first hour 9 and the last hour 18.
    struct Case {
        int64_t hour;
        bool asFirst, asLast;
    };
    // In these cases an hour is valid as the first hour when it is at most 18, the last hour, and
    // valid as the last hour when it is at least 9, the first hour; so 8 and 19 are each valid on
    // one side only.
    const Case cases[] = {{8, true, false}, {9, true, true}, {18, true, true}, {19, false, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.hour);
        EXPECT_EQ(setting.validStartTime(test.hour), test.asFirst);
        EXPECT_EQ(setting.validEndTime(test.hour), test.asLast);
    }

    // `setDefault` discards the earlier setters, so the saved list is the defaults again.
    setting.setStartTimeInHour(12);
    setting.setEnable(true);
    setting.setDefault();
    setting.saveToSystem();
    EXPECT_EQ(defaults()->objectForKey("TowelNotificationSetting"),
              ns::Value(ns::Array{9, 18, 3, false}));
}
