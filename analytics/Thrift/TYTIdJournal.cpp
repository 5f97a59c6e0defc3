/*
 * Defines the IdJournal schema and the four-argument constructor, which calls each setter in field
 * order.
 */
#include "analytics/Thrift/TYTIdJournal.h"

namespace {

using Kind = TYTMessage::Kind;

// Only old_id has a false flag, in line with the header's note that old_id is null for a kind seen
// the first time.
constexpr TYTMessage::Field kFields[] = {
    {1, "domain", Kind::String, true},
    {2, "old_id", Kind::String, false},
    {3, "new_id", Kind::String, true},
    {4, "ts", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTIdJournal::kSchema{
    "IdJournal", "TYTIdJournal", &makeMessage<TYTIdJournal>, kFields, &typeid(TYTIdJournal)};

TYTIdJournal::TYTIdJournal() : TYTMessage(kSchema, m_fieldValues) {}

// ts is a plain number, so it is set here even when it is 0.
TYTIdJournal::TYTIdJournal(std::optional<std::string> domain, std::optional<std::string> old_id,
                           std::optional<std::string> new_id, int64_t ts)
    : TYTMessage(kSchema, m_fieldValues)
{
    setDomain(std::move(domain));
    setOld_id(std::move(old_id));
    setNew_id(std::move(new_id));
    setTs(ts);
}
