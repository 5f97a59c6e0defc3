/*
 * Keeps each pasteboard as a binary property-list file in a shared directory, holding a record of
 * its name, persistent flag, owner process id and typed content. Every operation opens the
 * directory's lock file and takes flock on it: shared for reads, exclusive for read-modify-write
 * through modifyRecord. The directory comes from setDirectory, from a fresh temporary directory
 * per test, or from the environment variable or the sandbox Library. Non-persistent pasteboards
 * created by this process are deleted by an atexit handler. A record whose owner process no longer
 * runs counts as gone, and failures are logged once per folder and reason.
 */
#include "uikit/Pasteboard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"

namespace fs = std::filesystem;

namespace ui {

namespace {

// Every process that shares the directory locks this same file, so all of them exclude each other.
constexpr const char* kLockFileName = ".lock";
constexpr const char* kFileExtension = ".pasteboard";
constexpr const char* kNameKey = "name";
constexpr const char* kPersistentKey = "persistent";
constexpr const char* kOwnerKey = "owner";
constexpr const char* kContentKey = "content";

// Process-wide state; each function here takes `mutex` before touching any of its fields.
struct DirectoryState {
    std::mutex mutex;
    // Set by setDirectory; it takes precedence over both the per-test directory and the default.
    std::optional<std::string> chosen;
    // During tests: a fresh directory for each test, made on first use and removed after it.
    bool perTest = false;
    // Empty until the first directory() call during a test creates it.
    std::string testDirectory;
    // Non-persistent pasteboards this process created, by directory and name, removed when it
    // exits (from the directory they were made in: the sandbox may be gone by then).
    std::vector<std::pair<std::string, std::string>> created;
    bool exitHandlerInstalled = false;
    // The failures already logged, by folder (or file) and reason: a folder that cannot be made
    // fails every read and write in it, many times a second.
    std::set<std::pair<std::string, std::string>> logged;
};

DirectoryState& directoryState()
{
    static ns::NoDestructor<DirectoryState> instance;
    return *instance;
}

void removeTree(const std::string& directory)
{
    std::error_code ignored;
    // The error_code form reports failures into `ignored` instead of throwing, so a missing or
    // partly removable tree is passed over.
    fs::remove_all(directory, ignored);
}

void resetForTest()
{
    std::string previous;
    {
        std::lock_guard lock(directoryState().mutex);
        auto& state = directoryState();
        // The old test directory is taken out under the mutex and removed only after the lock is
        // released, so the filesystem work does not hold it.
        previous = std::exchange(state.testDirectory, {});
        state.chosen.reset();
        state.perTest = true;
        state.created.clear();
        state.logged.clear();
    }
    if (!previous.empty())
        removeTree(previous);
}

// Runs during static initialisation of this unit, registering resetForTest to run for every test.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset(resetForTest);
    return true;
}();

// Logs "Pasteboard: <what> "<path>": <reason>" the first time something in `folder` fails for
// `reason`: a folder that cannot be made fails every later step in it the same way.
void logFailureOnce(const std::string& folder, const char* what, const std::string& path,
                    const std::string& reason)
{
    // A reason that names the file counts once for all files of the folder.
    std::string kind = reason;
    // Erases each occurrence of the path from the reason, resuming the search where the text was
    // cut. For example, "cannot open /d/x.pasteboard" becomes "cannot open ", so the same error
    // for another file of /d is not logged again. An empty path erases nothing.
    for (size_t at = kind.find(path); !path.empty() && at != std::string::npos;
         at = kind.find(path, at))
        kind.erase(at, path.size());
    {
        std::lock_guard lock(directoryState().mutex);
        // emplace reports false for a folder and reason already present, which suppresses the
        // repeat.
        if (!directoryState().logged.emplace(folder, kind).second)
            return;
    }
    ns::log("Pasteboard: %s \"%s\": %s", what, path, reason);
}

std::string folderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

std::string defaultDirectory()
{
    // The variable counts only when set and non-empty; an empty value falls back to the sandbox
    // folder.
    if (const char* configured = std::getenv(Pasteboard::kDirectoryVariable);
        configured && *configured)
        return configured;
    return ns::Sandbox::libraryDirectory() + "/" + Pasteboard::kSandboxFolder;
}

std::string makeTestDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "quorvane-pasteboards-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so `pattern` becomes the created path; on failure a
    // fixed, shared name under the temporary directory is used instead.
    if (!::mkdtemp(pattern.data()))
        return (fs::temp_directory_path() / "quorvane-pasteboards").string();
    return pattern;
}

