/*
 * Keeps values as files in one directory, one file per key, with an index mapping each key to its
 * expiry date. The index is loaded when the cache is made and written back as a binary property
 * list. All state lives in a shared State that queued work holds on to: a serial info queue owns
 * the index and its save flag, a serial frozen queue guards the snapshot that lookups read, and a
 * concurrent disk queue runs file work, kept in order per key by a map of pending work. Each store
 * queues its disk work, then calls setTimeout, which changes the snapshot at once and the index
 * later. Saves are coalesced into one write half a second after the first change, and the
 * destructor flushes a pending save synchronously.
 */
#include "Libs/VaultCache/VaultCache.h"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "dispatch/Queue.h"
#include "dispatch/Time.h"
#include "foundation/Bundle.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/ProcessInfo.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/SandboxShared.h"
#include "foundation/StringEncoding.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"

namespace {

// One day in seconds (24 × 60 × 60); the starting value of each cache's default timeout.
constexpr double kDefaultTimeoutInterval = 86400;
// Changes to the index are written together, at most this long after the first of them.
constexpr int64_t kSaveDelayNanoseconds = 500'000'000;
constexpr const char* kDirectoryName = "VaultCache";

// Keys name files in the cache's directory: anything that would name a file elsewhere (or the
// index) is not a key.
bool isUsableKey(const std::string& key)
{
    return !key.empty() && key != VaultCache::kIndexFileName && key != "." && key != ".." &&
           key.find('/') == std::string::npos;
}

std::string cachesDirectory()
{
    auto caches = ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Caches,
                                                        ns::SearchPathDomainMask::User, true);
    return caches.at(0);
}

std::string sharedDirectory()
{
    auto& files = ns::FileManager::defaultManager();
    std::string caches = cachesDirectory();
    std::string earlier = ns::path::appendingPathComponent(
        ns::path::appendingPathComponent(caches, ns::ProcessInfo::processInfo().processName()),
        kDirectoryName);
    // A cache directory left under the process name is deleted each time a default cache is made,
    // before the new location is chosen.
    if (files.fileExistsAtPath(earlier))
        files.removeItemAtPath(earlier);
    // Without a bundle identifier the owner is the process name, so the path returned is the one
    // just deleted, and the constructor then recreates it empty.
    std::string owner = ns::Bundle::mainBundle()->bundleIdentifier().value_or(
        ns::ProcessInfo::processInfo().processName());
    return ns::path::appendingPathComponent(ns::path::appendingPathComponent(caches, owner),
                                            kDirectoryName);
}

} // namespace

// What the cache's queues work on: it outlives the cache object while their work is pending.
struct VaultCache::State : std::enable_shared_from_this<State> {
    // Serial, so every read and write of cacheInfo and needsSave is ordered without a lock.
    dispatch::QueuePtr infoQueue = dispatch::makeSerialQueue("org.quorvane.vaultcache.info");
    // Kept apart from the info queue so lookups wait only for a snapshot swap, never behind index
    // changes or a save.
    dispatch::QueuePtr frozenQueue =
        dispatch::makeSerialQueue("org.quorvane.vaultcache.info.frozen");
    // Concurrent: different keys' disk work runs in parallel, and per-key order comes from
    // diskWork, not from this queue.
    dispatch::QueuePtr diskQueue = dispatch::makeConcurrentQueue("org.quorvane.vaultcache.disk");
    std::string directory;
    // Atomic because it is read and set from any thread without going through a queue.
    std::atomic<double> defaultTimeoutInterval{kDefaultTimeoutInterval};
    // The index and whether a save is pending: the info queue's alone.
    ns::Dictionary cacheInfo;
    bool needsSave = false;
    // The snapshot lookups read: the frozen queue's alone, replaced whole at each change.
    ns::Dictionary frozenCacheInfo;
    // Disk work waiting per key: one key's work runs in the order asked, different keys' side by
    // side, so that of two stores of a key the later one wins.
    std::mutex diskMutex;
    // A key present here has a drain scheduled or running; the front of its deque is the work
    // being run, popped only after it finishes.
    std::map<std::string, std::deque<std::function<void()>>> diskWork;

    std::string pathForKey(const std::string& key) const
    {
        return ns::path::appendingPathComponent(directory, key);
    }

