/*
 * Keeps one process-wide standard store and gives each store an in-memory dictionary mirrored to a
 * property-list file. Values going in or out pass through propertyListCopy, which deep-copies them
 * and rejects what a property list cannot hold. Each change bumps m_generation and, if no save is
 * pending, queues synchronize on the main run loop. synchronize writes a snapshot only while
 * m_generation differs from m_savedGeneration, and reload marks what it read as saved. The
 * standard store is also written at exit and when reset.
 */
#include "foundation/UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/BinaryPropertyList.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/PropertyListUID.h"
#include "foundation/RunLoop.h"
#include "foundation/Sandbox.h"

namespace ns {

namespace {

constexpr const char* kCorruptSuffix = ".corrupt";

// store is null until first use and after a reset; exitHandlerInstalled keeps atexit from being
// registered twice.
struct Standard {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> store;
    bool exitHandlerInstalled = false;
};

Standard& standard()
{
    static NoDestructor<Standard> instance;
    return *instance;
}

void synchronizeAtExit()
{
    // The store is copied out under the lock and written after the lock is released, so the file
    // write never holds the shared mutex.
    std::shared_ptr<UserDefaults> store;
    {
        auto& shared = standard();
        std::lock_guard lock(shared.mutex);
        store = shared.store;
    }
    if (store)
        store->synchronize();
}

[[noreturn]] void rejectValue(const Value& value, std::string_view key)
{
    throw Exception("NSInvalidArgumentException",
                    "UserDefaults: attempt to insert non-property list object " +
                        value.description() + " for key " + std::string(key));
}

// An independent copy of a property-list value, as the store keeps and answers it: containers
// are new, decimals become the reals the file will hold; anything a property list cannot hold
// raises.
Value propertyListCopy(const Value& value, std::string_view key, int depth)
{
    // depth counts container levels from the top value, so an array or dictionary at kMaxDepth or
    // deeper raises, naming the key it was stored under. Kinds not listed here are returned as
    // they are.
    switch (value.kind()) {
    case Value::Kind::Decimal: return Value(value.doubleValue());
    case Value::Kind::Array: {
        if (depth >= BinaryPropertyList::kMaxDepth)
            rejectValue(Value("(containers nested too deeply)"), key);
        Array copy;
        copy.reserve(value.asArray().size());
        for (const Value& element : value.asArray())
            copy.push_back(propertyListCopy(element, key, depth + 1));
        return Value(std::move(copy));
    }
    case Value::Kind::Dictionary: {
        if (depth >= BinaryPropertyList::kMaxDepth)
            rejectValue(Value("(containers nested too deeply)"), key);
        Dictionary copy;
        copy.reserve(value.asDictionary().size());
        for (const auto& [memberKey, member] : value.asDictionary())
            copy.set(memberKey, propertyListCopy(member, key, depth + 1));
        return Value(std::move(copy));
    }
    case Value::Kind::Object:
        // A PropertyListUID is the only object kept; rejectValue never returns, so every other
        // object raises.
        if (value.asObjectOf<PropertyListUID>())
            return value;
        rejectValue(value, key);
    case Value::Kind::Null:
    case Value::Kind::Absent: rejectValue(value, key);
    default: return value;
    }
}

std::string standardPath()
{
    std::string name;
    // Without a bundle identifier the program's short name is used, so a program named tool gets
    // tool.plist.
    if (auto identifier = Bundle::mainBundle()->bundleIdentifier();
        identifier && !identifier->empty())
        name = *identifier;
    else
        name = program_invocation_short_name;
    return path::appendingPathComponent(Sandbox::preferencesDirectory(),
                                        path::appendingPathExtension(name, "plist"));
}

// The dictionary the file holds; empty when there is no file. A file that cannot be read is
// moved aside, so that the next write does not destroy what may still be rescued; `readable`
// then turns false.
Dictionary readStore(const std::string& path, bool* readable = nullptr)
{
    auto& files = FileManager::defaultManager();
    if (readable)
        *readable = true;
    if (!files.fileExistsAtPath(path))
        return Dictionary();
    std::optional<Error> error;
    auto stored = PropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    if (stored && stored->isDictionary())
        return stored->asDictionary();
    // A stored value here means the file parsed but does not hold a dictionary; without one, error
    // holds why the read failed.
    std::string reason =
        stored ? "\"" + path + "\" does not hold a dictionary" : error->localizedDescription();
    if (readable)
        *readable = false;
    std::string aside = path + kCorruptSuffix;
    // If the rename fails, the file stays where it is and only the log line differs; the store
    // still starts empty.
    if (std::rename(path.c_str(), aside.c_str()) == 0)
        ns::log("UserDefaults: %@; moved to \"%@\", starting empty", reason, aside);
    else
        ns::log("UserDefaults: %@; starting empty", reason);
    return Dictionary();
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults()
{
    auto& shared = standard();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.store)
            return shared.store;
    }
    // Made outside the lock: finding the path may set up a sandbox, which resets this store.
    auto store = std::make_shared<UserDefaults>(standardPath());
    std::lock_guard lock(shared.mutex);
    // Another thread may have installed a store meanwhile. The first one wins, and the spare's
    // destructor writes nothing because its generations are equal.
    if (!shared.store)
        shared.store = std::move(store);
    if (!shared.exitHandlerInstalled) {
        shared.exitHandlerInstalled = true;
        // Registered once per process, so every later standard store, after any reset, is also
        // written at exit.
        std::atexit(synchronizeAtExit);
    }
    return shared.store;
}

void UserDefaults::resetStandardUserDefaults()
{
    std::shared_ptr<UserDefaults> store;
    {
        auto& shared = standard();
        std::lock_guard lock(shared.mutex);
        // Written after the lock is released; holders of the old pointer keep a working store.
        store = std::move(shared.store);
        shared.store.reset();
    }
    if (store)
        store->synchronize();
}

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path))
{
    // A write cut short by a kill leaves its temporary file beside the store; the next start of
    // the store removes it, so such files never pile up.
    removeLeftoverTemporaryFilesOf(m_path);
    m_values = readStore(m_path);
}

