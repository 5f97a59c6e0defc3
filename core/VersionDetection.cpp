/*
 * Compares the version recorded in the standard user defaults with the main bundle's version
 * value. appHaveUpgraded and oldVersionSaved read the record through storedVersion, and
 * saveCurrentVersion overwrites it.
 */
#include "core/VersionDetection.h"

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"

namespace {

ns::Value runningVersion()
{
    return ns::Bundle::mainBundle()->objectForInfoDictionaryKey(ns::kBundleVersionKey);
}

} // namespace

bool VersionDetection::appHaveUpgraded()
{
    auto stored = storedVersion();
    // Plain text equality on purpose: any change of the version, either way, is an upgrade.
    return !stored || *stored != runningVersion().stringValue();
}

std::optional<std::string> VersionDetection::storedVersion()
{
    return ns::UserDefaults::standardUserDefaults()->stringForKey(kStoredVersionKey);
}

void VersionDetection::saveCurrentVersion()
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // The bundle's value is stored as is, then synchronize writes the defaults at once.
    defaults->setObject(runningVersion(), kStoredVersionKey);
    defaults->synchronize();
}

bool VersionDetection::oldVersionSaved()
{
    return storedVersion().has_value();
}
