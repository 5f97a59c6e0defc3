/*
 * Defines the ClientStats schema and the constructors. The default one sets both request counters,
 * and the full one sets all three fields.
 */
#include "analytics/Thrift/TYTClientStats.h"

namespace {

using Kind = TYTMessage::Kind;

// Each row gives a wire id, a name and a kind, in the same order as FieldIndex in
// TYTClientStats.h; only the two request counters carry a true flag.
constexpr TYTMessage::Field kFields[] = {
    {1, "successful_requests", Kind::I32, true},
    {2, "failed_requests", Kind::I32, true},
    {3, "last_request_spent_ms", Kind::I32, false},
};

} // namespace

constinit const TYTMessage::Schema TYTClientStats::kSchema{"ClientStats", "TYTClientStats",
                                                           &makeMessage<TYTClientStats>, kFields,
                                                           &typeid(TYTClientStats)};

TYTClientStats::TYTClientStats() : TYTMessage(kSchema, m_fieldValues)
{
    setSuccessful_requests(0);
    setFailed_requests(0);
}

// Passing 0 for last_request_spent_ms still leaves it set, since this constructor calls its
// setter.
TYTClientStats::TYTClientStats(int32_t successful_requests, int32_t failed_requests,
                               int32_t last_request_spent_ms)
    : TYTMessage(kSchema, m_fieldValues)
{
    setSuccessful_requests(successful_requests);
    setFailed_requests(failed_requests);
    setLast_request_spent_ms(last_request_spent_ms);
}
