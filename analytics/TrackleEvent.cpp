/*
 * Validates the public event calls on the caller's thread and turns each into a record for
 * TYWorkDispatch::sendEvent, tagged with the kind that tells the receiver what to do with it.
 * Plain events become TYANEvent records carrying an id, an optional label, a count (acc) and a
 * duration (du); begin and end pairs send matching records under separate kinds. Attribute and
 * game events become TYANEkv records, with the attribute dictionary trimmed by firstAttributes;
 * page views travel as a bare name or a [name, seconds] array. The overloads funnel into eventJob,
 * attributeEvent or a begin/end body, so the checks live in those few places.
 */
#include "analytics/TrackleEvent.h"

#include <string>

#include "analytics/TYANEkv.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANUtil.h"
#include "analytics/TYWorkDispatch.h"
#include "foundation/Log.h"
#include "foundation/Value.h"

namespace {

// Only string values count as text; a number or dictionary label gives none, so eventJob drops it
// rather than converting it.
std::optional<std::string> textOrNone(const ns::Value& value)
{
    if (const std::string* text = value.ifString())
        return *text;
    return std::nullopt;
}

// The first `limit` attributes, "__ct__" first when it counts.
ns::Dictionary firstAttributes(const ns::Dictionary& attributes, bool counterCounts)
{
    // The counter key earns one extra slot only when counterCounts is set and the dictionary
    // actually carries it; for game events counterCounts is false, so kCounterKey competes as an
    // ordinary key.
    const bool hasCounter = counterCounts && attributes.contains(TYANEkv::kCounterKey);
    const size_t limit = TYANEkv::kMaximumAttributes + (hasCounter ? 1 : 0);
    if (attributes.size() <= limit)
        return attributes;
    // Trimming keeps kCounterKey first, then the first kMaximumAttributes other keys in the
    // dictionary's iteration order; the rest are dropped.
    ns::Dictionary kept;
    if (hasCounter)
        kept.set(TYANEkv::kCounterKey, *attributes.find(TYANEkv::kCounterKey));
    size_t others = 0;
    for (const auto& [key, value] : attributes) {
        if (hasCounter && key == TYANEkv::kCounterKey)
            continue;
        // Post-increment: the check sees the count before this key, so with a limit of 3 the keys
        // counted 0, 1 and 2 are kept and the fourth breaks out.
        if (others++ == TYANEkv::kMaximumAttributes)
            break;
        kept.set(key, value);
    }
    return kept;
}

void attributeEvent(const ns::Value& eventID, const ns::Value& attributes, int32_t durations,
                    bool game)
{
    // A bad id, or attributes that are empty or not a dictionary, send nothing at all.
    if (!TrackleEvent::validEventID(eventID))
        return;
    const ns::Dictionary* dictionary = attributes.ifDictionary();
    if (!dictionary || dictionary->empty())
        return;
    // initWithId may answer no record; that case is still sent, as an empty value under
    // kAttributeEvent.
    auto record =
        TYANEkv::initWithId(eventID, ns::Value(), firstAttributes(*dictionary, !game), game);
    // Durations of 0 or less leave du unset rather than recording zero.
    if (record && durations >= 1)
        record->setDu(durations);
    TYWorkDispatch::sendEvent(record ? ns::Value(record) : ns::Value(),
                              TYWorkDispatch::kAttributeEvent);
}

} // namespace

bool TrackleEvent::validEventID(const ns::Value& eventID)
{
    if (TYANUtil::isEmptyString(eventID))
        return false;
    const std::string id = eventID.stringValue();
    // The limit is on bytes of the string value, so a 50-character id made of three-byte UTF-8
    // characters (150 bytes) is refused.
    if (id.size() > kMaximumEventIDBytes) {
        ns::log("TYLOG: (Warning) event_id (%@) max bytes length > %d", id, kMaximumEventIDBytes);
        return false;
    }
    return true;
}

void TrackleEvent::eventJob(const ns::Value& eventID, const ns::Value& label, int64_t acc,
                            int64_t du)
{
    if (!validEventID(eventID))
        return;
    auto record = TYANEvent::make();
    record->setEvent_id(eventID.stringValue());
    // An empty string label is treated like no label.
    if (std::optional<std::string> text = textOrNone(label); text && !text->empty())
        record->setLabel(*text);
    record->setAcc(acc);
    record->setDu(du);
    // A record whose duration exceeds kMaximumDuration is built and then dropped: nothing is sent
    // and no warning is logged.
    if (du > kMaximumDuration)
        return;
    TYWorkDispatch::sendEvent(record, TYWorkDispatch::kEvent);
}

void TrackleEvent::event(const ns::Value& eventID)
{
    // The plain overloads differ only in what they pass: acc 1 for a single occurrence, du 0 for
    // no duration.
    eventJob(eventID, ns::Value(), 1, 0);
}

