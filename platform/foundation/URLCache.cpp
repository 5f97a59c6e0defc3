/*
 * Keeps URL responses in two tiers: an in-memory least-recently-used map by request key, and an
 * optional folder of binary property-list files named by a hash of that key. A store puts the
 * record in memory, counts it in the disk index and parks it in pending. Its file is written later
 * by a job on one process-wide chain (FileWork), which also removes files, so writes and removals
 * of a file happen in the order asked. A lookup tries memory, then a record still waiting to be
 * written, then reads the file outside the lock and promotes it to memory. Both tiers evict by
 * least recent use once usage passes capacity, and isFresh judges from the stored headers whether
 * a kept response may answer without the server.
 */
#include "foundation/URLCache.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/WorkerPool.h"

namespace ns {

namespace {

// Keys of an entry's file (a binary property list).
constexpr const char* kKeyKey = "Key";
constexpr const char* kURLKey = "URL";
constexpr const char* kStatusCodeKey = "StatusCode";
constexpr const char* kHTTPVersionKey = "HTTPVersion";
constexpr const char* kHeadersKey = "Headers";
constexpr const char* kMIMETypeKey = "MIMEType";
constexpr const char* kExpectedLengthKey = "ExpectedLength";
constexpr const char* kTextEncodingNameKey = "TextEncodingName";
constexpr const char* kDataKey = "Data";
constexpr const char* kStoredKey = "Stored";
constexpr const char* kUserInfoKey = "UserInfo";

// What a kept response stands for: its URL without the fragment, which never reaches a server.
std::string keyFor(const URLRequest& request)
{
    // A request without a URL gets the empty key, which every public method below treats as
    // nothing to cache.
    if (!request.URL())
        return {};
    std::string text = request.URL()->absoluteString();
    // E.g. "…/p?q#f" becomes "…/p?q"; with no '#', find gives npos and substr keeps the whole
    // text.
    return text.substr(0, text.find('#'));
}

// The file of a key: its 64-bit FNV-1a hash in hexadecimal. The file keeps the key itself, so a
// collision is noticed on reading.
std::string fileNameFor(const std::string& key)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // Sixteen hex digits plus the terminating NUL; scanDirectory accepts only names of exactly
    // this form.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

uint64_t sizeOf(const CachedURLResponse& response)
{
    // The size counted against both capacities: the body length, a fixed 256, and for HTTP the
    // length of every header name and value. E.g. a 1000-byte body with one header "ETag: abc"
    // counts 1000 + 256 + 4 + 3 = 1263.
    uint64_t size = response.data().length() + 256;
    if (auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response.response())) {
        for (const auto& [name, value] : http->allHeaderFields())
            size += name.size() + value.size();
    }
    return size;
}

// One kept response with the key it answers for, when it was stored (the base of its age in
// isFresh) and its counted size; memory, pending and readers share it as const.
struct Record {
    std::string key;
    std::shared_ptr<const CachedURLResponse> response;
    Date stored;
    uint64_t size = 0;
};

// An HTTP response is written as status, version and headers, any other as MIME type and text
// encoding name; deserialize tells the two apart by whether a Headers dictionary is present.
Dictionary serialize(const Record& record)
{
    const URLResponse& response = *record.response->response();
    Dictionary entry{{kKeyKey, record.key},
                     {kURLKey, response.URL().absoluteString()},
                     {kDataKey, record.response->data()},
                     {kStoredKey, record.stored},
                     {kExpectedLengthKey, response.expectedContentLength()}};
    if (auto http = dynamic_cast<const HTTPURLResponse*>(&response)) {
        entry.set(kStatusCodeKey, http->statusCode());
        entry.set(kHTTPVersionKey, http->HTTPVersion());
        Dictionary headers;
        for (const auto& [name, value] : http->allHeaderFields())
            headers.set(name, value);
        entry.set(kHeadersKey, headers);
    } else {
        if (response.MIMEType())
            entry.set(kMIMETypeKey, *response.MIMEType());
        if (response.textEncodingName())
            entry.set(kTextEncodingNameKey, *response.textEncodingName());
    }
    // A userInfo that cannot go into a property list is left out, so the write still succeeds but
    // the record read back has an empty userInfo.
    if (PropertyListSerialization::propertyListIsValid(record.response->userInfo()))
        entry.set(kUserInfoKey, record.response->userInfo());
    return entry;
}

// Null for anything that is not a dictionary holding a string key and URL, data and a date, or
// whose URL does not parse; callers take null as a missing entry.
std::shared_ptr<Record> deserialize(const Value& value)
{
    const Dictionary* entry = value.ifDictionary();
    if (!entry)
        return nullptr;
    Value key = entry->get(kKeyKey);
    Value urlText = entry->get(kURLKey);
    Value data = entry->get(kDataKey);
    Value stored = entry->get(kStoredKey);
    if (!key.isString() || !urlText.isString() || !data.isData() || !stored.isDate())
        return nullptr;
    auto url = URL::URLWithString(urlText.asString());
    if (!url)
        return nullptr;
    std::shared_ptr<const URLResponse> response;
    if (Value headers = entry->get(kHeadersKey); headers.isDictionary()) {
        response = std::make_shared<const HTTPURLResponse>(
            *url, entry->get(kStatusCodeKey).intValue(), entry->get(kHTTPVersionKey).stringValue(),
            HTTPHeaderFields::fromDictionary(headers.asDictionary()));
    } else {
        std::optional<std::string> mimeType, encodingName;
        if (Value text = entry->get(kMIMETypeKey); text.isString())
            mimeType = text.asString();
        if (Value text = entry->get(kTextEncodingNameKey); text.isString())
            encodingName = text.asString();
        response = std::make_shared<const URLResponse>(
            *url, mimeType, entry->get(kExpectedLengthKey).integerValue(), encodingName);
    }
    Dictionary userInfo;
    if (Value info = entry->get(kUserInfoKey); info.isDictionary())
        userInfo = info.asDictionary();
    auto record = std::make_shared<Record>();
    record->key = key.asString();
    record->response = std::make_shared<const CachedURLResponse>(response, data.asData(), userInfo);
    record->stored = stored.asDate();
    // The size is recounted from the rebuilt response, not taken from the file, so it matches the
    // measure storeCachedResponse used.
    record->size = sizeOf(*record->response);
    return record;
}

// The number in "name=123" of a Cache-Control text (lower case), or none.
std::optional<double> directiveSeconds(const std::string& cacheControl, std::string_view name)
{
    size_t at = cacheControl.find(name);
    // A hit must start a word (start of text, or after a space or comma) and be followed by '='.
    // E.g. in "x-max-age=5, max-age="60"" the first hit follows '-' and is skipped; the second
    // gives 60 once the opening quote is dropped. A hit with no digits after '=' moves on to the
    // next occurrence.
    while (at != std::string::npos) {
        size_t after = at + name.size();
        bool startsWord = at == 0 || cacheControl[at - 1] == ' ' || cacheControl[at - 1] == ',';
        if (startsWord && after < cacheControl.size() && cacheControl[after] == '=') {
            std::string_view digits = std::string_view(cacheControl).substr(after + 1);
            if (!digits.empty() && digits.front() == '"')
                digits.remove_prefix(1);
            size_t length = 0;
            while (length < digits.size() && digits[length] >= '0' && digits[length] <= '9')
                ++length;
            if (length > 0)
                return text::doubleValue(digits.substr(0, length));
        }
        at = cacheControl.find(name, after);
    }
    return std::nullopt;
}

bool hasDirective(const std::string& cacheControl, std::string_view name)
{
    size_t at = cacheControl.find(name);
    while (at != std::string::npos) {
        size_t after = at + name.size();
        bool startsWord = at == 0 || cacheControl[at - 1] == ' ' || cacheControl[at - 1] == ',';
        // '=' also ends a word, so "no-cache="set-cookie"" counts as no-cache while "no-cachex"
        // does not.
        bool endsWord = after == cacheControl.size() || cacheControl[after] == ',' ||
                        cacheControl[after] == ' ' || cacheControl[after] == ';' ||
                        cacheControl[after] == '=';
        if (startsWord && endsWord)
            return true;
        at = cacheControl.find(name, after);
    }
    return false;
}

// Whether a kept response may answer without the server (RFC 7234, 4.2): its age is below the
// freshness its headers give, explicit or from Last-Modified.
bool isFresh(const Record& record, const URLRequest& request)
{
    std::string requestControl =
        text::asciiLowercase(request.valueForHTTPHeaderField("Cache-Control").value_or(""));
    std::string pragma =
        text::asciiLowercase(request.valueForHTTPHeaderField("Pragma").value_or(""));
    // A request asking for revalidation makes any kept response stale.
    if (hasDirective(requestControl, "no-cache") || hasDirective(pragma, "no-cache"))
        return false;
    auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(record.response->response());
    // Only HTTP responses carry headers to judge by; any other kept response is never fresh.
    if (!http)
        return false;
    std::string control =
        text::asciiLowercase(http->valueForHTTPHeaderField("Cache-Control").value_or(""));
    if (hasDirective(control, "no-cache") || hasDirective(control, "no-store"))
        return false;
    // Lifetime is measured from the server's Date when it parses, otherwise from when the record
    // was stored.
    Date served = record.stored;
    if (auto date = http->valueForHTTPHeaderField("Date")) {
        if (auto parsed = parseHTTPDate(*date))
            served = *parsed;
    }
    double lifetime = 0;
    // max-age wins over Expires, which wins over the Last-Modified heuristic; with none of them
    // lifetime stays 0 and the response is never fresh. E.g. served at 10:00 and last modified 100
    // hours earlier gives a lifetime of 10 hours.
    if (auto maxAge = directiveSeconds(control, "max-age")) {
        lifetime = *maxAge;
    } else if (auto expires = http->valueForHTTPHeaderField("Expires")) {
        // An unreadable date ("0", "-1") means already expired.
        if (auto parsed = parseHTTPDate(*expires))
            lifetime = parsed->timeIntervalSince(served);
    } else if (auto modified = http->valueForHTTPHeaderField("Last-Modified")) {
        if (auto parsed = parseHTTPDate(*modified))
            lifetime = std::max(0.0, served.timeIntervalSince(*parsed)) / 10;
    }
    // Age runs from the local store time, not from Date, plus any Age the server reported, with
    // negative values counted as 0.
    double age = Date::now().timeIntervalSince(record.stored);
    if (auto ageHeader = http->valueForHTTPHeaderField("Age"))
        age += std::max(0.0, text::doubleValue(*ageHeader));
    return age < lifetime;
}

// One chain of file work for every cache of the process, run on the worker pool: writes and
// removals of one file happen in the order they were asked, and a new cache on a folder can wait
// until an earlier one's writes are on disk.
class FileWork {
public:
    static FileWork& shared()
    {
        static NoDestructor<FileWork> work;
        return *work;
    }

