/*
 * Wraps each of the three counters in get, set, isSet and unset calls that forward to TYTMessage
 * with a FieldIndex slot. The schema and its field rows live in TYTClientStats.cpp.
 */
#pragma once

// The client's upload counters in a log entry. A new one has both request counters set to 0.
// Written, read, printed and archived as TYTMessage tells.

#include <cstdint>

#include "analytics/Thrift/TYTMessage.h"

// FieldValues<3> is listed before TYTMessage, so it is built first and m_fieldValues already
// exists when the TYTMessage constructor receives it; the 3 matches the three kFields rows.
class TYTClientStats : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    // Defined constinit in TYTClientStats.cpp, so it is ready before any dynamic initialization
    // reads it.
    static const Schema kSchema;

    /// Both request counters set to 0.
    TYTClientStats();
    TYTClientStats(int32_t successful_requests, int32_t failed_requests,
                   int32_t last_request_spent_ms);

    int32_t successful_requests() const { return i32Field(kSuccessfulRequests); }
    void setSuccessful_requests(int32_t successful_requests)
    {
        setI32Field(kSuccessfulRequests, successful_requests);
    }
    bool successful_requestsIsSet() const { return isSet(kSuccessfulRequests); }
    void unsetSuccessful_requests() { unset(kSuccessfulRequests); }

    int32_t failed_requests() const { return i32Field(kFailedRequests); }
    void setFailed_requests(int32_t failed_requests)
    {
        setI32Field(kFailedRequests, failed_requests);
    }
    bool failed_requestsIsSet() const { return isSet(kFailedRequests); }
    void unsetFailed_requests() { unset(kFailedRequests); }

    int32_t last_request_spent_ms() const { return i32Field(kLastRequestSpentMs); }
    void setLast_request_spent_ms(int32_t last_request_spent_ms)
    {
        setI32Field(kLastRequestSpentMs, last_request_spent_ms);
    }
    bool last_request_spent_msIsSet() const { return isSet(kLastRequestSpentMs); }
    void unsetLast_request_spent_ms() { unset(kLastRequestSpentMs); }

private:
    // Slots follow the kFields rows in order: kSuccessfulRequests is row 0 (wire id 1) and
    // kLastRequestSpentMs is row 2 (wire id 3).
    enum FieldIndex : size_t { kSuccessfulRequests, kFailedRequests, kLastRequestSpentMs };
};
