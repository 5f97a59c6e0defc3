/*
 * Plain event records of type "event". The record is stamped at creation, and updateDu measures
 * the milliseconds elapsed since that stamp. attributes() adds the label cut to 256 bytes, the
 * values, the stamp in seconds, the tag, the count and the duration. Count and duration are
 * archived as 64-bit values after the base fields.
 */
#include "analytics/TYANEvent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "foundation/Date.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

constexpr int32_t kLabelMaximumBytes = 256;

const bool kRegistered = [] {
    ns::registerCodingClass<TYANEvent>("TYANEvent", {"TYANBaseEvent"});
    return true;
}();

} // namespace

// The elapsed time since `since` in whole milliseconds, truncated and clamped to the int32 range.
// For example, 2.5 seconds ago gives 2500, and 30 days gives about 2.59e9, which clamps to
// 2147483647.
int32_t millisecondsSince(double since)
{
    double milliseconds = std::trunc((ns::Date::now().timeIntervalSince1970() - since) * 1000);
    milliseconds = std::clamp(milliseconds, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(milliseconds);
}

std::shared_ptr<TYANEvent> TYANEvent::make()
{
    (void)kRegistered;
    auto record = std::make_shared<TYANEvent>();
    record->initStamp();
    record->setType("event");
    return record;
}

void TYANEvent::updateDu()
{
    m_du = millisecondsSince(ts());
}

ns::Dictionary TYANEvent::attributes() const
{
    ns::Dictionary attributes = TYANBaseEvent::attributes();
    if (m_label && !m_label->empty()) {
        std::string label = *m_label;
        // The length is measured in bytes, not characters. A label over 256 bytes is logged and
        // then cut by TYANUtil::getString.
        if (label.size() > kLabelMaximumBytes) {
            ns::log("(Warning) Trackle event label (%@) max bytes length > %d", label,
                    kLabelMaximumBytes);
            label = TYANUtil::getString(label, kLabelMaximumBytes);
        }
        attributes.set("label", label);
    }
    if (m_values.size() > 0)
        attributes.set("values", m_values);
    // An unstamped record (ts 0) has no "ts". A stamped one sends whole seconds.
    if (ts() != 0)
        attributes.set("ts", static_cast<int32_t>(ts()));
    attributes.set("tag", optionalValue(m_eventID));
    // Count and duration are sent only when positive.
    if (m_acc >= 1)
        attributes.set("acc", m_acc);
    if (m_du >= 1)
        attributes.set("du", m_du);
    attributes.set("session_id", optionalValue(session_id()));
    return attributes;
}

void TYANEvent::outputTYLog() const
{
    if (!TrackleApp::sharedInstance()->logEnabled())
        return;
    std::string text = ns::format("session_id=%@, event=%@", optionalValue(session_id()),
                                  optionalValue(m_eventID));
    if (m_label && !m_label->empty())
        text += ns::format(", label=%@", *m_label);
    if (m_du >= 1)
        text += ns::format(", du=%ld", static_cast<long>(m_du));
    ns::log("TYLOG: event: %@", text);
}

void TYANEvent::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    TYANBaseEvent::encodeWithCoder(coder);
    coder.encodeObject(optionalValue(m_eventID), "self.event_id");
    coder.encodeObject(optionalValue(m_label), "self.label");
    // Both are 64-bit: a count or duration beyond 32 bits survives the cache file.
    coder.encodeInt64(m_acc, "self.acc");
    coder.encodeInt64(m_du, "self.du");
    coder.encodeObject(m_values, "self.values");
}

void TYANEvent::initWithCoder(ns::KeyedUnarchiver& coder)
{
    TYANBaseEvent::initWithCoder(coder);
    m_eventID = optionalText(coder.decodeObjectForKey("self.event_id"));
    m_label = optionalText(coder.decodeObjectForKey("self.label"));
    m_acc = coder.decodeInt64ForKey("self.acc");
    // Read as 64-bit to match the encoding above.
    m_du = coder.decodeInt64ForKey("self.du");
    ns::Value decoded = coder.decodeObjectForKey("self.values");
    if (const ns::Dictionary* values = decoded.ifDictionary())
        m_values = *values;
}