    void post(std::function<void()> job)
    {
        bool start = false;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            // Only the post that finds no drain running submits one; later posts just queue, so
            // one job runs at a time, in posting order.
            if (!m_running) {
                m_running = true;
                start = true;
            }
        }
        if (start)
            WorkerPool::shared().submit(0, [this] { drain(); });
    }

    // Returns once the queue is empty and the drain has stopped, jobs posted while waiting
    // included.
    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_running; });
    }

private:
    void drain()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(m_mutex);
                if (m_jobs.empty()) {
                    // m_running is cleared under the same lock that saw the queue empty, so a post
                    // racing with this return starts a new drain instead of being stranded.
                    m_running = false;
                    m_idle.notify_all();
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // The job runs outside the lock, so it may post further jobs; this same loop picks
            // them up.
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
};

// A test's sandbox is removed when the test ends: the cache files still being written into it
// must be on disk first, or the removal races with them and leaves part of the folder behind.
[[maybe_unused]] const bool kWaitsForWritesAfterEachTest = [] {
    testing::registerPerTestReset([] { FileWork::shared().waitUntilIdle(); });
    return true;
}();

// The process-wide cache and the home directory it was made for.
struct SharedCache {
    std::mutex mutex;
    std::string home;
    std::shared_ptr<URLCache> cache;
};

