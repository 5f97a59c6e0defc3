/*
 * Defines the IdSnapshot schema, whose three fields all carry a true flag, and the constructor
 * that calls all three setters.
 */
#include "analytics/Thrift/TYTIdSnapshot.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "identity", Kind::String, true},
    {2, "ts", Kind::I64, true},
    {3, "version", Kind::I32, true},
};

} // namespace

constinit const TYTMessage::Schema TYTIdSnapshot::kSchema{
    "IdSnapshot", "TYTIdSnapshot", &makeMessage<TYTIdSnapshot>, kFields, &typeid(TYTIdSnapshot)};

TYTIdSnapshot::TYTIdSnapshot() : TYTMessage(kSchema, m_fieldValues) {}

// ts and version are plain numbers, so both are set here even when they are 0.
TYTIdSnapshot::TYTIdSnapshot(std::optional<std::string> identity, int64_t ts, int32_t version)
    : TYTMessage(kSchema, m_fieldValues)
{
    setIdentity(std::move(identity));
    setTs(ts);
    setVersion(version);
}
