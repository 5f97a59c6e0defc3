#pragma once

// The home screen's hold on the account area's LoginRegisterService, which it makes by class name
// (ui::ClassRegistry) with the default constructor and then gives its delegate: the two steps
// together are the service's initWithDelegate:. The service implements this beside ns::Object.
// Main thread only.

#include <memory>

class LoginRegisterServiceDelegate;

class LoginRegisterServiceInterface {
public:
    virtual ~LoginRegisterServiceInterface() = default;

    /// The screen told about the service's requests (held weakly).
    virtual void setDelegate(std::weak_ptr<LoginRegisterServiceDelegate> delegate) = 0;
};