SharedCache& sharedCache()
{
    static NoDestructor<SharedCache> shared;
    return *shared;
}

} // namespace

CachedURLResponse::CachedURLResponse(std::shared_ptr<const URLResponse> response, Data data,
                                     Dictionary userInfo, URLCacheStoragePolicy storagePolicy)
    : m_response(std::move(response)), m_data(std::move(data)), m_userInfo(std::move(userInfo)),
      m_storagePolicy(storagePolicy)
{}

// Held by shared_ptr so that queued file jobs, which capture shared_from_this, keep it alive after
// the URLCache itself is gone.
struct URLCache::Impl : std::enable_shared_from_this<URLCache::Impl> {
    struct MemoryEntry {
        std::shared_ptr<const Record> record;
        // Points at the key's node in memoryOrder, so a hit moves it to the front in constant
        // time.
        std::list<std::string>::iterator order;
    };
    struct DiskItem {
        uint64_t size = 0;
        // A stamp from useCounter, larger for more recent use; evictDisk removes the smallest.
        uint64_t lastUse = 0;
    };

    mutable std::mutex mutex;
    uint64_t memoryCapacity = 0;
    uint64_t diskCapacity = 0;
    // Empty: nothing on disk.
    std::string directory;

    // Most recently used first.
    std::list<std::string> memoryOrder;
    std::unordered_map<std::string, MemoryEntry> memory;
    uint64_t memoryUsage = 0;

