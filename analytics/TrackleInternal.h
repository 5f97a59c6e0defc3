#pragma once

// The analytics client's record store: the session id every record is stamped with, the
// embedding framework's wrapper strings, and workEvent(), where the main thread acts on the
// recording requests that TYWorkDispatch queued. One shared instance, made on first use; all
// record work happens on the main thread.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {
class OperationQueue;
}

class TYANBaseEvent;
class TYANEkv;
class TYANEvent;
class TYDispatchEvent;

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

    /// The queue of the online configuration's requests (two at a time).
    const std::shared_ptr<ns::OperationQueue>& otherQueue() const { return m_otherQueue; }

    /// Acts on one queued request, on the main thread; an unknown type only logs a warning.
    void workEvent(const TYDispatchEvent& event);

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
    void pageView(const ns::Value& object);
    void pageBegin(const ns::Value& object);
    void pageEnd(const ns::Value& object);

    Container m_terminates;
    Container m_events;
    Container m_errors;
    Container m_ekv;
    Container m_tmpContainer;
    BeginTable<TYANEvent> m_eventBeginTimes;
    BeginTable<TYANEkv> m_ekvBeginTimes;
    ns::Array m_pageItems;
    std::map<std::string, double> m_pageItemsHash;

    std::shared_ptr<ns::OperationQueue> m_otherQueue;

    mutable std::mutex m_textMutex;
    std::string m_sessionID;
    std::string m_wrapperType;
    std::string m_wrapperVersion;
};