    // Only the call that finds the key's deque empty starts a drain, so one drain per key runs at
    // a time. For example, storing A then B for one key: A starts a drain and B is only appended;
    // the drain runs A, pops it, finds B and runs it. The drain holds a strong reference, so State
    // lives until the key's work is done.
    void queueDiskWork(const std::string& key, std::function<void()> work)
    {
        bool start;
        {
            std::lock_guard guard(diskMutex);
            auto& pending = diskWork[key];
            start = pending.empty();
            pending.push_back(std::move(work));
        }
        if (start)
            diskQueue->async([self = shared_from_this(), key] { self->drainDiskWork(key); });
    }

    void drainDiskWork(const std::string& key)
    {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard guard(diskMutex);
                // The work is moved out but its slot stays at the front, so the deque still looks
                // busy to queueDiskWork and no second drain starts meanwhile.
                work = std::move(diskWork[key].front());
            }
            // Run without the lock, so slow file work blocks neither other keys nor new requests
            // for this key.
            work();
            std::lock_guard guard(diskMutex);
            auto found = diskWork.find(key);
            found->second.pop_front();
            if (found->second.empty()) {
                // Erasing the entry lets the next request for this key start a fresh drain;
                // otherwise the key would look busy with nothing left to run it.
                diskWork.erase(found);
                return;
            }
        }
    }

    // A positive interval sets the expiry to now plus that many seconds, so 60 gives a date one
    // minute ahead. Zero or a negative interval removes the key from both the snapshot and the
    // index.
    void setTimeout(double timeoutInterval, const std::string& key)
    {
        std::optional<ns::Date> expiry;
        if (timeoutInterval > 0)
            expiry = ns::Date::now().addingTimeInterval(timeoutInterval);
        // Capturing by reference suffices because apply is used only inside the sync call below,
        // which finishes before setTimeout returns.
        auto apply = [&key, &expiry](ns::Dictionary& info) {
            if (expiry)
                info.set(key, *expiry);
            else
                info.remove(key);
        };
        // The snapshot first, so that a lookup right after this call sees the change.
        frozenQueue->sync([&] {
            ns::Dictionary changed = frozenCacheInfo.copy();
            apply(changed);
            frozenCacheInfo = std::move(changed);
        });
        // The save is timed from this call, not from when the info queue gets to it.
        dispatch::Time saveDue = dispatch::time(dispatch::kTimeNow, kSaveDelayNanoseconds);
        // key and expiry are captured by value, since this block runs after setTimeout has
        // returned.
        infoQueue->async([self = shared_from_this(), key, expiry, saveDue] {
            if (expiry)
                self->cacheInfo.set(key, *expiry);
            else
                self->cacheInfo.remove(key);
            // The snapshot has this change already; freezing the index here would put back,
            // for a while, what later calls changed there.
            self->scheduleSave(saveDue);
        });
    }

    // On the info queue.
    void freezeIndex()
    {
        // Copied on the info queue, then swapped in on the frozen queue; the blocks run on the
        // frozen queue never wait on the info queue.
        ns::Dictionary snapshot = cacheInfo.copy();
        frozenQueue->sync([&] { frozenCacheInfo = std::move(snapshot); });
    }

    // On the info queue; `due` defaults to half a second from now.
    void scheduleSave(std::optional<dispatch::Time> due = std::nullopt)
    {
        // needsSave coalesces saves: changes at 0 s and 0.2 s arm one timer and give one write at
        // 0.5 s, and a change after that write arms a new timer.
        if (needsSave)
            return;
        needsSave = true;
        // A cache let go of meanwhile has saved already (saveIfNeeded).
        dispatch::after(due.value_or(dispatch::time(dispatch::kTimeNow, kSaveDelayNanoseconds)),
                        infoQueue, [weak = weak_from_this()] {
                            // The timer holds State only weakly, so a pending save does not keep a
                            // released cache's state alive.
                            if (auto self = weak.lock())
                                self->saveIfNeeded();
                        });
    }

    // On the info queue.
    void saveIfNeeded()
    {
        if (!needsSave)
            return;
        // The whole index is rewritten each time, to the reserved name inside the cache's
        // directory.
        ns::PropertyListSerialization::writePropertyList(
            ns::Value(cacheInfo), pathForKey(kIndexFileName), ns::PropertyListFormat::Binary);
        needsSave = false;
    }

    std::optional<ns::Date> expiryForKey(const std::string& key)
    {
        std::optional<ns::Date> expiry;
        frozenQueue->sync([&] {
            // An entry that is not a date counts as no expiry. Only the snapshot is read, so a
            // setTimeout change is visible here as soon as that call returns.
            if (const ns::Value* found = frozenCacheInfo.find(key); found && found->isDate())
                expiry = found->asDate();
        });
        return expiry;
    }

    void storeData(ns::Data data, const std::string& key, double timeoutInterval)
    {
        std::string path = pathForKey(key);
        // The index may name the key before this write lands. hasCacheForKey then answers false if
        // no file exists yet, and if a file from an earlier store of the key is there, that older
        // file is what dataForKey reads.
        queueDiskWork(key, [data = std::move(data), path] {
            ns::writeDataToFile(data, path, ns::DataWritingOptions::Atomic);
        });
        setTimeout(timeoutInterval, key);
    }
};

