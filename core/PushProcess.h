#pragma once

// The push-token upload state, kept as a text under "PushProcess": nothing (or "") until the
// server accepts an upload, "push_id_sent" once it accepted the device token, "failed_id_sent"
// once it accepted the notice that the device has no token. ZolPushService moves it.

#include "core/SingleSave.h"
#include "core/SingleStringSave.h"

class PushProcess final : public SingleSave<PushProcess, SingleStringSave> {
public:
    static constexpr const char* kClassName = "PushProcess";
    static constexpr const char* kIdSent = "push_id_sent";
    static constexpr const char* kFailIdSent = "failed_id_sent";

    /// Each setter stores the new state at once.
    void setEmpty();
    void setIdSent();
    void setFailIdSent();

    bool idSent() const;
    bool failIdSent() const;
};
