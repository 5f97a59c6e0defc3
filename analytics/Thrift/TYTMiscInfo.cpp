/*
 * Defines TYTMiscInfo's field table, schema and two constructors. Both constructors give
 * TYTMessage this schema and the storage from the FieldValues base. The value constructor then
 * fills all ten fields through the header's setters, in field-id order.
 */
#include "analytics/Thrift/TYTMiscInfo.h"

namespace {

using Kind = TYTMessage::Kind;

// Each row gives the field id, the wire name, the kind and a flag that is false in every row. Row
// order matches the header's FieldIndex, so row 8 (id 9, access_type, Enumeration) is kAccessType.
constexpr TYTMessage::Field kFields[] = {
    {1, "time_zone", Kind::I32, false},
    {2, "language", Kind::String, false},
    {3, "country", Kind::String, false},
    {4, "latitude", Kind::Double, false},
    {5, "longitude", Kind::Double, false},
    {6, "carrier", Kind::String, false},
    {7, "latency", Kind::I32, false},
    {8, "display_name", Kind::String, false},
    {9, "access_type", Kind::Enumeration, false},
    {10, "access_subtype", Kind::String, false},
};

} // namespace

// constinit forces this schema to be initialized before any dynamic initialization, so schemas
// that point at it never meet it half-built.
constinit const TYTMessage::Schema TYTMiscInfo::kSchema{
    "MiscInfo", "TYTMiscInfo", &makeMessage<TYTMiscInfo>, kFields, &typeid(TYTMiscInfo)};

TYTMiscInfo::TYTMiscInfo() : TYTMessage(kSchema, m_fieldValues) {}

TYTMiscInfo::TYTMiscInfo(int32_t time_zone, std::optional<std::string> language,
                         std::optional<std::string> country, double latitude, double longitude,
                         std::optional<std::string> carrier, int32_t latency,
                         std::optional<std::string> display_name, int32_t access_type,
                         std::optional<std::string> access_subtype)
    : TYTMessage(kSchema, m_fieldValues)
{
    setTime_zone(time_zone);
    setLanguage(std::move(language));
    setCountry(std::move(country));
    setLatitude(latitude);
    setLongitude(longitude);
    setCarrier(std::move(carrier));
    setLatency(latency);
    setDisplay_name(std::move(display_name));
    setAccess_type(access_type);
    setAccess_subtype(std::move(access_subtype));
}
