/*
 * Builds, serialises and prints session-end records. initWithDuration stamps a new record, and
 * attributes adds the duration, page views and position to the base fields. The coder pair writes
 * and reads five keys after the base class's. Registration with the coder happens once, during
 * static initialisation.
 */
#include "analytics/TYANTerminate.h"

#include "analytics/TYANListDescription.h"
#include "analytics/TrackleApp.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

// Registers the type by name with TYANBaseEvent as its parent, so archived records decode back
// into this class.
const bool kRegistered = [] {
    ns::registerCodingClass<TYANTerminate>("TYANTerminate", {"TYANBaseEvent"});
    return true;
}();

} // namespace

std::shared_ptr<TYANTerminate> TYANTerminate::initWithDuration(double duration)
{
    (void)kRegistered;
    auto record = std::make_shared<TYANTerminate>();
    record->initStamp();
    record->setType("terminate");
    record->m_duration = duration;
    return record;
}

bool TYANTerminate::hasGPSInfo() const
{
    // A zero latitude or longitude counts as no fix, and a time of 0 or less counts as no time.
    return m_latitude != 0 && m_longitude != 0 && m_gpsTime > 0;
}

ns::Dictionary TYANTerminate::attributes() const
{
    ns::Dictionary attributes = TYANBaseEvent::attributes();
    attributes.set("duration", m_duration);
    if (!m_pageViews.empty())
        attributes.set("activities", m_pageViews);
    // The position is sent only when both coordinates are non-zero. gps_time is sent on its own
    // whenever it is positive, so a record can carry either one without the other.
    if (m_latitude != 0 && m_longitude != 0) {
        attributes.set("lat", m_latitude);
        attributes.set("lng", m_longitude);
    }
    if (m_gpsTime >= 1)
        attributes.set("gps_time", m_gpsTime);
    return attributes;
}

void TYANTerminate::outputTYLog() const
{
    if (!TrackleApp::sharedInstance()->logEnabled())
        return;
    std::string text =
        ns::format("session_id=%@, duration=%f", optionalValue(session_id()), m_duration);
    if (!m_pageViews.empty())
        text += ns::format(",pageViews=%@", listDescription(m_pageViews));
    ns::log("TYLOG: session: %@", text);
}

void TYANTerminate::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    TYANBaseEvent::encodeWithCoder(coder);
    coder.encodeDouble(m_duration, "self.duration");
    coder.encodeObject(m_pageViews, "self.pageViews");
    coder.encodeDouble(m_latitude, "self.latitude");
    coder.encodeDouble(m_longitude, "self.longitude");
    coder.encodeInt64(m_gpsTime, "self.gps_time");
}

void TYANTerminate::initWithCoder(ns::KeyedUnarchiver& coder)
{
    TYANBaseEvent::initWithCoder(coder);
    m_duration = coder.decodeDoubleForKey("self.duration");
    ns::Value pageViews = coder.decodeObjectForKey("self.pageViews");
    // A missing value, or one that is not an array, leaves the current page views unchanged.
    if (const ns::Array* list = pageViews.ifArray())
        m_pageViews = *list;
    m_latitude = coder.decodeDoubleForKey("self.latitude");
    m_longitude = coder.decodeDoubleForKey("self.longitude");
    m_gpsTime = coder.decodeInt64ForKey("self.gps_time");
}
