/*
 * Adds the image picker's two block properties at load time and links each to its delegate
 * selector, then registers the dynamic delegate and hands it those links.
 */
#include "BlockUtils/UIKit/UIImagePickerController+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadUIImagePickerController(rt::Class& cls)
{
    ns::Dictionary links;
    cls.addProperty("bu_didFinishPickingMediaBlock", "T@?,C,N,D");
    links.set("bu_didFinishPickingMediaBlock",
              "imagePickerController:didFinishPickingMediaWithInfo:");
    cls.addProperty("bu_didCancelBlock", "T@?,C,N,D");
    links.set("bu_didCancelBlock", "imagePickerControllerDidCancel:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