std::shared_ptr<VaultCache> VaultCache::globalCache()
{
    // NoDestructor leaves the holder undestroyed at exit; the lambda makes the cache with the
    // default constructor.
    static ns::NoDestructor<ns::SandboxShared<VaultCache>> shared(
        [] { return std::make_shared<VaultCache>(); });
    return shared->get();
}

std::shared_ptr<VaultCache> VaultCache::currentCache()
{
    return globalCache();
}

VaultCache::VaultCache() : VaultCache(sharedDirectory()) {}

VaultCache::VaultCache(const std::string& cacheDirectory) : m_state(std::make_shared<State>())
{
    State& state = *m_state;
    state.directory = cacheDirectory;
    auto& files = ns::FileManager::defaultManager();
    // The index is read before the directory is made; a missing, unreadable or non-dictionary
    // index leaves the cache empty.
    auto index = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        state.pathForKey(kIndexFileName));
    if (index && index->isDictionary())
        state.cacheInfo = index->asDictionary().copy();
    files.createDirectoryAtPath(cacheDirectory, true);
    // Expired values go from disk now; the index file keeps their keys until the next save.
    ns::Date now = ns::Date::now();
    std::vector<std::string> expired;
    // An entry expiring at or before now, or whose value is not a date, is purged: one due an hour
    // ago goes, one due in an hour stays.
    for (const auto& [key, expiry] : state.cacheInfo) {
        if (!expiry.isDate() || expiry.asDate().timeIntervalSince(now) <= 0) {
            // Only usable keys touch the disk, so an index entry such as ".." or "a/b" never
            // removes a path outside the cache's files; the entry itself is still dropped.
            if (isUsableKey(key))
                files.removeItemAtPath(state.pathForKey(key));
            expired.push_back(key);
        }
    }
    // Removed after the loop rather than during it, so cacheInfo is not changed while being
    // iterated.
    for (const auto& key : expired)
        state.cacheInfo.remove(key);
    // Set directly, without the frozen queue, because no other thread can reach this State before
    // the constructor returns.
    state.frozenCacheInfo = state.cacheInfo.copy();
}

VaultCache::~VaultCache()
{
    // A pending save is not left to a timer that would keep the cache's state alive.
    auto state = m_state;
    // The sync runs after every block already queued on the info queue, so index changes from
    // setTimeout calls made before release are in this save. Disk work still pending holds State
    // itself and finishes later.
    state->infoQueue->sync([&] { state->saveIfNeeded(); });
}

// MARK: The index

void VaultCache::clearCache()
{
    auto state = m_state;
    // Runs synchronously on the info queue, so every file the index names is gone when clearCache
    // returns; the removals go straight to disk, not through the per-key disk work.
    state->infoQueue->sync([&] {
        auto& files = ns::FileManager::defaultManager();
        for (const auto& [key, expiry] : state->cacheInfo) {
            if (isUsableKey(key))
                files.removeItemAtPath(state->pathForKey(key));
        }
        state->cacheInfo = ns::Dictionary();
        // Publishes the empty snapshot, so lookups stop finding the keys at once.
        state->freezeIndex();
        state->scheduleSave();
    });
}

