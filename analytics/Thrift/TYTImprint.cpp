/*
 * Defines the Imprint schema and a constructor that calls all three setters in field order.
 */
#include "analytics/Thrift/TYTImprint.h"

#include "analytics/Thrift/TYTImprintValue.h"

namespace {

using Kind = TYTMessage::Kind;

// property is a map whose values use TYTImprintValue's schema, and all three rows carry a true
// flag.
constexpr TYTMessage::Field kFields[] = {
    {1, "property", Kind::Map, true, &TYTImprintValue::kSchema},
    {2, "version", Kind::I32, true},
    {3, "checksum", Kind::String, true},
};

} // namespace

constinit const TYTMessage::Schema TYTImprint::kSchema{
    "Imprint", "TYTImprint", &makeMessage<TYTImprint>, kFields, &typeid(TYTImprint)};

TYTImprint::TYTImprint() : TYTMessage(kSchema, m_fieldValues) {}

// version is a plain int32, so it is set here even when it is 0.
TYTImprint::TYTImprint(std::optional<ns::Dictionary> property, int32_t version,
                       std::optional<std::string> checksum)
    : TYTMessage(kSchema, m_fieldValues)
{
    setProperty(std::move(property));
    setVersion(version);
    setChecksum(std::move(checksum));
}
