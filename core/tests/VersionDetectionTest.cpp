/*
 * Tests VersionDetection against a bundle made at run time and the stored defaults. Each case
 * stores or clears the recorded version, then points the main bundle at a new Info.plist carrying
 * the running version. It checks what was recorded and whether an upgrade is seen, then saves and
 * checks that the next start sees none. The file also checks that a save reaches disk at once and
 * that versions compare by their numbers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/NSString+Zol.h"
#include "core/VersionDetection.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"

namespace {

// Makes a main bundle whose Info.plist says `version`.
void runVersion(const std::string& version)
{
    // The counter gives each bundle its own directory, because mkdir fails on a directory that
    // already exists.
    static int made = 0;
    std::string bundle =
        ns::Sandbox::temporaryDirectory() + "/App" + std::to_string(++made) + ".app";
    ASSERT_EQ(::mkdir(bundle.c_str(), 0700), 0);
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        ns::Dictionary{{"CFBundleIdentifier", "com.quorvane.app"}, {"CFBundleVersion", version}},
        bundle + "/Info.plist", ns::PropertyListFormat::XML));
    // Later reads of the main bundle take CFBundleVersion from this plist.
    ns::Bundle::setMainBundlePath(bundle);
}

void storeVersion(const std::string& version)
{
    ns::UserDefaults::standardUserDefaults()->setObject(version, "VersionDetection");
}

} // namespace

TEST(VersionDetection, each_start_sets_the_flags_by_what_was_recorded)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::string running;
        bool upgraded;
        bool olderThan20;
    };
    // An upgrade is reported whenever the stored text differs from the running one, including a
    // downgrade and "2.0" against "2.00", and also when nothing is stored.
    const Case cases[] = {
        {"fresh installation", std::nullopt, "2.1", true, false},
        {"upgrade from before 2.0", "1.9", "2.1", true, true},
        {"same version", "2.1", "2.1", false, false},
        {"downgrade", "2.10", "2.9", true, false},
        {"same number, other text", "2.0", "2.00", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey("VersionDetection");
        if (c.stored)
            storeVersion(*c.stored);
        runVersion(c.running);
        EXPECT_EQ(VersionDetection::oldVersionSaved(), c.stored.has_value());
        EXPECT_EQ(VersionDetection::storedVersion(), c.stored);
        EXPECT_EQ(VersionDetection::appHaveUpgraded(), c.upgraded);
        // The start-up test: a version older than "2.0" leads to moving the old data.
        EXPECT_EQ(c.stored && zol::isOlderVersionThan(*c.stored, "2.0"), c.olderThan20);

        VersionDetection::saveCurrentVersion();
        EXPECT_EQ(VersionDetection::storedVersion(), c.running);
        EXPECT_FALSE(VersionDetection::appHaveUpgraded()) << "the next start finds no upgrade";
    }
}

TEST(VersionDetection, the_saved_version_is_on_disk_at_once)
{
    runVersion("3.2");
    VersionDetection::saveCurrentVersion();
    // What was not written would be lost by reading the file again.
    ASSERT_TRUE(ns::UserDefaults::standardUserDefaults()->reload());
    EXPECT_EQ(VersionDetection::storedVersion(), "3.2");
    EXPECT_FALSE(VersionDetection::appHaveUpgraded());
}

TEST(VersionDetection, versions_compare_by_the_numbers_in_them)
{
    // Compared by number, 10 > 9, so "2.10" is newer than "2.9" even though it sorts before it as
    // text.
    EXPECT_TRUE(zol::isNewerVersionThan("2.10", "2.9"));
    EXPECT_TRUE(zol::isOlderVersionThan("2.9", "2.10"));
    EXPECT_FALSE(zol::isNewerVersionThan("2.0", "2.0"));
    EXPECT_FALSE(zol::isOlderVersionThan("2.0", "2.0"));
}