    // By file name.
    std::unordered_map<std::string, DiskItem> disk;
    // Records counted in disk whose file is not yet written, by file name. Lookups serve from here
    // and write jobs take their record from here, so a newer store replaces what a queued job will
    // write.
    std::unordered_map<std::string, std::shared_ptr<const Record>> pending;
    uint64_t diskUsage = 0;
    uint64_t useCounter = 0;

    // Held while a file is written or removed, so that a removal never races a write.
    std::mutex fileMutex;

    std::string pathOf(const std::string& name) const
    {
        return path::appendingPathComponent(directory, name);
    }

    // Rebuilds the disk index from the folder at startup. Sorting by modification time gives older
    // files smaller stamps so they are evicted first, and the final evictDisk trims a folder
    // larger than the current capacity.
    void scanDirectory()
    {
        auto& files = FileManager::defaultManager();
        auto names = files.contentsOfDirectoryAtPath(directory);
        if (!names)
            return;
        struct Found {
            std::string name;
            uint64_t size;
            double modified;
        };
        std::vector<Found> found;
        for (const auto& name : *names) {
            if (name.size() != 16 ||
                name.find_first_not_of("0123456789abcdef") != std::string::npos)
                continue; // temporary files of an interrupted write, or strangers
            auto attributes = files.attributesOfItemAtPath(pathOf(name));
            if (!attributes)
                continue;
            found.push_back(
                {name, attributes->get(kFileSize).unsignedLongLongValue(),
                 attributes->get(kFileModificationDate).asDate().timeIntervalSince1970()});
        }
        std::sort(found.begin(), found.end(),
                  [](const Found& a, const Found& b) { return a.modified < b.modified; });
        for (const auto& item : found) {
            disk[item.name] = DiskItem{item.size, ++useCounter};
            diskUsage += item.size;
        }
        evictDisk({});
    }

