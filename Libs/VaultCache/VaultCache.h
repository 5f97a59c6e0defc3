#pragma once

// VaultCache is a key-to-file cache on disk with an expiry date per key: each value is one file
// in the cache's directory, named by its key, and an index of expiry dates is kept beside them
// as "VaultCache.plist". Values are stored as bytes, UTF-8 text, images, property lists or
// archived objects, each with a time-out of its own or the cache's default (one day). Stores
// never wait for the disk: files are written in the background, one key's writes in the order
// they were asked for; lookups answer at once from an in-memory snapshot of the index, and the
// index file follows within half a second. The image loader keeps its images in the shared one.
//
// Any thread may call. Keys must be plain file names: a key holding "/" or being "." or "..",
// and the index's own name, are ignored.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "uikit/Types.h"

namespace ns {
class Data;
} // namespace ns

class VaultCache {
public:
    /// The index file's name; reserved as a key.
    static constexpr const char* kIndexFileName = "VaultCache.plist";

    /// The process's cache (both names answer the same one), in Caches/<bundle id>/VaultCache
    /// of the current sandbox.
    static std::shared_ptr<VaultCache> globalCache();
    static std::shared_ptr<VaultCache> currentCache();

    /// A cache in the shared location (an earlier layout under the process name is removed).
    VaultCache();
    /// A cache in `cacheDirectory`: its index is read, the directory made, and expired values
    /// purged from disk.
    explicit VaultCache(const std::string& cacheDirectory);
    ~VaultCache();
    VaultCache(const VaultCache&) = delete;
    VaultCache& operator=(const VaultCache&) = delete;

    /// Removes every indexed value and empties the index; returns when done.
    void clearCache();
    void removeCacheForKey(const std::string& key);
    /// Whether the key is indexed with an expiry later than now and its file exists.
    bool hasCacheForKey(const std::string& key) const;
    /// The key's expiry, or none.
    std::optional<ns::Date> dateForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;
    /// Indexes the key until now + `timeoutInterval`; 0 or less drops it from the index.
    void setCacheTimeoutInterval(double timeoutInterval, const std::string& forKey);

    /// Copies the file at `filePath` in as the key's value, replacing one that is there.
    void copyFilePath(const std::string& filePath, const std::string& asKey);
    void copyFilePath(const std::string& filePath, const std::string& asKey,
                      double withTimeoutInterval);

    void setData(const ns::Data& data, const std::string& forKey);
    void setData(const ns::Data& data, const std::string& forKey, double withTimeoutInterval);
    /// The bytes, or none when hasCacheForKey() is false.
    std::optional<ns::Data> dataForKey(const std::string& key) const;

    void setString(const std::string& string, const std::string& forKey);
    void setString(const std::string& string, const std::string& forKey,
                   double withTimeoutInterval);
    std::optional<std::string> stringForKey(const std::string& key) const;

    /// An image as a keyed archive (scale and orientation kept).
    void setImage(const ui::ImageRef& image, const std::string& forKey);
    void setImage(const ui::ImageRef& image, const std::string& forKey, double withTimeoutInterval);
    /// The archived image in the key's file, whether indexed or not (an expired value still
    /// answers); null when there is none.
    ui::ImageRef imageForKey(const std::string& key) const;

    /// A property list in binary form; read back immutable.
    void setPlist(const ns::Value& plist, const std::string& forKey);
    void setPlist(const ns::Value& plist, const std::string& forKey, double withTimeoutInterval);
    ns::Value plistForKey(const std::string& key) const;

    /// Any archivable value as a keyed archive.
    void setObject(const ns::Value& object, const std::string& forKey);
    void setObject(const ns::Value& object, const std::string& forKey, double withTimeoutInterval);
    ns::Value objectForKey(const std::string& key) const;

    /// Schedules a save of the index, 0.5 s from now unless one is pending.
    void setNeedsSave();

    double defaultTimeoutInterval() const;
    void setDefaultTimeoutInterval(double seconds);
    /// The snapshot of the index that lookups read.
    ns::Dictionary frozenCacheInfo() const;
    std::string directory() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