// Names become file names: letters, digits, "-", "_" and "." (not leading) stay, everything
// else is written as "%XX".
std::string fileNameFor(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // A '.' is kept only after the first character, so a name never becomes a hidden or "." /
        // ".." file: ".x" is written as "%2Ex.pasteboard".
        bool plain = std::isalnum(c) || c == '-' || c == '_' || (c == '.' && i > 0);
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            // Writes the high then the low nibble as upper-case hex, so a space becomes "%20" and
            // "/" becomes "%2F", which keeps every name inside the directory.
            file += kHex[c >> 4];
            file += kHex[c & 15];
        }
    }
    return file + kFileExtension;
}

// Holds flock() on the directory's lock file for its lifetime. Each holder opens the file
// afresh, so threads of one process exclude each other as processes do.
class DirectoryLock {
public:
    DirectoryLock(const std::string& directory, int operation)
    {
        std::string path = directory + "/" + kLockFileName;
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // On failure m_fd stays -1 and no lock is taken; the constructor only logs, and the caller
        // goes on.
        if (m_fd < 0) {
            logFailureOnce(directory, "cannot open the lock", path, std::strerror(errno));
            return;
        }
        // Retries only when interrupted by a signal; any other error ends the loop with no lock
        // held.
        while (::flock(m_fd, operation) != 0 && errno == EINTR) {
        }
    }
    ~DirectoryLock()
    {
        // Closing the descriptor releases the flock taken on it.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int m_fd = -1;
};

struct Record {
    std::string name;
    bool persistent = false;
    // The process id of whoever is responsible for deleting a non-persistent record.
    int64_t owner = 0;
    ns::Dictionary content;
};

enum class ReadResult { Found, Missing, Corrupt };

ReadResult readRecord(const std::string& path, Record& record)
{
    // Missing means no file; a file that exists but does not hold a dictionary with a dictionary
    // under "content" is Corrupt.
    if (!ns::FileManager::defaultManager().fileExistsAtPath(path))
        return ReadResult::Missing;
    std::optional<ns::Error> error;
    auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    const ns::Dictionary* stored = value ? value->ifDictionary() : nullptr;
    if (!stored || !stored->get(kContentKey).isDictionary()) {
        logFailureOnce(folderOf(path), "cannot read", path,
                       error ? error->localizedDescription() : std::string("not a pasteboard"));
        return ReadResult::Corrupt;
    }
    record.name = stored->get(kNameKey).stringValue();
    record.persistent = stored->get(kPersistentKey).boolValue();
    record.owner = stored->get(kOwnerKey).integerValue();
    record.content = stored->get(kContentKey).asDictionary();
    return ReadResult::Found;
}

bool writeRecord(const std::string& path, const Record& record)
{
    ns::Dictionary stored{{kNameKey, record.name},
                          {kPersistentKey, record.persistent},
                          {kOwnerKey, record.owner},
                          {kContentKey, record.content}};
    std::optional<ns::Error> error;
    if (ns::PropertyListSerialization::writePropertyList(stored, path,
                                                         ns::PropertyListFormat::Binary, &error))
        return true;
    logFailureOnce(folderOf(path), "cannot write", path,
                   error ? error->localizedDescription() : std::string("unknown error"));
    return false;
}

bool processIsAlive(int64_t pid)
{
    // A pid of zero or below is never treated as alive; kill() with such values would address
    // process groups, not one process.
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;
    // Signal 0 only tests existence; EPERM means the process exists but belongs to someone else,
    // so it still counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A pasteboard that was never made persistent ends with the process that created it.
bool isOrphaned(const Record& record)
{
    return !record.persistent && !processIsAlive(record.owner);
}

void removeCreatedAtExit()
{
    std::vector<std::pair<std::string, std::string>> created;
    {
        std::lock_guard lock(directoryState().mutex);
        // The list is moved out under the mutex so the files are handled without holding it; the
        // clear() leaves the moved-from vector definitely empty.
        created = std::move(directoryState().created);
        directoryState().created.clear();
    }
    for (const auto& [directory, name] : created) {
        std::error_code code;
        // A directory that has vanished (for example a removed test directory) is skipped.
        if (directory.empty() || !fs::is_directory(directory, code))
            continue;
        DirectoryLock lock(directory, LOCK_EX);
        std::string path = directory + "/" + fileNameFor(name);
        Record record;
        // Deletes only when the record is still non-persistent and still owned by this process, so
        // one made persistent, or handed to another process through setPersistent(false),
        // survives.
        if (readRecord(path, record) == ReadResult::Found && !record.persistent &&
            record.owner == ::getpid())
            ::unlink(path.c_str());
    }
    std::string testDirectory;
    {
        std::lock_guard lock(directoryState().mutex);
        testDirectory = std::exchange(directoryState().testDirectory, {});
    }
    if (!testDirectory.empty())
        removeTree(testDirectory);
}

void noteCreated(const std::string& directory, const std::string& name)
{
    std::lock_guard lock(directoryState().mutex);
    auto& state = directoryState();
    state.created.emplace_back(directory, name);
    // Shares the flag with directory(), so removeCreatedAtExit is registered with atexit at most
    // once.
    if (!state.exitHandlerInstalled) {
        state.exitHandlerInstalled = true;
        std::atexit(removeCreatedAtExit);
    }
}

// Reads, changes and writes one pasteboard's record under the exclusive lock; `change` (given
// the record and whether it is new) answers whether there is anything to write. A missing record
// starts as a new one owned by this process; an unreadable one is set aside as "<file>.corrupt"
// first, so nothing is lost.
template <typename Change> void modifyRecord(const std::string& name, Change change)
{
    std::string directory = Pasteboard::directory();
    std::string path = directory + "/" + fileNameFor(name);
    DirectoryLock lock(directory, LOCK_EX);
    Record record;
    auto result = readRecord(path, record);
    // A failing rename is not checked; the record is then rebuilt as new and overwrites the file.
    if (result == ReadResult::Corrupt)
        ::rename(path.c_str(), (path + ".corrupt").c_str());
    // Both Missing and Corrupt start a fresh record.
    bool isNew = result != ReadResult::Found;
    if (isNew) {
        // Only the general pasteboard starts persistent; any other new record is owned by this
        // process and queued for deletion at exit.
        record = Record{name, name == Pasteboard::kGeneralPasteboardName, ::getpid(), {}};
        if (!record.persistent)
            noteCreated(directory, name);
    }
    // The file is rewritten only when `change` returns true, and it stays under the exclusive lock
    // until this function returns.
    if (change(record, isNew))
        writeRecord(path, record);
}

std::optional<Record> readShared(const std::string& name)
{
    std::string directory = Pasteboard::directory();
    DirectoryLock lock(directory, LOCK_SH);
    Record record;
    // Missing and corrupt files both read as no record, and the owner is not checked, so an
    // orphaned record is still returned.
    if (readRecord(directory + "/" + fileNameFor(name), record) != ReadResult::Found)
        return std::nullopt;
    return record;
}

} // namespace

std::string Pasteboard::directory()
{
    std::string directory;
    {
        std::lock_guard lock(directoryState().mutex);
        auto& state = directoryState();
        // Precedence: an explicitly chosen directory, then the per-test one, then the environment
        // variable or sandbox folder.
        if (state.chosen) {
            directory = *state.chosen;
        } else if (state.perTest) {
            if (state.testDirectory.empty()) {
                state.testDirectory = makeTestDirectory();
                if (!state.exitHandlerInstalled) {
                    state.exitHandlerInstalled = true;
                    std::atexit(removeCreatedAtExit);
                }
            }
            directory = state.testDirectory;
        } else {
            directory = defaultDirectory();
        }
    }
    std::error_code code;
    // Creation and chmod run only when the path is not already a directory, outside the mutex;
    // chmod also runs when creation fails.
    if (!fs::is_directory(directory, code)) {
        fs::create_directories(directory, code);
        // Only the user's own processes share the pasteboards.
        ::chmod(directory.c_str(), 0700);
        if (code)
            logFailureOnce(directory, "cannot create the folder", directory, code.message());
    }
    return directory;
}

void Pasteboard::setDirectory(std::optional<std::string> directory)
{
    (void)kRegisteredReset;
    std::lock_guard lock(directoryState().mutex);
    directoryState().chosen = std::move(directory);
}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard()
{
    // Writes only when the record is new or was not yet persistent, so repeated calls leave an
    // existing general pasteboard untouched.
    modifyRecord(kGeneralPasteboardName, [](Record& record, bool isNew) {
        bool wasPersistent = record.persistent;
        record.persistent = true;
        return isNew || !wasPersistent;
    });
    return std::make_shared<Pasteboard>(Key{}, kGeneralPasteboardName);
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(std::string_view name, bool create)
{
    if (name.empty())
        return nullptr;
    std::string directory = Pasteboard::directory();
    std::string path = directory + "/" + fileNameFor(name);
    {
        // Creation takes the exclusive lock because it may delete an orphaned file; a plain lookup
        // needs only the shared lock.
        DirectoryLock lock(directory, create ? LOCK_EX : LOCK_SH);
        Record record;
        auto result = readRecord(path, record);
        // A record left by a dead owner that never made it persistent counts as gone: it is
        // deleted when creating, and reported as none otherwise.
        if (result == ReadResult::Found && isOrphaned(record)) {
            if (create) {
                ::unlink(path.c_str());
                result = ReadResult::Missing;
            } else {
                return nullptr;
            }
        }
        // A corrupt file is not Missing, so a handle to it is returned.
        if (result != ReadResult::Missing)
            return std::make_shared<Pasteboard>(Key{}, std::string(name));
        if (!create)
            return nullptr;
    }
    // The lock is released before modifyRecord takes its own; if another process created the
    // record in between, modifyRecord finds it and writes it back unchanged.
    modifyRecord(std::string(name), [](Record&, bool) { return true; });
    return std::make_shared<Pasteboard>(Key{}, std::string(name));
}

Pasteboard::Pasteboard(Key, std::string name) : m_name(std::move(name)) {}

bool Pasteboard::isPersistent() const
{
    auto record = readShared(m_name);
    // False both for a non-persistent record and for a missing or unreadable one.
    return record && record->persistent;
}

void Pasteboard::setPersistent(bool persistent)
{
    // The general pasteboard is always persistent.
    if (m_name == kGeneralPasteboardName)
        persistent = true;
    // Goes through modifyRecord, so calling it on a pasteboard whose file is gone recreates the
    // record.
    modifyRecord(m_name, [persistent](Record& record, bool) {
        record.persistent = persistent;
        // Whoever makes it transient again owns its end.
        if (!persistent)
            record.owner = ::getpid();
        return true;
    });
}

std::optional<ns::Data> Pasteboard::dataForPasteboardType(std::string_view type) const
{
    ns::Value value = valueForPasteboardType(type);
    if (value.isAbsent())
        return std::nullopt;
    // Raw data is returned as stored, a string as its text bytes, and anything else as a binary
    // property list.
    if (const auto* data = value.ifData())
        return *data;
    if (const auto* text = value.ifString())
        return ns::Data::fromString(*text);
    return ns::PropertyListSerialization::dataWithPropertyList(value,
                                                               ns::PropertyListFormat::Binary);
}

void Pasteboard::setData(const ns::Data& data, std::string_view type)
{
    setValue(ns::Value(data), type);
}

ns::Value Pasteboard::valueForPasteboardType(std::string_view type) const
{
    auto record = readShared(m_name);
    if (!record)
        return {};
    return record->content.get(type);
}

void Pasteboard::setValue(const ns::Value& value, std::string_view type)
{
    // The value is checked before any lock or file access, so nothing is written when it throws.
    if (value.isAbsent() || !ns::PropertyListSerialization::propertyListIsValid(value))
        throw ns::Exception("NSInvalidArgumentException",
                            "Pasteboard \"" + m_name + "\": the value for type \"" +
                                std::string(type) + "\" is not a property-list value");
    // The lambda captures by reference, which is sound because modifyRecord calls it before
    // returning.
    modifyRecord(m_name, [&](Record& record, bool) {
        // Every other type's value is dropped: the content afterwards holds this single entry.
        record.content = ns::Dictionary{{std::string(type), value}};
        return true;
    });
}

ns::Dictionary Pasteboard::values() const
{
    auto record = readShared(m_name);
    // Returns a copy of the record's content, or an empty dictionary when the record is missing or
    // unreadable.
    return record ? record->content.copy() : ns::Dictionary();
}

void Pasteboard::setValues(const ns::Dictionary& values)
{
    if (!ns::PropertyListSerialization::propertyListIsValid(values))
        throw ns::Exception("NSInvalidArgumentException",
                            "Pasteboard \"" + m_name +
                                "\": the values are not property-list values");
    modifyRecord(m_name, [&](Record& record, bool) {
        record.content = values.copy();
        return true;
    });
}

} // namespace ui
