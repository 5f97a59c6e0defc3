#pragma once

// The analytics client's record store: every record made and not yet sent, sorted by kind, the
// session id every record is stamped with, the embedding framework's wrapper strings, and
// workEvent(), where the main thread acts on the recording requests that TYWorkDispatch queued.
// It keeps the records across restarts in the cache file (written at each session end, read
// back at the next session start and deleted once an envelope file holds them), holds the image
// information crash reports need, and runs the send job over the envelope files. One shared
// instance, made on first use; all record work happens on the main thread, under the store lock
// that a crash handled on another thread only tries.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TYANBaseEvent;
class TYANEkv;
class TYANEvent;
class TYDispatchEvent;
namespace ns {
class Notification;
class OperationQueue;
} // namespace ns

class TrackleInternal : public ns::Object, public std::enable_shared_from_this<TrackleInternal> {
    struct Key {};

public:
    static std::shared_ptr<TrackleInternal> sharedInstance();
    /// Takes the first session's id.
    explicit TrackleInternal(Key);

    /// The running session's id: 32 upper-case hexadecimal digits.
    std::string sessionID() const;
    void setSessionID(std::string sessionID);
    std::string wrapperType() const;
    void setWrapperType(std::string wrapperType);
    std::string wrapperVersion() const;
    void setWrapperVersion(std::string wrapperVersion);

    /// The service's value under `key` in the stored imprint; absent when it has none.
    static ns::Value imprintValueWithKey(const std::string& key);
    /// Installs crash capture: the uncaught-exception and signal hooks and the image watch.
    static void installUncaughtExceptionHandler();
    /// Keeps the app image's load information for crash reports; none is ignored. Safe from
    /// any thread.
    static void setErrorSupportInfo(const std::optional<ns::Dictionary>& info);
    /// The app image's load information ("image_name", "binary_uuid", ...), when seen.
    std::optional<ns::Dictionary> error_support_info() const;

    /// Runs the upload workers, one at a time.
    const std::shared_ptr<ns::OperationQueue>& sendLogQueue() const { return m_sendLogQueue; }
    /// Runs the online configuration's requests, two at a time.
    const std::shared_ptr<ns::OperationQueue>& otherQueue() const { return m_otherQueue; }

    /// Acts on one queued request, on the main thread; an unknown type only logs a warning.
    void workEvent(const TYDispatchEvent& event);

    /// The store lock, held by every change of the record lists, the page data and the open
    /// timed events. The main thread may take it again while holding it.
    std::unique_lock<std::recursive_mutex> lockStore() const
    {
        return std::unique_lock(m_storeMutex);
    }

    using Container = std::vector<std::shared_ptr<TYANBaseEvent>>;
    /// Events and attribute events kept per counting window.
    static constexpr size_t kEventLimit = 5000;
    static constexpr double kEventWindow = 28800;

    /// The list a new record of `type` (1 terminates, 2 events, 3 errors, 4 attribute events)
    /// goes to while a session runs in the foreground; otherwise the waiting list.
    Container* arrayWithEventType(int type);
    /// Appends the record and prints its line; nil record or list does nothing.
    void addEvent(const std::shared_ptr<TYANBaseEvent>& record, Container* container);
    /// Whether the counting window has room for one more event (a window older than 8 hours
    /// starts again).
    bool checkEventLimit();
    /// Moves the records that waited for a session into their lists, by class.
    void loadCacheFromTempContainer();
    /// Stamps the record with the session id (an empty id leaves it without one).
    void setEventSessionID(TYANBaseEvent& record);

    // The cache file: an XML property list {"body": {"terminate", "event", "error", "ekv"}},
    // each entry the keyed archive of one non-empty list. While a packing of the records it
    // restored runs, it also names the envelope file that is to hold them ("envelope", the file
    // name), written before that file is: a start after a kill can then tell whether the
    // records wait in the envelope already.
    static constexpr const char* kBodyKey = "body";
    static constexpr const char* kPackedIntoKey = "envelope";
    static constexpr const char* kHeaderKey = "header";
    static constexpr const char* kTerminateKey = "terminate";
    static constexpr const char* kEventKey = "event";
    static constexpr const char* kErrorKey = "error";
    static constexpr const char* kEkvKey = "ekv";

    /// Whether any session-end, event, error or attribute event record is held.
    bool hasJob() const;
    /// Writes the records to the cache file and empties their lists (nothing when none).
    void saveAndCleanCache();
    /// Writes the cache file atomically, or deletes it when there is nothing to write.
    void archiveCacheToFile();
    /// {"body": ...} (with "header" when asked), or none when no list holds a record.
    std::optional<ns::Dictionary> archiveObjectsWithHeader(bool withHeader) const;
    /// Puts one archive per non-empty list into `body`.
    void archiveObjects(ns::Dictionary& body) const;
    /// Brings the cache file's records back into their lists. The file stays until an envelope
    /// file holds them (or the next cache write replaces it), so a process killed before it
    /// packs loses nothing; a file that names an envelope file that is there (a process killed
    /// while it packed them) is removed unread, as its records wait in that envelope. A file or
    /// entry that does not read is removed or skipped with a warning. Error records come back
    /// only into a start of the version that wrote them ("TYAppVersion").
    void loadCache();
    /// The cache file's dictionary; empty when there is none, or when it does not read (it is
    /// then deleted, with a warning).
    ns::Dictionary loadCacheFile();
    void unarchiveObjects(const ns::Dictionary& body);
    void unarchiveSessions(const ns::Dictionary& body);
    void unarchiveEvents(const ns::Dictionary& body);
    void unarchiveErrors(const ns::Dictionary& body);
    /// Empties the session-end, event, error and attribute event lists and the open timed
    /// events (not the waiting list, not the page views); a cache file restored stays on disk
    /// and is read again at the next start.
    void removeCacheData();
    /// Empties the event, error and attribute event lists.
    void removeInstanceMsgs();
    /// Drops every record held (removeCacheData) and the cache file that may hold them too: the
    /// log entry they make is too large ever to be sent.
    void discardRecords();
    /// Device and application facts, for an archive with a header.
    ns::Dictionary header() const;

