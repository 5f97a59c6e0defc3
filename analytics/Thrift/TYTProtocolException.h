#pragma once

// Raised by a message's validate() when a required field is not set: name "TProtocolException",
// reason "Required field 'x' is not set.".

#include "analytics/Thrift/TYTException.h"

class TYTProtocolException : public TYTException {
public:
    using TYTException::TYTException;
};