void VaultCache::removeCacheForKey(const std::string& key)
{
    if (!isUsableKey(key))
        return;
    std::string path = m_state->pathForKey(key);
    // Queued behind the key's earlier writes, so a store followed by a remove ends with no file.
    m_state->queueDiskWork(key,
                           [path] { ns::FileManager::defaultManager().removeItemAtPath(path); });
    m_state->setTimeout(0, key);
}

bool VaultCache::hasCacheForKey(const std::string& key) const
{
    if (!isUsableKey(key))
        return false;
    auto expiry = m_state->expiryForKey(key);
    // An expiry equal to now already counts as expired; a key with no date in the snapshot is
    // absent.
    if (!expiry || expiry->timeIntervalSince(ns::Date::now()) <= 0)
        return false;
    // The file check makes a key whose write has not landed, or whose file was removed outside the
    // cache, answer false.
    return ns::FileManager::defaultManager().fileExistsAtPath(m_state->pathForKey(key));
}

std::optional<ns::Date> VaultCache::dateForKey(const std::string& key) const
{
    // No key check and no comparison with now: a key that expired after the cache was made still
    // returns its past date until it is removed.
    return m_state->expiryForKey(key);
}

std::vector<std::string> VaultCache::allKeys() const
{
    std::vector<std::string> keys;
    // Keys come from the snapshot, so they include keys expired since loading and keys whose file
    // writes are still pending.
    m_state->frozenQueue->sync([&] {
        for (const auto& [key, expiry] : m_state->frozenCacheInfo)
            keys.push_back(key);
    });
    return keys;
}

void VaultCache::setCacheTimeoutInterval(double timeoutInterval, const std::string& forKey)
{
    if (!isUsableKey(forKey))
        return;
    m_state->setTimeout(timeoutInterval, forKey);
}

void VaultCache::setNeedsSave()
{
    // The delay is measured from this call; if a save is already pending, its earlier timer stands
    // and this request adds nothing.
    dispatch::Time saveDue = dispatch::time(dispatch::kTimeNow, kSaveDelayNanoseconds);
    m_state->infoQueue->async([state = m_state, saveDue] { state->scheduleSave(saveDue); });
}

double VaultCache::defaultTimeoutInterval() const
{
    return m_state->defaultTimeoutInterval.load();
}

void VaultCache::setDefaultTimeoutInterval(double seconds)
{
    m_state->defaultTimeoutInterval.store(seconds);
}

ns::Dictionary VaultCache::frozenCacheInfo() const
{
    ns::Dictionary snapshot;
    m_state->frozenQueue->sync([&] { snapshot = m_state->frozenCacheInfo.copy(); });
    return snapshot;
}

std::string VaultCache::directory() const
{
    return m_state->directory;
}

// MARK: Values

void VaultCache::copyFilePath(const std::string& filePath, const std::string& asKey)
{
    // The default is read when this is called, so a later setDefaultTimeoutInterval does not
    // affect this store.
    copyFilePath(filePath, asKey, defaultTimeoutInterval());
}

void VaultCache::copyFilePath(const std::string& filePath, const std::string& asKey,
                              double withTimeoutInterval)
{
    if (!isUsableKey(asKey))
        return;
    std::string path = m_state->pathForKey(asKey);
    // Copied beside its place, then renamed over it: a value already there is replaced whole,
    // never left under the new expiry.
    m_state->queueDiskWork(asKey, [filePath, path] {
        auto& files = ns::FileManager::defaultManager();
        std::string copy = path + ".copying";
        // A leftover copy from an interrupted earlier run is removed first.
        files.removeItemAtPath(copy);
        // If the copy fails nothing is renamed and any old value stays; if the rename fails, the
        // copy is removed.
        if (files.copyItemAtPath(filePath, copy) && std::rename(copy.c_str(), path.c_str()) != 0)
            files.removeItemAtPath(copy);
    });
    m_state->setTimeout(withTimeoutInterval, asKey);
}

void VaultCache::setData(const ns::Data& data, const std::string& forKey)
{
    setData(data, forKey, defaultTimeoutInterval());
}

void VaultCache::setData(const ns::Data& data, const std::string& forKey,
                         double withTimeoutInterval)
{
    if (!isUsableKey(forKey))
        return;
    m_state->storeData(data, forKey, withTimeoutInterval);
}

