#pragma once

// An event record ("event"): the event id, an optional label, how many times it happened and
// its duration in milliseconds.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/TYANBaseEvent.h"

class TYANEvent : public TYANBaseEvent {
public:
    TYANEvent() = default;
    /// A record stamped now, of type "event".
    static std::shared_ptr<TYANEvent> make();

    const std::optional<std::string>& event_id() const { return m_eventID; }
    void setEvent_id(std::optional<std::string> id) { m_eventID = std::move(id); }
    const std::optional<std::string>& label() const { return m_label; }
    void setLabel(std::optional<std::string> label) { m_label = std::move(label); }
    int64_t acc() const { return m_acc; }
    void setAcc(int64_t acc) { m_acc = acc; }
    int64_t du() const { return m_du; }
    void setDu(int64_t du) { m_du = du; }
    const ns::Dictionary& values() const { return m_values; }
    void setValues(ns::Dictionary values) { m_values = std::move(values); }

    /// du becomes the milliseconds since ts (truncated, within the signed 32-bit range).
    void updateDu();

    ns::Dictionary attributes() const override;
    void outputTYLog() const override;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string className() const override { return "TYANEvent"; }

private:
    std::optional<std::string> m_eventID;
    std::optional<std::string> m_label;
    int64_t m_acc = 0;
    int64_t m_du = 0;
    ns::Dictionary m_values;
};

/// The milliseconds from `since` (seconds since 1970) to now, truncated toward zero and held
/// within the signed 32-bit range.
int32_t millisecondsSince(double since);
