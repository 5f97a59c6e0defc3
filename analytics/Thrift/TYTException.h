#pragma once

// The base of the exceptions that the message classes raise themselves (the Thrift runtime's
// own exceptions pass through unchanged).

#include "foundation/Exception.h"

class TYTException : public ns::Exception {
public:
    using ns::Exception::Exception;
};