    /// Packs the records into an envelope file; on success counts the packed events against the
    /// window and empties the lists, else keeps them for the next attempt.
    void generateEnvelopeFile();
    /// The send job: checks the waiting envelope files, packs one when none waits and something
    /// is due, keeps the 10 newest and hands them to the upload.
    void beginPerformJob();
    /// Drops (and deletes) envelope files that are gone, 10 bytes or smaller, 262144 bytes or
    /// larger, older than 14 days, or that do not read as a whole, checksummed envelope (logged
    /// with their name and the reason); sorts the rest oldest first.
    void validateEnvelopeFiles(std::vector<std::string>& paths) const;

    /// Packs the held records into one envelope file; answers whether one was written.
    using EnvelopeMaker = std::function<bool()>;
    /// Uploads the envelope files at `paths` (oldest first), one after the other.
    using UploadStarter = std::function<void(std::vector<std::string> paths)>;
    /// The packing and the upload the send job uses: by default the shared envelope builder,
    /// and an upload worker queued on sendLogQueue with the scheduler's jobRunning set. Tests
    /// put others in their place to watch the job alone.
    void setEnvelopeMaker(EnvelopeMaker maker) { m_envelopeMaker = std::move(maker); }
    void setUploadStarter(UploadStarter starter) { m_uploadStarter = std::move(starter); }

    /// The crash notice's observer: records the crash it carries (main thread, or the crash
    /// thread while the main thread is held by the signal).
    void saveCrashInfo(const ns::Notification& notification);
    /// Records an error with the crash report `context` and the image information, then ends
    /// the session at once, writing the cache file. None does nothing.
    void error(const std::optional<std::string>& context);

    /// Makes the session-end record of `duration` seconds: the session id, the position (once)
    /// and the page views collected, then keeps it.
    void stopSession(double duration);
    /// Keeps a 60-second session-end record for the current session.
    void buildDummySession();
    /// Drops every session-end record held.
    void removeSessions();

    /// Timed events: a begin keeps the record, the matching end keeps it with its duration.
    void eventBegin(const std::shared_ptr<TYANEvent>& record);
    void eventEnd(const std::shared_ptr<TYANEvent>& record);
    void ekvBegin(const std::shared_ptr<TYANEkv>& record);
    void ekvEnd(const std::shared_ptr<TYANEkv>& record);

    /// Whether a record of a restored list may be kept: its times are finite and fit in 64-bit
    /// milliseconds.
    static bool hasSendableTimes(const TYANBaseEvent& record);

    Container& terminates() { return m_terminates; }
    Container& events() { return m_events; }
    Container& errors() { return m_errors; }
    Container& ekv() { return m_ekv; }
    Container& tmpContainer() { return m_tmpContainer; }
    /// Page views, each (page name, seconds).
    ns::Array& pageItems() { return m_pageItems; }
    /// Open page views: page name to its start, seconds since 1970.
    std::map<std::string, double>& pageItemsHash() { return m_pageItemsHash; }

    std::string className() const override { return "TrackleInternal"; }

private:
    // Open timed events by (event id, label or primary key), the newest first.
    using BeginKey = std::pair<std::string, std::optional<std::string>>;
    template <class Record>
    using BeginTable = std::map<BeginKey, std::deque<std::shared_ptr<Record>>>;

    void changeProfile(const ns::Value& object);
    void signOffProfile();
    // Ends the running session under the old account and begins the next one.
    void switchSession();
    void pageView(const ns::Value& object);
    void pageBegin(const ns::Value& object);
    void pageEnd(const ns::Value& object);
    // The crash path while the store lock is held by the frozen main thread: the lists may be
    // mid-change and are left unread; the cache file gets its own records plus these.
    void recordCrashBesideStore(const std::string& report);
    // Names the envelope file at `envelopePath` in the cache file whose records were restored,
    // before that envelope is written; false when the mark cannot be written.
    bool markCacheFile(const std::string& envelopePath);

    // Recursive: a change calls other changes (a session end saves the cache), and the crash
    // thread that takes it free records through the same calls.
    mutable std::recursive_mutex m_storeMutex;
    // The cache file's records were restored into the lists and the file still holds them.
    bool m_cacheFileRestored = false;
    Container m_terminates;
    Container m_events;
    Container m_errors;
    Container m_ekv;
    Container m_tmpContainer;
    BeginTable<TYANEvent> m_eventBeginTimes;
    BeginTable<TYANEkv> m_ekvBeginTimes;
    ns::Array m_pageItems;
    std::map<std::string, double> m_pageItemsHash;

    std::shared_ptr<ns::OperationQueue> m_sendLogQueue;
    std::shared_ptr<ns::OperationQueue> m_otherQueue;
    EnvelopeMaker m_envelopeMaker;
    UploadStarter m_uploadStarter;

    mutable std::mutex m_textMutex;
    std::string m_sessionID;
    std::string m_wrapperType;
    std::string m_wrapperVersion;
    // Replaced from the loader's callbacks, on whichever thread loads an image.
    std::optional<ns::Dictionary> m_errorSupportInfo;
};
