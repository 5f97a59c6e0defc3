/*
 * Start-up work for the mail composer: declares the completion block property, routes
 * mailComposeDelegate through a dynamic delegate, and links the block to the completion callback.
 */
#include "BlockUtils/UIKit/MFMailComposeViewController+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadMFMailComposeViewController(rt::Class& cls)
{
    ns::Dictionary links;
    // Attributes: block type, copied, nonatomic, dynamic, with setter bu_setCompletionBlock:.
    cls.addProperty("bu_completionBlock", "T@?,C,N,D,Sbu_setCompletionBlock:");
    links.set("bu_completionBlock", "mailComposeController:didFinishWithResult:error:");
    bdblockdelegate::bu_registerDynamicDelegateNamed(cls, "mailComposeDelegate");
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
