#pragma once

// What the sharing object (ShareFeature) asks of the screen that shares the app: the screen that
// presents the composers and shows the alerts, and the hearing of the composer's result.

#include <memory>

class ZolViewController;

class SMSShareDelegate {
public:
    virtual ~SMSShareDelegate() = default;

    /// The message or mail was sent.
    virtual void sentSucceed() = 0;
    /// The person cancelled the composer; optional.
    virtual void userCancelled1() {}
    /// The screen that presents the composers and shows the alerts.
    virtual std::shared_ptr<ZolViewController> controller() = 0;
};
