/*
 * Defines the IdTracking schema and a constructor that calls all three setters. The two includes
 * supply the nested schemas.
 */
#include "analytics/Thrift/TYTIdTracking.h"

#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"

namespace {

using Kind = TYTMessage::Kind;

// snapshots is a map of TYTIdSnapshot messages and journals is a list of TYTIdJournal messages;
// only snapshots carries a true flag.
constexpr TYTMessage::Field kFields[] = {
    {1, "snapshots", Kind::Map, true, &TYTIdSnapshot::kSchema},
    {2, "journals", Kind::List, false, &TYTIdJournal::kSchema},
    {3, "checksum", Kind::String, false},
};

} // namespace

constinit const TYTMessage::Schema TYTIdTracking::kSchema{
    "IdTracking", "TYTIdTracking", &makeMessage<TYTIdTracking>, kFields, &typeid(TYTIdTracking)};

TYTIdTracking::TYTIdTracking() : TYTMessage(kSchema, m_fieldValues) {}

// Null optionals are handed to the setters as they are, and what happens to them then is decided
// by TYTMessage.
TYTIdTracking::TYTIdTracking(std::optional<ns::Dictionary> snapshots,
                             std::optional<ns::Array> journals, std::optional<std::string> checksum)
    : TYTMessage(kSchema, m_fieldValues)
{
    setSnapshots(std::move(snapshots));
    setJournals(std::move(journals));
    setChecksum(std::move(checksum));
}
