#pragma once

// The push-token upload state, kept as a text under "PushProcess".

#include "core/SingleSave.h"
#include "core/SingleStringSave.h"

class PushProcess final : public SingleSave<PushProcess, SingleStringSave> {
public:
    static constexpr const char* kClassName = "PushProcess";
};
