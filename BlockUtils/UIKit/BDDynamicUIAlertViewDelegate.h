#pragma once

// The dynamic delegate of an alert view (protocol "UIAlertViewDelegate"). Every protocol method
// is a method of its runtime class, so the alert always calls it; each passes the message to the
// real delegate first (when it responds), then runs the block registered for its selector, and
// the click and cancel callbacks then run the button handler kept under the index in handlers()
// (key: the index as a boxed integer; value: a block without arguments).

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"

class BDDynamicUIAlertViewDelegate : public BDDynamicDelegate {
public:
    /// The real delegate's answer (YES without one) AND the block's (which runs whatever the
    /// first answer was).
    bool alertViewShouldEnableFirstOtherButton(const rt::Id& alertView);
    /// The real delegate, then the handler at the alert's current cancel index.
    void alertViewCancel(const rt::Id& alertView);
    void willPresentAlertView(const rt::Id& alertView);
    void didPresentAlertView(const rt::Id& alertView);
    void willDismissWithButtonIndex(const rt::Id& alertView, long buttonIndex);
    void didDismissWithButtonIndex(const rt::Id& alertView, long buttonIndex);
    /// The real delegate, the block for the selector, then the handler at the index.
    void clickedButtonAtIndex(const rt::Id& alertView, long buttonIndex);

    std::string className() const override { return "BDDynamicUIAlertViewDelegate"; }
};
