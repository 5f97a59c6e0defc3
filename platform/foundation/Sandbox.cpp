/*
 * Manages the directory that serves as the process's home. setUp() adopts a given directory;
 * setUpTemporary() makes one under the system temporary path, which is removed on tearDown(), when
 * another sandbox replaces it, or at exit. Both create the four standard folders, reset the
 * standard user defaults, record the directory in shared mutex-guarded state and install a
 * languages provider backed by the defaults. The folder accessors join names onto homeDirectory(),
 * which sets up a temporary sandbox when none was chosen.
 */
#include "foundation/Sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"

namespace fs = std::filesystem;

namespace ns {

namespace {

constexpr const char* kAppleLanguagesKey = "AppleLanguages";
constexpr const char* kDataFolderName = "quorvane";

struct SandboxState {
    std::mutex mutex;
    std::string directory;
    // Whether setUpTemporary() made the directory (and tearDown() or exit removes it).
    bool temporary = false;
    // Set once and never cleared, so removeTemporaryAtExit is registered with atexit only once
    // however often sandboxes are set up.
    bool exitHandlerInstalled = false;
};

SandboxState& state()
{
    // A function-local static, built on first use with thread-safe initialization; the exit
    // handler reaches the same instance.
    static NoDestructor<SandboxState> instance;
    return *instance;
}

// A write still running on another thread (a file of the URL cache, a schedule written from a
// background queue) may land in a folder while it is being removed, which then fails as not
// empty: the removal is tried again. Once the folders are gone such writes fail, and nothing
// makes them again.
constexpr int kRemovalAttempts = 5;

void removeDirectory(const std::string& directory)
{
    std::error_code code;
    // remove_all with an error_code does not throw. The code is cleared each time so the logged
    // message is the last failure's.
    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
        code.clear();
        fs::remove_all(directory, code);
        if (!code)
            return;
    }
    ns::log("Sandbox: could not remove \"%s\": %s", directory, code.message());
}

void removeTemporaryAtExit()
{
    auto& sandbox = state();
    std::string directory;
    {
        std::lock_guard lock(sandbox.mutex);
        if (!sandbox.temporary)
            return;
        directory = std::move(sandbox.directory);
        // A moved-from string has an unspecified value; clearing it makes homeDirectory() see that
        // no sandbox is set.
        sandbox.directory.clear();
        sandbox.temporary = false;
    }
    removeDirectory(directory);
}

bool createFolders(const std::string& directory, std::optional<Error>* error)
{
    auto& files = FileManager::defaultManager();
    for (const char* folder : {Sandbox::kDocumentsFolder, Sandbox::kCachesFolder,
                               Sandbox::kPreferencesFolder, Sandbox::kTemporaryFolder}) {
        if (!files.createDirectoryAtPath(path::appendingPathComponent(directory, folder), true,
                                         error)) {
            return false;
        }
    }
    return true;
}

void installLanguagesProvider()
{
    // The provider reads the defaults when called, so it follows whichever sandbox is current.
    // Non-string entries are skipped, and a missing or non-array value yields an empty list.
    Locale::setPreferredLanguagesProvider([] {
        std::vector<std::string> languages;
        Value stored = UserDefaults::standardUserDefaults()->objectForKey(kAppleLanguagesKey);
        if (const Array* array = stored.ifArray()) {
            for (const Value& language : *array) {
                if (const std::string* text = language.ifString())
                    languages.push_back(*text);
            }
        }
        return languages;
    });
}

enum class Ownership { Kept, Temporary };

bool setUpDirectory(const std::string& directory, Ownership ownership, std::optional<Error>* error)
{
    // The folders are made before any state changes, so a failure leaves the previous sandbox in
    // place.
    if (!createFolders(directory, error))
        return false;
    // The store of the sandbox being left writes what it holds there, then goes.
    UserDefaults::resetStandardUserDefaults();
    std::string previousTemporary;
    {
        auto& sandbox = state();
        std::lock_guard lock(sandbox.mutex);
        // A temporary directory is removed only when a different directory replaces it, and only
        // after the lock is released. Setting up the same directory again keeps it.
        if (sandbox.temporary && sandbox.directory != directory)
            previousTemporary = sandbox.directory;
        sandbox.directory = directory;
        sandbox.temporary = ownership == Ownership::Temporary;
        if (sandbox.temporary && !sandbox.exitHandlerInstalled) {
            sandbox.exitHandlerInstalled = true;
            std::atexit(removeTemporaryAtExit);
        }
    }
    if (!previousTemporary.empty())
        removeDirectory(previousTemporary);
    installLanguagesProvider();
    return true;
}

std::string makeTemporaryDirectory()
{
    std::error_code code;
    fs::path base = fs::temp_directory_path(code);
    if (code)
        base = "/tmp";
    // mkdtemp replaces the trailing six X's in the buffer itself, so the returned pattern holds
    // the path it made. Without a directory there is no home, so failure aborts.
    std::string pattern = (base / "quorvane-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        ns::log("Sandbox: could not make a temporary directory in \"%s\"", base.string());
        std::abort();
    }
    return pattern;
}

