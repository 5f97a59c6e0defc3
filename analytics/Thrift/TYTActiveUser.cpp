/*
 * Defines two string fields, provider with id 1 and puid with id 2, both flagged true, the schema
 * named ActiveUser, and constructors that leave both fields or set them in that order.
 */
#include "analytics/Thrift/TYTActiveUser.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "provider", Kind::String, true},
    {2, "puid", Kind::String, true},
};

} // namespace

constinit const TYTMessage::Schema TYTActiveUser::kSchema{
    "ActiveUser", "TYTActiveUser", &makeMessage<TYTActiveUser>, kFields, &typeid(TYTActiveUser)};

TYTActiveUser::TYTActiveUser() : TYTMessage(kSchema, m_fieldValues) {}

TYTActiveUser::TYTActiveUser(std::optional<std::string> provider, std::optional<std::string> puid)
    : TYTMessage(kSchema, m_fieldValues)
{
    setProvider(std::move(provider));
    setPuid(std::move(puid));
}
