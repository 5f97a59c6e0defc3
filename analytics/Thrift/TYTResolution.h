#pragma once

// A screen size in pixels (the device description's resolution). Written, read, printed and
// archived as TYTMessage tells.

#include <cstdint>

#include "analytics/Thrift/TYTMessage.h"

class TYTResolution : private TYTMessage::FieldValues<2>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTResolution();
    TYTResolution(int32_t height, int32_t width);

    int32_t height() const { return i32Field(kHeight); }
    void setHeight(int32_t height) { setI32Field(kHeight, height); }
    bool heightIsSet() const { return isSet(kHeight); }
    void unsetHeight() { unset(kHeight); }

    int32_t width() const { return i32Field(kWidth); }
    void setWidth(int32_t width) { setI32Field(kWidth, width); }
    bool widthIsSet() const { return isSet(kWidth); }
    void unsetWidth() { unset(kWidth); }

private:
    enum FieldIndex : size_t { kHeight, kWidth };
};
