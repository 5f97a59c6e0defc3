#pragma once

// What the home screen sets on the account area's TinyRegController, the small panel that asks
// for the account's e-mail address. The home screen makes it by class name (ui::ClassRegistry,
// default constructor = init), keeps it for its own life and shows its view in an account pop-up.
// The panel implements this beside its view controller base. Main thread only.

#include <cstdint>
#include <functional>

class TinyRegControllerInterface {
public:
    virtual ~TinyRegControllerInterface() = default;

    /// The layout: 2 asks only for the e-mail of an existing account, any other value creates
    /// an account. Set before the view is first used.
    virtual void setCurrentType(int32_t type) = 0;
    /// Runs after the server accepted the e-mail address.
    virtual void setOnSubmitSucceed(std::function<void()> block) = 0;
};