    // With the mutex held.
    void removeFromMemory(const std::string& key)
    {
        auto found = memory.find(key);
        if (found == memory.end())
            return;
        memoryUsage -= found->second.record->size;
        memoryOrder.erase(found->second.order);
        memory.erase(found);
    }

    void putInMemory(const std::shared_ptr<const Record>& record)
    {
        // The earlier record of the key goes first so its size is not counted twice.
        removeFromMemory(record->key);
        if (record->size > memoryCapacity ||
            record->response->storagePolicy() == URLCacheStoragePolicy::NotAllowed)
            return;
        memoryOrder.push_front(record->key);
        memory[record->key] = MemoryEntry{record, memoryOrder.begin()};
        memoryUsage += record->size;
        // Eviction drops from the back, and the new record at the front fits the capacity by the
        // check above, so it always survives.
        evictMemory();
    }

    void evictMemory()
    {
        while (memoryUsage > memoryCapacity && !memoryOrder.empty())
            removeFromMemory(memoryOrder.back());
    }

    // With the mutex held: drops the file's entry and has the file removed. The name is a copy:
    // callers may pass the index's own key, which goes with the entry.
    void removeFromDisk(std::string name)
    {
        auto found = disk.find(name);
        if (found != disk.end()) {
            diskUsage -= found->second.size;
            disk.erase(found);
        }
        pending.erase(name);
        postRemoval(name);
    }

    // The comparator ranks keep above every other entry, so it is chosen only when it is the last
    // one left; storeCachedResponse passes the name just stored so a new record never evicts
    // itself.
    void evictDisk(const std::string& keep)
    {
        while (diskUsage > diskCapacity && !disk.empty()) {
            auto oldest =
                std::min_element(disk.begin(), disk.end(), [&](const auto& a, const auto& b) {
                    if ((a.first == keep) != (b.first == keep))
                        return b.first == keep;
                    return a.second.lastUse < b.second.lastUse;
                });
            removeFromDisk(oldest->first);
        }
    }

    void postRemoval(const std::string& name)
    {
        auto self = shared_from_this();
        // The job holds self, keeping the Impl alive until the queue has run it.
        FileWork::shared().post([self, name] {
            std::lock_guard files(self->fileMutex);
            {
                std::lock_guard lock(self->mutex);
                if (self->disk.contains(name))
                    return; // stored again meanwhile; its write follows
            }
            ::unlink(self->pathOf(name).c_str());
        });
    }

    void postWrite(const std::string& name)
    {
        auto self = shared_from_this();
        FileWork::shared().post([self, name] { self->write(name); });
    }

    // Runs on the FileWork chain holding fileMutex and takes mutex only briefly inside it;
    // postRemoval's job uses the same order, fileMutex then mutex.
    void write(const std::string& name)
    {
        std::lock_guard files(fileMutex);
        std::shared_ptr<const Record> record;
        {
            std::lock_guard lock(mutex);
            auto found = pending.find(name);
            if (found == pending.end())
                return; // removed, or written by an earlier job
            record = found->second;
        }
        // Only the folder itself: when the sandbox around it is gone (a test's, removed), the
        // write must fail rather than make it again.
        std::optional<Error> error;
        FileManager::defaultManager().createDirectoryAtPath(directory, false);
        bool written = PropertyListSerialization::writePropertyList(
            serialize(*record), pathOf(name), PropertyListFormat::Binary, &error);
        std::lock_guard lock(mutex);
        auto found = pending.find(name);
        // Pending is cleared only if it still holds the record just written; a newer store
        // replaced it and has its own job queued.
        if (found != pending.end() && found->second == record)
            pending.erase(found);
        if (!written) {
            // Without its file the entry cannot be served after this run: forget it now.
            if (auto item = disk.find(name); item != disk.end() && !pending.contains(name)) {
                diskUsage -= item->second.size;
                disk.erase(item);
            }
            return;
        }
        if (!disk.contains(name))
            ::unlink(pathOf(name).c_str()); // removed while it was being written
    }

