#pragma once

// The dynamic delegate for the library's own connection protocol
// ("BUURLConnectionInformalDelegate"), the stand-in for the platform's protocol where the runtime
// has none of that name. Its seven methods behave as those of the same names of
// BDDynamicNSURLConnectionDelegate. The constructors always find the platform's protocol here,
// so nothing makes one of these; it is kept for a runtime without that protocol.

#include <string>

#include "BlockUtils/UIKit/BDDynamicURLConnectionDelegateBase.h"

class BDDynamicBKURLConnectionInformalDelegate : public BDDynamicURLConnectionDelegateBase {
public:
    std::string className() const override { return "BDDynamicBKURLConnectionInformalDelegate"; }
};