void TrackleEvent::event(const ns::Value& eventID, const ns::Value& label)
{
    eventJob(eventID, label, 1, 0);
}

void TrackleEvent::eventAcc(const ns::Value& eventID, int64_t acc)
{
    eventJob(eventID, ns::Value(), acc, 0);
}

void TrackleEvent::eventAcc(const ns::Value& eventID, const ns::Value& label, int64_t acc)
{
    eventJob(eventID, label, acc, 0);
}

void TrackleEvent::eventDurations(const ns::Value& eventID, int32_t durations)
{
    eventJob(eventID, ns::Value(), 1, durations);
}

void TrackleEvent::eventDurations(const ns::Value& eventID, const ns::Value& label,
                                  int32_t durations)
{
    eventJob(eventID, label, 1, durations);
}

void TrackleEvent::beginEvent(const ns::Value& eventID)
{
    beginEvent(eventID, ns::Value());
}

void TrackleEvent::endEvent(const ns::Value& eventID)
{
    endEvent(eventID, ns::Value());
}

void TrackleEvent::beginEvent(const ns::Value& eventID, const ns::Value& label)
{
    if (!validEventID(eventID))
        return;
    auto record = TYANEvent::make();
    record->setEvent_id(eventID.stringValue());
    // Unlike eventJob, the label here is any value TYANUtil::isEmptyString does not call empty,
    // taken through stringValue.
    if (!TYANUtil::isEmptyString(label))
        record->setLabel(label.stringValue());
    // Begin records carry acc 0; the end record sets none, and neither sets du.
    record->setAcc(0);
    TYWorkDispatch::sendEvent(record, TYWorkDispatch::kEventBegin);
}

void TrackleEvent::endEvent(const ns::Value& eventID, const ns::Value& label)
{
    if (!validEventID(eventID))
        return;
    auto record = TYANEvent::make();
    record->setEvent_id(eventID.stringValue());
    if (!TYANUtil::isEmptyString(label))
        record->setLabel(label.stringValue());
    TYWorkDispatch::sendEvent(record, TYWorkDispatch::kEventEnd);
}

void TrackleEvent::beginEvent(const ns::Value& eventID, const ns::Value& primaryKey,
                              const ns::Value& attributes)
{
    // A keyed begin needs a non-empty primary key and a non-empty attribute dictionary; the
    // attributes are passed whole, without firstAttributes trimming.
    if (!validEventID(eventID) || TYANUtil::isEmptyString(primaryKey))
        return;
    const ns::Dictionary* dictionary = attributes.ifDictionary();
    if (!dictionary || dictionary->empty())
        return;
    auto record = TYANEkv::initWithId(eventID, primaryKey, attributes, false);
    TYWorkDispatch::sendEvent(record ? ns::Value(record) : ns::Value(),
                              TYWorkDispatch::kAttributeEventBegin);
}

void TrackleEvent::endEventPrimaryKey(const ns::Value& eventID, const ns::Value& primaryKey)
{
    if (!validEventID(eventID))
        return;
    // The end checks only the id; the primary key and the absent attributes go to initWithId as
    // given.
    auto record = TYANEkv::initWithId(eventID, primaryKey, ns::Value(), false);
    TYWorkDispatch::sendEvent(record, TYWorkDispatch::kAttributeEventEnd);
}

void TrackleEvent::eventAttributes(const ns::Value& eventID, const ns::Value& attributes)
{
    eventAttributes(eventID, attributes, 0);
}

void TrackleEvent::eventAttributes(const ns::Value& eventID, const ns::Value& attributes,
                                   int32_t durations)
{
    attributeEvent(eventID, attributes, durations, false);
}

void TrackleEvent::gameEvent(const ns::Value& eventID, const ns::Value& attributes)
{
    gameEvent(eventID, attributes, 0);
}

void TrackleEvent::gameEvent(const ns::Value& eventID, const ns::Value& attributes,
                             int32_t durations)
{
    attributeEvent(eventID, attributes, durations, true);
}

void TrackleEvent::logPageView(const ns::Value& pageName, int32_t seconds)
{
    // Durations under one second and empty names are ignored.
    if (seconds < 1 || TYANUtil::isEmptyString(pageName))
        return;
    TYWorkDispatch::sendEvent(ns::Array{pageName, seconds}, TYWorkDispatch::kPageView);
}

void TrackleEvent::beginLogPageView(const ns::Value& pageName)
{
    if (TYANUtil::isEmptyString(pageName))
        return;
    TYWorkDispatch::sendEvent(pageName, TYWorkDispatch::kPageBegin);
}

void TrackleEvent::endLogPageView(const ns::Value& pageName)
{
    // The name is not checked here before it is queued.
    TYWorkDispatch::sendEvent(pageName, TYWorkDispatch::kPageEnd);
}
