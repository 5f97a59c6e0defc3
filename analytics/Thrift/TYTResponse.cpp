/*
 * Defines TYTResponse's table, schema, constructors and imprint accessors. Only resp_code is
 * flagged true. The imprint row points at TYTImprint::kSchema, so the nested struct has its own
 * table.
 */
#include "analytics/Thrift/TYTResponse.h"

#include "analytics/Thrift/TYTImprint.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "resp_code", Kind::I32, true},
    {2, "msg", Kind::String, false},
    {3, "imprint", Kind::Struct, false, &TYTImprint::kSchema},
};

} // namespace

constinit const TYTMessage::Schema TYTResponse::kSchema{
    "Response", "TYTResponse", &makeMessage<TYTResponse>, kFields, &typeid(TYTResponse)};

TYTResponse::TYTResponse() : TYTMessage(kSchema, m_fieldValues) {}

TYTResponse::TYTResponse(int32_t resp_code, std::optional<std::string> msg,
                         std::shared_ptr<TYTImprint> imprint)
    : TYTMessage(kSchema, m_fieldValues)
{
    setResp_code(resp_code);
    setMsg(std::move(msg));
    setImprint(std::move(imprint));
}

// Defined here, not in the header, which only forward-declares TYTImprint; this file includes the
// full definition.
std::shared_ptr<TYTImprint> TYTResponse::imprint() const
{
    return structField<TYTImprint>(kImprint);
}

void TYTResponse::setImprint(std::shared_ptr<TYTImprint> imprint)
{
    setStructField(kImprint, std::move(imprint));
}
