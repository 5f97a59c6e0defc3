#pragma once

// The app's answer to a shown message.

#include "chatnest/BaseResp.h"

class ShowMessageFromCXResp : public BaseResp {
public:
    std::string className() const override { return "ShowMessageFromCXResp"; }
};
