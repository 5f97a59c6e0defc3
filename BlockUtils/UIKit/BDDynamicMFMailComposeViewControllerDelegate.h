#pragma once

// The dynamic delegate of a mail composer (protocol "MFMailComposeViewControllerDelegate"). Its
// methods are methods of its runtime class, so the platform always calls them; each passes the
// message to the real delegate first (when it responds) and then runs the block registered for its
// selector. Without a responding real delegate the composer is dismissed (animated) and the block
// runs once the dismissal has finished; with one, dismissing is left to it.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Value.h"

class BDDynamicMFMailComposeViewControllerDelegate : public BDDynamicDelegate {
public:
    void mailComposeControllerDidFinish(const rt::Id& composer, int result, const rt::Id& error);

    std::string className() const override
    {
        return "BDDynamicMFMailComposeViewControllerDelegate";
    }
};
