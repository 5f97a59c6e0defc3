/*
 * Defines TYTPage's two-row field table, with both rows flagged true, its schema, and
 * constructors; the value constructor sets the name, then the duration.
 */
#include "analytics/Thrift/TYTPage.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "page_name", Kind::String, true},
    {2, "duration", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTPage::kSchema{"Page", "TYTPage", &makeMessage<TYTPage>,
                                                    kFields, &typeid(TYTPage)};

TYTPage::TYTPage() : TYTMessage(kSchema, m_fieldValues) {}

TYTPage::TYTPage(std::optional<std::string> page_name, int64_t duration)
    : TYTMessage(kSchema, m_fieldValues)
{
    setPage_name(std::move(page_name));
    setDuration(duration);
}
