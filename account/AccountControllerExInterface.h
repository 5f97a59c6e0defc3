#pragma once

// What the bind-account wizard sets on the account screen it opens by class name
// ("AccountControllerEx") once the account has its e-mail, phone and password. Main thread
// only.

#include <cstdint>

class AccountControllerExInterface {
public:
    virtual ~AccountControllerExInterface() = default;

    /// Where the screen was opened from: 1 after the wizard created the account.
    virtual void setFrom(int32_t from) = 0;
};
