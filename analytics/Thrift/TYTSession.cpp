/*
 * Defines TYTSession's table, schema, constructors and traffic accessors. The two list rows name
 * TYTPage and TYTLocation as element schemas and the struct row names TYTTraffic, which is why all
 * three headers are included here.
 */
#include "analytics/Thrift/TYTSession.h"

#include "analytics/Thrift/TYTLocation.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTTraffic.h"

namespace {

using Kind = TYTMessage::Kind;

// Ids 1 to 4 are flagged true; the two lists and traffic are flagged false. Rows 4 and 5 hold
// ns::Array values whose elements the header documents as TYTPage and TYTLocation messages.
constexpr TYTMessage::Field kFields[] = {
    {1, "id", Kind::String, true},
    {2, "start_time", Kind::I64, true},
    {3, "end_time", Kind::I64, true},
    {4, "duration", Kind::I64, true},
    {5, "pages", Kind::List, false, &TYTPage::kSchema},
    {6, "locations", Kind::List, false, &TYTLocation::kSchema},
    {7, "traffic", Kind::Struct, false, &TYTTraffic::kSchema},
};

} // namespace

constinit const TYTMessage::Schema TYTSession::kSchema{
    "Session", "TYTSession", &makeMessage<TYTSession>, kFields, &typeid(TYTSession)};

TYTSession::TYTSession() : TYTMessage(kSchema, m_fieldValues) {}

TYTSession::TYTSession(std::optional<std::string> id, int64_t start_time, int64_t end_time,
                       int64_t duration, std::optional<ns::Array> pages,
                       std::optional<ns::Array> locations, std::shared_ptr<TYTTraffic> traffic)
    : TYTMessage(kSchema, m_fieldValues)
{
    setId(std::move(id));
    setStart_time(start_time);
    setEnd_time(end_time);
    setDuration(duration);
    setPages(std::move(pages));
    setLocations(std::move(locations));
    setTraffic(std::move(traffic));
}

std::shared_ptr<TYTTraffic> TYTSession::traffic() const
{
    return structField<TYTTraffic>(kTraffic);
}

void TYTSession::setTraffic(std::shared_ptr<TYTTraffic> traffic)
{
    setStructField(kTraffic, std::move(traffic));
}