std::string userHomeDirectory()
{
    // HOME is used only when it is set and non-empty; then the password entry; last the working
    // directory, where current_path throws on failure.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return fs::current_path().string();
}

std::string inHome(const char* folder)
{
    return path::appendingPathComponent(Sandbox::homeDirectory(), folder);
}

} // namespace

bool Sandbox::setUp(const std::string& directory, std::optional<Error>* error)
{
    return setUpDirectory(directory, Ownership::Kept, error);
}

std::string Sandbox::setUpTemporary()
{
    std::string directory = makeTemporaryDirectory();
    std::optional<Error> error;
    // setUpTemporary() never returns without a sandbox: failure is logged and aborts.
    if (!setUpDirectory(directory, Ownership::Temporary, &error)) {
        ns::log("Sandbox: %@", error->localizedDescription());
        std::abort();
    }
    return directory;
}

void Sandbox::tearDown()
{
    UserDefaults::resetStandardUserDefaults();
    std::string directory;
    {
        auto& sandbox = state();
        std::lock_guard lock(sandbox.mutex);
        // Only a temporary directory is removed; a kept one stays on disk, but the state forgets
        // it either way.
        if (sandbox.temporary)
            directory = sandbox.directory;
        sandbox.directory.clear();
        sandbox.temporary = false;
    }
    if (!directory.empty())
        removeDirectory(directory);
}

std::string Sandbox::dataDirectoryFromArguments(std::span<const std::string_view> arguments)
{
    const std::string_view flag = kDataDirFlag;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // The flag may be followed by its value as the next argument, or joined to it with '='. A
        // flag that is the last argument is ignored, text that continues past the flag without '='
        // is not a match, and the first match wins.
        if (argument == flag && i + 1 < arguments.size())
            return std::string(arguments[i + 1]);
        if (argument.starts_with(flag) && argument.size() > flag.size() &&
            argument[flag.size()] == '=') {
            return std::string(argument.substr(flag.size() + 1));
        }
    }
    std::string dataHome;
    // XDG_DATA_HOME counts only when it is absolute; XDG_DATA_HOME=/data gives /data/quorvane,
    // otherwise HOME=/home/u gives /home/u/.local/share/quorvane.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        dataHome = xdg;
    else
        dataHome = path::appendingPathComponent(userHomeDirectory(), ".local/share");
    return path::appendingPathComponent(dataHome, kDataFolderName);
}

std::string Sandbox::homeDirectory()
{
    {
        auto& sandbox = state();
        std::lock_guard lock(sandbox.mutex);
        // The lock is released before setUpTemporary(), which takes the same non-recursive mutex.
        if (!sandbox.directory.empty())
            return sandbox.directory;
    }
    // Nothing chose a sandbox: use a private temporary one rather than the user's own files.
    setUpTemporary();
    auto& sandbox = state();
    // The value is read again under the lock, so if another thread set up a sandbox meanwhile,
    // that directory may be returned instead.
    std::lock_guard lock(sandbox.mutex);
    return sandbox.directory;
}

std::string Sandbox::documentsDirectory()
{
    // Like every accessor here, this may create a temporary sandbox on first use.
    return inHome(kDocumentsFolder);
}

std::string Sandbox::libraryDirectory()
{
    return inHome(kLibraryFolder);
}

std::string Sandbox::cachesDirectory()
{
    return inHome(kCachesFolder);
}

std::string Sandbox::preferencesDirectory()
{
    return inHome(kPreferencesFolder);
}

std::string Sandbox::temporaryDirectory()
{
    return inHome(kTemporaryFolder);
}

} // namespace ns
