#pragma once

// The analytics client's files: the record cache and the envelope files under the Caches
// directory, the client's own hidden directory ".trackle" beside them, and the small file
// operations the client uses on them. Class operations only; file-system errors are ignored, as
// the client never reports them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ns {
class Data;
class Value;
} // namespace ns

class TrackleUtility {
public:
    /// What every envelope file's name ends with.
    static constexpr const char* kEnvelopeFileSuffix = "_envelope.log";
    /// The line logged for an envelope file deleted unsent, with its name and the reason.
    static constexpr const char* kRemovedEnvelopeLog = "(Error   Applog) envelope %@ removed: %@";

    TrackleUtility() = delete;

    /// The writes of one packing that stores records restored from the cache file, from the
    /// cache file's mark to its removal, in order. A process killed after any of them sends each
    /// record once at its next start.
    enum class PackingStep {
        CacheFileMarked,
        ActivationMarkWritten,
        EnvelopeWritten,
        ActivationFlagWritten,
        SerialNumberWritten,
        ExchangeFileWritten,
        EventCountWritten,
        CacheFileRemoved,
    };
    /// Called on the main thread after each packing step: the fault-injection point of tests,
    /// whose hook stops the process at a chosen step. None unless a test sets one.
    static void setPackingStepHook(std::function<void(PackingStep)> hook);
    /// Tells the hook, if any, that `step` is done.
    static void packingStepDone(PackingStep step);

    /// Whether a file or directory exists at `path`.
    static bool isExistAtPath(const std::string& path);
    /// The name a note gives of an envelope file, when that file is in the analytics directory:
    /// an envelope is removed only once sent, so one that is there still waits. None for a name
    /// that is empty, not a text or holds a '/'.
    static std::optional<std::string> waitingEnvelopeNamed(const ns::Value& name);
    /// Creates the directory (not its parents); whether it was made.
    static bool makeAbsDir(const std::string& path);
    /// Writes `data` atomically, only when nothing exists at `path` yet: never overwrites.
    static void saveData(const ns::Data& data, const std::string& inPath);
    /// Removes what exists at `path`.
    static void removeFile(const std::string& path);

    static std::string cacheDirectory();
    /// <Caches>/".<bundle identifier>_trackleCache.plist": the record cache.
    static std::string cacheFilePath();
    /// <Caches>/".<bundle identifier>_tracklebgCache.plist" (named, not used).
    static std::string bgCacheFilePath();
    /// <Caches>/".<bundle identifier>_trackle_envelope.log" (named, not used).
    static std::string envelopeFilePath();
    /// <Caches>/".trackle", created on the first call of the run (of each test's sandbox).
    static std::string trackleDirectory();
    /// The directory's entries, hidden ones skipped, as full paths in listing order; none when
    /// it cannot be read.
    static std::vector<std::string> itemsInAbsDir(const std::string& directory);
    /// The client directory's envelope files, in listing order.
    static std::vector<std::string> envelopeFiles();
    /// Removes the temporary files that writes killed midway left beside the cache file and in
    /// the SDK directory (those of processes that have ended); nothing else.
    static void removeTemporaryFiles();
    /// Sorts oldest first by whole seconds of age since creation; equal ages keep their order.
    static void sortFileWithCreatedTime(std::vector<std::string>& paths);
    /// <Caches>/".trackle"/"exchangeIdentity.json".
    static std::string exchangeIdentityPath();
    /// <Caches>/".trackle"/<timeStamp>"_envelope.log".
    static std::string generateEnvelopeFileNameWithTS(const std::string& timeStamp);
    /// Now minus `seconds` since 1970, in seconds.
    static double durationNowWith1970TimeInterval(double seconds);
    /// The whole seconds (truncated) since the file at `path` was created; none when it has no
    /// creation date (it is gone).
    static std::optional<int64_t> ageInSecondsOfFile(const std::string& path);

    /// AES-128-CBC with PKCS#7 padding under the envelope cipher's fixed IV; none when the key
    /// is not 16 bytes or the cipher fails (for decryption: bytes that are no whole blocks, or
    /// whose padding does not check out under this key).
    static std::optional<ns::Data> AES128EncryptData(const ns::Data& data,
                                                     std::span<const uint8_t> withKey);
    static std::optional<ns::Data> AES128DecryptData(const ns::Data& data,
                                                     std::span<const uint8_t> withKey);
};