UserDefaults::~UserDefaults()
{
    // A save still queued on the main loop then finds its weak pointer expired and does nothing.
    synchronize();
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    Value stored;
    {
        std::lock_guard lock(m_mutex);
        stored = m_values.get(key);
    }
    // Stored values are never changed in place, so the copy may be made unlocked.
    return stored.isAbsent() ? stored : propertyListCopy(stored, key, 0);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    Value stored = objectForKey(key);
    if (stored.isString())
        return stored.asString();
    if (stored.isNumber() || stored.isBool())
        return stored.stringValue();
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const
{
    Value stored = objectForKey(key);
    if (stored.isArray())
        return stored.asArray();
    return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    Value stored = objectForKey(key);
    if (stored.isDictionary())
        return stored.asDictionary();
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const
{
    Value stored = objectForKey(key);
    if (stored.isData())
        return stored.asData();
    return std::nullopt;
}

int64_t UserDefaults::integerForKey(std::string_view key) const
{
    // The scalar getters convert the stored value in place under the lock, skipping objectForKey's
    // deep copy.
    std::lock_guard lock(m_mutex);
    return m_values.get(key).integerValue();
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.get(key).boolValue();
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.get(key).doubleValue();
}

float UserDefaults::floatForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.get(key).floatValue();
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    Dictionary snapshot;
    {
        std::lock_guard lock(m_mutex);
        snapshot = m_values.copy();
    }
    // Deep-copied outside the lock. The empty key only appears in an error message, since no
    // single key applies.
    return propertyListCopy(Value(snapshot), "", 0).asDictionary();
}

void UserDefaults::setObject(const Value& value, std::string_view key)
{
    if (value.isAbsent()) {
        removeObjectForKey(key);
        return;
    }
    // Copied before locking, so a value that cannot be stored raises before anything changes.
    Value copy = propertyListCopy(value, key, 0);
    {
        std::lock_guard lock(m_mutex);
        m_values.set(std::string(key), std::move(copy));
    }
    changed();
}

void UserDefaults::setInteger(int64_t value, std::string_view key)
{
    setObject(Value(value), key);
}

void UserDefaults::setBool(bool value, std::string_view key)
{
    setObject(Value(value), key);
}

void UserDefaults::setDouble(double value, std::string_view key)
{
    setObject(Value(value), key);
}

void UserDefaults::setFloat(float value, std::string_view key)
{
    setObject(Value(value), key);
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    {
        std::lock_guard lock(m_mutex);
        // A missing key changes nothing, so no save is queued.
        if (!m_values.remove(key))
            return;
    }
    changed();
}

void UserDefaults::changed()
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the first change since the last queued save posts a new one, so many changes
        // collapse into one write.
        ++m_generation;
        post = !m_saveScheduled;
        m_saveScheduled = true;
    }
    if (post)
        scheduleSave();
}

void UserDefaults::scheduleSave()
{
    // Weak: a store dropped before the main loop comes round has written itself already.
    RunLoop::main()->perform([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_mutex);
            // Cleared before writing, so a change made during the write queues another save.
            self->m_saveScheduled = false;
        }
        self->synchronize();
    });
}

bool UserDefaults::synchronize()
{
    std::lock_guard writeLock(m_writeMutex);
    Dictionary snapshot;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // For example, after three changes m_generation is 3, and writing that snapshot sets
        // m_savedGeneration to 3. A change made during the write makes m_generation 4, so the next
        // call writes again.
        if (m_generation == m_savedGeneration)
            return true;
        snapshot = m_values.copy();
        generation = m_generation;
    }
    // The folder is not made here: a store outliving its sandbox must not bring it back.
    std::optional<Error> error;
    if (!PropertyListSerialization::writePropertyList(Value(snapshot), m_path,
                                                      PropertyListFormat::Binary, &error)) {
        // m_savedGeneration stays behind, so the next synchronize retries the full snapshot.
        ns::log("UserDefaults: could not save: %@", error->localizedDescription());
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_savedGeneration = generation;
    return true;
}

bool UserDefaults::reload()
{
    std::lock_guard writeLock(m_writeMutex);
    bool readable = true;
    // Read while holding only the write lock, so readers are not blocked while the file is parsed,
    // and no save can land between this read and the swap.
    Dictionary stored = readStore(m_path, &readable);
    std::lock_guard lock(m_mutex);
    m_values = std::move(stored);
    ++m_generation;
    // Marking the contents saved keeps the next synchronize from rewriting the file just read.
    m_savedGeneration = m_generation;
    return readable;
}

} // namespace ns
