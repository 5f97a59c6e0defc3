/*
 * Gives TYTLocation a schema of three required fields: lat and lng as doubles and ts as an i64.
 * TYTMessage does all encoding from it.
 */
#include "analytics/Thrift/TYTLocation.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "lat", Kind::Double, true},
    {2, "lng", Kind::Double, true},
    {3, "ts", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTLocation::kSchema{
    "Location", "TYTLocation", &makeMessage<TYTLocation>, kFields, &typeid(TYTLocation)};

TYTLocation::TYTLocation() : TYTMessage(kSchema, m_fieldValues) {}

// Setting all three flags lets validate() pass on a fix built here.
TYTLocation::TYTLocation(double lat, double lng, int64_t ts) : TYTMessage(kSchema, m_fieldValues)
{
    setLat(lat);
    setLng(lng);
    setTs(ts);
}