    std::shared_ptr<const Record> readFile(const std::string& name, const std::string& key)
    {
        auto value = PropertyListSerialization::propertyListWithContentsOfFile(pathOf(name));
        auto record = value ? deserialize(*value) : nullptr;
        // Two keys with the same hash share a file name; this check turns the other key's file
        // into a miss.
        if (record && record->key == key)
            return record;
        return nullptr;
    }
};

URLCache::URLCache(Key, uint64_t memoryCapacity, uint64_t diskCapacity,
                   std::optional<std::string> diskPath)
    : m_impl(std::make_shared<Impl>())
{
    m_impl->memoryCapacity = memoryCapacity;
    m_impl->diskCapacity = diskCapacity;
    if (diskPath && !diskPath->empty()) {
        // A relative diskPath is taken under the sandbox's caches folder; an absolute one is used
        // as is.
        m_impl->directory =
            diskPath->front() == '/'
                ? *diskPath
                : path::appendingPathComponent(Sandbox::cachesDirectory(), *diskPath);
        FileManager::defaultManager().createDirectoryAtPath(m_impl->directory, true);
        // Another cache on the same folder may still be writing: its files count too.
        waitForPendingWrites();
        m_impl->scanDirectory();
    }
}

URLCache::~URLCache() = default;

std::shared_ptr<URLCache> URLCache::make(uint64_t memoryCapacity, uint64_t diskCapacity,
                                         std::optional<std::string> diskPath)
{
    return std::make_shared<URLCache>(Key{}, memoryCapacity, diskCapacity, std::move(diskPath));
}

std::shared_ptr<URLCache> URLCache::sharedURLCache()
{
    auto& shared = sharedCache();
    std::lock_guard lock(shared.mutex);
    std::string home = Sandbox::homeDirectory();
    // A different home directory gets a fresh default cache, so a cache is never carried over from
    // another home.
    if (!shared.cache || shared.home != home) {
        shared.home = std::move(home);
        shared.cache = make(kDefaultMemoryCapacity, kDefaultDiskCapacity, kDefaultDiskPath);
    }
    return shared.cache;
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache)
{
    auto& shared = sharedCache();
    std::lock_guard lock(shared.mutex);
    // The cache set here lasts until the home directory changes, when sharedURLCache replaces it
    // with a default one.
    shared.home = Sandbox::homeDirectory();
    shared.cache = std::move(cache);
}

void URLCache::waitForPendingWrites()
{
    FileWork::shared().waitUntilIdle();
}

std::shared_ptr<const CachedURLResponse>
URLCache::cachedResponseForRequest(const URLRequest& request)
{
    return cachedResponseForRequest(request, nullptr);
}

std::shared_ptr<const CachedURLResponse>
URLCache::cachedResponseForRequest(const URLRequest& request, bool* fresh)
{
    if (fresh)
        *fresh = false;
    std::string key = keyFor(request);
    if (key.empty())
        return nullptr;
    std::string name = fileNameFor(key);
    std::shared_ptr<const Record> record;
    {
        std::lock_guard lock(m_impl->mutex);
        auto item = m_impl->disk.find(name);
        if (item != m_impl->disk.end())
            item->second.lastUse = ++m_impl->useCounter;
        if (auto found = m_impl->memory.find(key); found != m_impl->memory.end()) {
            m_impl->memoryOrder.splice(m_impl->memoryOrder.begin(), m_impl->memoryOrder,
                                       found->second.order);
            record = found->second.record;
        } else if (item != m_impl->disk.end()) {
            // The key check skips a pending record of another key that shares the file name.
            if (auto waiting = m_impl->pending.find(name);
                waiting != m_impl->pending.end() && waiting->second->key == key)
                record = waiting->second;
        } else {
            return nullptr;
        }
    }
    // Reached only when the name is in the disk index but neither memory nor pending held a usable
    // record.
    if (!record) {
        // Read outside the lock: other threads keep using the cache meanwhile.
        record = m_impl->readFile(name, key);
        std::lock_guard lock(m_impl->mutex);
        if (!record) {
            // A file that cannot be read or holds another key is dropped from the index, unless a
            // queued write for the name will replace it.
            if (m_impl->disk.contains(name) && !m_impl->pending.contains(name))
                m_impl->removeFromDisk(name);
            return nullptr;
        }
        m_impl->putInMemory(record);
    }
    // Freshness is judged outside the lock from the record and request alone.
    if (fresh)
        *fresh = isFresh(*record, request);
    return record->response;
}

