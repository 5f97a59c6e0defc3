#pragma once

// Tells the start-up sequence whether the app was just installed, upgraded (or downgraded) or
// started again at the same version, by keeping the last version it recorded in the user
// defaults and comparing it with the running one (the main bundle's "CFBundleVersion"). The
// numeric comparison of version texts ("2.10" is newer than "2.9") is zol::isOlderVersionThan
// and zol::isNewerVersionThan. Class operations only.

#include <optional>
#include <string>

class VersionDetection {
public:
    /// The user-defaults key of the recorded version (the class's own name).
    static constexpr const char* kStoredVersionKey = "VersionDetection";

    VersionDetection() = delete;

    /// True when no version is recorded or the recorded text differs from the running version
    /// (a downgrade counts, and "2.0" differs from "2.00"); false when they are equal.
    static bool appHaveUpgraded();
    /// The recorded version; none on a fresh installation.
    static std::optional<std::string> storedVersion();
    /// Records the running version and writes the user defaults at once.
    static void saveCurrentVersion();
    /// Whether a version is recorded.
    static bool oldVersionSaved();
};
