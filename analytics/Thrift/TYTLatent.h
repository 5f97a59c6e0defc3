#pragma once

// The delayed-send state: the delay drawn for this send in seconds and the ms since the last upload
// attempt. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>

#include "analytics/Thrift/TYTMessage.h"

class TYTLatent : private TYTMessage::FieldValues<2>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTLatent();
    TYTLatent(int32_t latency, int64_t interval);

    int32_t latency() const { return i32Field(kLatency); }
    void setLatency(int32_t latency) { setI32Field(kLatency, latency); }
    bool latencyIsSet() const { return isSet(kLatency); }
    void unsetLatency() { unset(kLatency); }

    int64_t interval() const { return i64Field(kInterval); }
    void setInterval(int64_t interval) { setI64Field(kInterval, interval); }
    bool intervalIsSet() const { return isSet(kInterval); }
    void unsetInterval() { unset(kInterval); }

private:
    enum FieldIndex : size_t { kLatency, kInterval };
};