void URLCache::storeCachedResponse(std::shared_ptr<const CachedURLResponse> response,
                                   const URLRequest& forRequest)
{
    std::string key = keyFor(forRequest);
    // Nothing is stored for a request without a URL, a missing response, or the NotAllowed policy.
    if (key.empty() || !response || !response->response() ||
        response->storagePolicy() == URLCacheStoragePolicy::NotAllowed)
        return;
    auto record = std::make_shared<Record>();
    record->key = key;
    record->stored = Date::now();
    record->size = sizeOf(*response);
    record->response = std::move(response);
    std::string name = fileNameFor(key);

    std::lock_guard lock(m_impl->mutex);
    m_impl->putInMemory(record);
    // Only the Allowed policy, a folder and a size within diskCapacity send the record to disk;
    // otherwise any older file of the key is removed so it cannot be served later.
    bool toDisk = !m_impl->directory.empty() && record->size <= m_impl->diskCapacity &&
                  record->response->storagePolicy() == URLCacheStoragePolicy::Allowed;
    if (!toDisk) {
        if (m_impl->disk.contains(name))
            m_impl->removeFromDisk(name);
        return;
    }
    // On replacement the old size comes out before the new one goes in; e.g. 500 then 800 bytes
    // leaves usage 300 higher.
    if (auto item = m_impl->disk.find(name); item != m_impl->disk.end())
        m_impl->diskUsage -= item->second.size;
    m_impl->disk[name] = Impl::DiskItem{record->size, ++m_impl->useCounter};
    m_impl->diskUsage += record->size;
    m_impl->pending[name] = record;
    m_impl->evictDisk(name);
    // Every store posts a write, but the first job to run writes whatever pending then holds and
    // clears it, so later jobs for the name find nothing and return.
    m_impl->postWrite(name);
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request)
{
    std::string key = keyFor(request);
    if (key.empty())
        return;
    std::lock_guard lock(m_impl->mutex);
    m_impl->removeFromMemory(key);
    std::string name = fileNameFor(key);
    if (m_impl->disk.contains(name))
        m_impl->removeFromDisk(name);
}

void URLCache::removeAllCachedResponses()
{
    // The indexes are cleared under the lock; clearing pending makes queued writes find nothing,
    // and each removal job unlinks its file unless the name is stored again first.
    std::vector<std::string> names;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->memory.clear();
        m_impl->memoryOrder.clear();
        m_impl->memoryUsage = 0;
        for (const auto& [name, item] : m_impl->disk)
            names.push_back(name);
        m_impl->disk.clear();
        m_impl->pending.clear();
        m_impl->diskUsage = 0;
    }
    for (const auto& name : names)
        m_impl->postRemoval(name);
}

uint64_t URLCache::memoryCapacity() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->memoryCapacity;
}

void URLCache::setMemoryCapacity(uint64_t capacity)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->memoryCapacity = capacity;
    // Lowering the capacity drops least recently used records at once until usage fits.
    m_impl->evictMemory();
}

uint64_t URLCache::diskCapacity() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->diskCapacity;
}

void URLCache::setDiskCapacity(uint64_t capacity)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->diskCapacity = capacity;
    // Lowering the capacity evicts at once, oldest use first, with no entry kept back.
    m_impl->evictDisk({});
}

uint64_t URLCache::currentMemoryUsage() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->memoryUsage;
}

uint64_t URLCache::currentDiskUsage() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->diskUsage;
}

} // namespace ns
