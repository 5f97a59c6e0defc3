#pragma once

// What the home screen sets on the account area's LoginViewController, which it makes by class
// name (ui::ClassRegistry, default constructor = init) and pushes onto its tab. The login screen
// implements this beside ZolViewController. Main thread only.

#include <cstdint>

class LoginViewControllerInterface {
public:
    virtual ~LoginViewControllerInterface() = default;

    /// 2: opened over the tab bar from the home screen (leaving pops and shows the bar again).
    virtual void setStatus(int32_t status) = 0;
};
