/*
 * Defines the envelope's field table and schema, and two constructors over the inherited field
 * storage: one leaves every field as it starts, the other sets all ten in id order.
 */
#include "analytics/Thrift/TYEnvelope.h"

namespace {

using Kind = TYTMessage::Kind;

// Each row gives field id, name, kind and a flag that is true for every row but codex; ids 1 to 10
// follow the order of FieldIndex in the header.
constexpr TYTMessage::Field kFields[] = {
    {1, "version", Kind::String, true},   {2, "address", Kind::String, true},
    {3, "signature", Kind::String, true}, {4, "serial_num", Kind::I32, true},
    {5, "ts_secs", Kind::I32, true},      {6, "length", Kind::I32, true},
    {7, "entity", Kind::Binary, true},    {8, "guid", Kind::String, true},
    {9, "checksum", Kind::String, true},  {10, "codex", Kind::I32, false},
};

} // namespace

// constinit fixes the schema at compile time, so static code elsewhere can use it whatever the
// start-up order.
constinit const TYTMessage::Schema TYEnvelope::kSchema{
    "TYEnvelope", "TYEnvelope", &makeMessage<TYEnvelope>, kFields, &typeid(TYEnvelope)};

TYEnvelope::TYEnvelope() : TYTMessage(kSchema, m_fieldValues) {}

TYEnvelope::TYEnvelope(std::optional<std::string> version, std::optional<std::string> address,
                       std::optional<std::string> signature, int32_t serial_num, int32_t ts_secs,
                       int32_t length, std::optional<ns::Data> entity,
                       std::optional<std::string> guid, std::optional<std::string> checksum,
                       int32_t codex)
    : TYTMessage(kSchema, m_fieldValues)
{
    setVersion(std::move(version));
    setAddress(std::move(address));
    setSignature(std::move(signature));
    setSerial_num(serial_num);
    setTs_secs(ts_secs);
    setLength(length);
    setEntity(std::move(entity));
    setGuid(std::move(guid));
    setChecksum(std::move(checksum));
    setCodex(codex);
}
