#pragma once

// The dynamic delegate of a message composer (protocol "MFMessageComposeViewControllerDelegate").
// Its methods are methods of its runtime class, so the platform always calls them; each passes the
// message to the real delegate first (when it responds) and then runs the block registered for its
// selector. Without a responding real delegate the composer is dismissed (animated) and the block
// runs once the dismissal has finished; with one, dismissing is left to it.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Value.h"

class BDDynamicMFMessageComposeViewControllerDelegate : public BDDynamicDelegate {
public:
    void messageComposeViewControllerDidFinish(const rt::Id& composer, int result);

    std::string className() const override
    {
        return "BDDynamicMFMessageComposeViewControllerDelegate";
    }
};
