#pragma once

// Diagnostic traces of the app core's requests and replies: printed, as "function [line]" and
// the message on the next line, only while the settings resource's log switch ("enableLog") is
// on. The arguments are not evaluated when it is off.

#include "core/BrimolaSetting.h"
#include "foundation/Log.h"

#define ZOL_TRACE(...)                                                                             \
    do {                                                                                           \
        if (::BrimolaSetting::sharedSetting()->enableLog())                                        \
            ::ns::detail::trace(__PRETTY_FUNCTION__, __LINE__, ::ns::format(__VA_ARGS__));         \
    } while (false)