std::optional<ns::Data> VaultCache::dataForKey(const std::string& key) const
{
    // The expiry and the file's existence are checked before reading; the read itself happens on
    // the calling thread, not the disk queue.
    if (!hasCacheForKey(key))
        return std::nullopt;
    return ns::FileManager::defaultManager().contentsAtPath(m_state->pathForKey(key));
}

void VaultCache::setString(const std::string& string, const std::string& forKey)
{
    setString(string, forKey, defaultTimeoutInterval());
}

void VaultCache::setString(const std::string& string, const std::string& forKey,
                           double withTimeoutInterval)
{
    setData(ns::Data::fromString(string), forKey, withTimeoutInterval);
}

std::optional<std::string> VaultCache::stringForKey(const std::string& key) const
{
    auto data = dataForKey(key);
    if (!data)
        return std::nullopt;
    return ns::text::decode(*data, ns::kUTF8StringEncoding);
}

void VaultCache::setImage(const ui::ImageRef& image, const std::string& forKey)
{
    setImage(image, forKey, defaultTimeoutInterval());
}

void VaultCache::setImage(const ui::ImageRef& image, const std::string& forKey,
                          double withTimeoutInterval)
{
    // A null image is ignored like an unusable key, leaving the key's value and expiry as they
    // were.
    if (!isUsableKey(forKey) || !image)
        return;
    ns::Data archive;
    try {
        archive =
            ns::KeyedArchiver::archivedDataWithRootObject(ui::ImageObject::valueWithImage(image));
    } catch (const ns::Exception&) {
        return;
    }
    m_state->storeData(std::move(archive), forKey, withTimeoutInterval);
}

ui::ImageRef VaultCache::imageForKey(const std::string& key) const
{
    if (!isUsableKey(key))
        return nullptr;
    try {
        // The file is read straight from disk without hasCacheForKey; any exception while
        // unarchiving gives null instead of propagating.
        return ui::ImageObject::imageValue(
            ns::KeyedUnarchiver::unarchiveObjectWithFile(m_state->pathForKey(key)));
    } catch (const ns::Exception&) {
        return nullptr;
    }
}

void VaultCache::setPlist(const ns::Value& plist, const std::string& forKey)
{
    setPlist(plist, forKey, defaultTimeoutInterval());
}

void VaultCache::setPlist(const ns::Value& plist, const std::string& forKey,
                          double withTimeoutInterval)
{
    if (!isUsableKey(forKey))
        return;
    auto data =
        ns::PropertyListSerialization::dataWithPropertyList(plist, ns::PropertyListFormat::Binary);
    // A value that cannot be written as a property list gives no data, and then neither the file
    // nor the expiry changes.
    if (data)
        m_state->storeData(std::move(*data), forKey, withTimeoutInterval);
}

ns::Value VaultCache::plistForKey(const std::string& key) const
{
    auto data = dataForKey(key);
    if (!data)
        return {};
    auto value = ns::PropertyListSerialization::propertyListWithData(*data);
    if (!value)
        return {};
    // Dictionaries and arrays come back as immutable copies; any other value is returned as read,
    // and any failure gives an empty Value.
    if (value->isDictionary())
        return value->asDictionary().immutableCopy();
    if (value->isArray())
        return value->asArray().immutableCopy();
    return *value;
}

void VaultCache::setObject(const ns::Value& object, const std::string& forKey)
{
    setObject(object, forKey, defaultTimeoutInterval());
}

void VaultCache::setObject(const ns::Value& object, const std::string& forKey,
                           double withTimeoutInterval)
{
    if (!isUsableKey(forKey))
        return;
    ns::Data archive;
    try {
        // A value the archiver rejects with an exception is dropped without touching disk or
        // index.
        archive = ns::KeyedArchiver::archivedDataWithRootObject(object);
    } catch (const ns::Exception&) {
        return;
    }
    m_state->storeData(std::move(archive), forKey, withTimeoutInterval);
}

ns::Value VaultCache::objectForKey(const std::string& key) const
{
    auto data = dataForKey(key);
    if (!data)
        return {};
    try {
        // Unreadable bytes give an empty Value, just as a missing key does.
        return ns::KeyedUnarchiver::unarchiveObjectWithData(*data);
    } catch (const ns::Exception&) {
        return {};
    }
}
