#pragma once

// The app's sandbox: the one data directory, chosen at start-up, that holds everything the app
// stores (Documents, Library/Caches, Library/Preferences with the user defaults, tmp). The
// program takes it from "--data-dir"; each test runs in a fresh temporary directory that is
// removed after it (platform/testmain). Setting the sandbox up also starts a fresh standard
// user-defaults store on it and lets the user's preferred languages follow the stored
// "AppleLanguages". All functions are safe from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ns {

class Error;

class Sandbox {
public:
    static constexpr const char* kDataDirFlag = "--data-dir";
    static constexpr const char* kDocumentsFolder = "Documents";
    static constexpr const char* kLibraryFolder = "Library";
    static constexpr const char* kCachesFolder = "Library/Caches";
    static constexpr const char* kPreferencesFolder = "Library/Preferences";
    static constexpr const char* kTemporaryFolder = "tmp";

    /// Makes `directory` the data directory: creates it and its folders, starts a fresh standard
    /// user-defaults store on it and installs the "AppleLanguages" language provider.
    static bool setUp(const std::string& directory, std::optional<Error>* error = nullptr);
    /// Sets up a fresh, empty directory under the system's temporary directory, removed again by
    /// tearDown() (or at exit); answers its path. Tests run in one of these.
    static std::string setUpTemporary();
    /// Leaves the current sandbox: drops the standard user defaults (after writing what they
    /// hold) and removes the directory when setUpTemporary() made it.
    static void tearDown();

    /// The directory named by "--data-dir DIR" or "--data-dir=DIR" among the program's
    /// arguments; without the flag, "quorvane" in $XDG_DATA_HOME (or ~/.local/share).
    static std::string dataDirectoryFromArguments(std::span<const std::string_view> arguments);

    /// The data directory (the app's home). Before any set-up, a temporary one is set up on
    /// first use, so nothing ever writes outside a sandbox.
    static std::string homeDirectory();
    static std::string documentsDirectory();
    static std::string libraryDirectory();
    static std::string cachesDirectory();
    static std::string preferencesDirectory();
    /// The sandbox's tmp directory (without a trailing "/").
    static std::string temporaryDirectory();
};

} // namespace ns
