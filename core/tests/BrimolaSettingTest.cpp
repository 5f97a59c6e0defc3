/*
 * Checks how the settings object reads its plist resource from the main bundle. It tests the
 * shared instance against the bundled resource, fresh instances reloaded from folders made in the
 * sandbox and set as the main bundle, and one instance filled directly through setParams. The
 * cases cover which base URL the production switch picks, what a missing or truncated file gives,
 * and how values of the wrong type are answered.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/BrimolaSetting.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"

namespace {

constexpr const char* kProductionUrl = "https://prod.example";
constexpr const char* kTestUrl = "http://127.0.0.1:9999";

// Makes a bundle folder in the sandbox, optionally holding a settings file, and makes it the
// main bundle.
std::string useBundle(const char* name)
{
    // Each name gets its own folder, so cases do not share a settings file. Creating the folder
    // again when it exists is expected to succeed.
    std::string folder = ns::Sandbox::temporaryDirectory() + "/" + name;
    ns::FileManager::defaultManager().createDirectoryAtPath(folder, true);
    ns::Bundle::setMainBundlePath(folder);
    return folder;
}

std::string settingsPath(const std::string& folder)
{
    return folder + "/BrimolaSetting.plist";
}

std::unique_ptr<BrimolaSetting> reloaded()
{
    // A fresh instance rather than the shared one, so these reloads leave the shared setting as
    // the bundled resource made it.
    auto setting = std::make_unique<BrimolaSetting>();
    setting->reload();
    return setting;
}

} // namespace

TEST(BrimolaSetting, the_bundled_resource_is_a_test_build_on_loopback)
{
    const auto& setting = BrimolaSetting::sharedSetting();
    EXPECT_EQ(setting, BrimolaSetting::sharedSetting()) << "one instance";
    EXPECT_FALSE(setting->inProduction());
    EXPECT_TRUE(setting->inQA());
    ASSERT_TRUE(setting->serverUrl());
    // The shared instance comes from the test bundle, which points at a loopback server rather
    // than a production one.
    EXPECT_TRUE(setting->serverUrl()->starts_with("http://127.0.0.1:")) << *setting->serverUrl();
    EXPECT_FALSE(setting->serverUrl()->ends_with("/")) << "paths are appended with their slash";
    EXPECT_EQ(setting->appType(), "Quorvane");
    EXPECT_TRUE(setting->trackleKey());
    EXPECT_EQ(ns::isTraceEnabled(), setting->enableLog()) << "traces follow the log switch";
}

TEST(BrimolaSetting, the_production_switch_picks_the_base_url)
{
    struct Case {
        std::optional<bool> production;
        const char* expectedUrl;
    };
    // A missing switch must behave like false and pick the test server.
    const Case cases[] = {
        {true, kProductionUrl},
        {false, kTestUrl},
        {std::nullopt, kTestUrl},
    };
    for (const Case& c : cases) {
        std::string folder = useBundle(c.production ? (*c.production ? "on" : "off") : "absent");
        ns::Dictionary contents{
            {"serverUrl", kProductionUrl}, {"testServer", kTestUrl}, {"appType", "Quorvane"}};
        // The key is written exactly as the settings object reads it.
        if (c.production)
            contents.set("produtionEnvironment", *c.production);
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(contents, settingsPath(folder),
                                                                     ns::PropertyListFormat::XML));

        auto setting = reloaded();
        bool production = c.production.value_or(false);
        EXPECT_EQ(setting->serverUrl(), c.expectedUrl) << folder;
        EXPECT_EQ(setting->inProduction(), production) << folder;
        EXPECT_EQ(setting->inQA(), !production) << folder;
        // None of these files has a log key.
        EXPECT_FALSE(setting->enableLog()) << "absent switch is off";
    }
}

TEST(BrimolaSetting, no_resource_or_an_unreadable_one_gives_no_url_and_logging_off)
{
    std::string folder = useBundle("empty");
    // The first pass has no settings file at all. The second writes a plist cut off inside its
    // dictionary, which must read as nothing rather than as a partial dictionary.
    for (bool unreadable : {false, true}) {
        if (unreadable)
            std::ofstream(settingsPath(folder)) << "<plist><dict><key>enableLog</key>";
        auto setting = reloaded();
        EXPECT_FALSE(setting->params()) << "unreadable " << unreadable;
        EXPECT_FALSE(setting->serverUrl());
        EXPECT_FALSE(setting->appType());
        EXPECT_FALSE(setting->trackleKey());
        EXPECT_FALSE(setting->enableLog());
        EXPECT_FALSE(setting->inProduction());
        EXPECT_TRUE(setting->inQA());
    }
}

TEST(BrimolaSetting, values_of_another_kind_answer_nothing_and_switches_read_as_booleans)
{
    BrimolaSetting setting;
    // Each value has the wrong type for its key: a number where a URL text is expected, a "YES"
    // text for a switch, and a 0 for the production switch.
    setting.setParams(ns::Dictionary{{"testServer", 42},
                                     {"enableLog", "YES"},
                                     {"produtionEnvironment", 0},
                                     {"trackleKey", "key"}});
    EXPECT_FALSE(setting.serverUrl()) << "a number is not a URL";
    EXPECT_TRUE(setting.enableLog());
    EXPECT_FALSE(setting.inProduction());
    EXPECT_EQ(setting.trackleKey(), "key");
    // The setter does not change what is read, because reads answer from the params dictionary.
    setting.setTrackleKey("ignored");
    EXPECT_EQ(setting.trackleKey(), "key") << "the operation answers from the resource";
}
