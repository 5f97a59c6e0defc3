/*
 * Gives QLPreviewController five copied block properties, records for each one the delegate
 * selector it answers, then registers the class's dynamic delegate and links each property to its
 * selector. Called as the class's load entry.
 */
#include "BlockUtils/UIKit/QLPreviewController+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadQLPreviewController(rt::Class& cls)
{
    // Filled in step with the properties; each key must match a property name added just before
    // it.
    ns::Dictionary links;
    // Property attributes: block type, copy, nonatomic, dynamic (no stored ivar), and a custom
    // setter whose name differs from the property's.
    cls.addProperty("bu_frameForPreviewItem", "T@?,C,N,D,Sbu_setFrameForPreviewItemInSourceView:");
    links.set("bu_frameForPreviewItem", "previewController:frameForPreviewItem:inSourceView:");
    cls.addProperty("bu_transitionImageForPreviewItem",
                    "T@?,C,N,D,Sbu_setTransitionImageForPreviewItem:");
    links.set("bu_transitionImageForPreviewItem",
              "previewController:transitionImageForPreviewItem:contentRect:");
    cls.addProperty("bu_shouldOpenURLForPreviewItem",
                    "T@?,C,N,D,Sbu_setShouldOpenURLForPreviewItem:");
    links.set("bu_shouldOpenURLForPreviewItem", "previewController:shouldOpenURL:forPreviewItem:");
    cls.addProperty("bu_willDismissBlock", "T@?,C,N,D,Sbu_setWillDismissBlock:");
    links.set("bu_willDismissBlock", "previewControllerWillDismiss:");
    cls.addProperty("bu_didDismissBlock", "T@?,C,N,D,Sbu_setDidDismissBlock:");
    links.set("bu_didDismissBlock", "previewControllerDidDismiss:");
    // Registration comes before the links, which are made against that dynamic delegate.
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
