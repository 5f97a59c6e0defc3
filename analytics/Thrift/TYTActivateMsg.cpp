#include "analytics/Thrift/TYTActivateMsg.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "ts", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTActivateMsg::kSchema{"ActivateMsg", "TYTActivateMsg",
                                                           &makeMessage<TYTActivateMsg>, kFields};

TYTActivateMsg::TYTActivateMsg() : TYTMessage(kSchema) {}

TYTActivateMsg::TYTActivateMsg(int64_t ts) : TYTMessage(kSchema)
{
    setTs(ts);
}
