#pragma once

// The first-activation mark: when the client built it at its first start. Written, read, printed
// and archived as TYTMessage tells.

#include <cstdint>

#include "analytics/Thrift/TYTMessage.h"

class TYTActivateMsg : private TYTMessage::FieldValues<1>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTActivateMsg();
    explicit TYTActivateMsg(int64_t ts);

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

private:
    enum FieldIndex : size_t { kTs };
};
