/*
 * Defines the one-field schema, whose first name ActivateMsg differs from the class name, and
 * constructors that leave ts as it starts or set it from the given 64-bit number.
 */
#include "analytics/Thrift/TYTActivateMsg.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "ts", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTActivateMsg::kSchema{"ActivateMsg", "TYTActivateMsg",
                                                           &makeMessage<TYTActivateMsg>, kFields,
                                                           &typeid(TYTActivateMsg)};

TYTActivateMsg::TYTActivateMsg() : TYTMessage(kSchema, m_fieldValues) {}

TYTActivateMsg::TYTActivateMsg(int64_t ts) : TYTMessage(kSchema, m_fieldValues)
{
    setTs(ts);
}
