#pragma once

// What a LoginRegisterService (the account area's registration service) tells the screen that
// made it about the request it was asked to send. Declared here because the home screen is one
// of those screens and sits below the account area. Main thread only.

class LoginRegisterServiceDelegate {
public:
    virtual ~LoginRegisterServiceDelegate() = default;

    /// The request reached its end.
    virtual void requestRegisterSucceed() = 0;
    /// It did not: the screen shows its own message.
    virtual void requestFailed() = 0;
};
