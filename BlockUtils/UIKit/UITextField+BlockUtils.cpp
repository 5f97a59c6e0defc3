/*
 * Adds seven block properties to the text field class at load time. Each is recorded in links
 * against the delegate selector it stands for, and then the dynamic delegate is registered and
 * given the links.
 */
#include "BlockUtils/UIKit/UITextField+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadUITextField(rt::Class& cls)
{
    ns::Dictionary links;
    // In the runtime's property encoding these attributes read block type, copy, nonatomic and
    // dynamic, so the accessors are supplied at run time rather than synthesised.
    cls.addProperty("bu_shouldBeginEditingBlock", "T@?,C,N,D");
    links.set("bu_shouldBeginEditingBlock", "textFieldShouldBeginEditing:");
    cls.addProperty("bu_didBeginEditingBlock", "T@?,C,N,D");
    links.set("bu_didBeginEditingBlock", "textFieldDidBeginEditing:");
    cls.addProperty("bu_shouldEndEditingBlock", "T@?,C,N,D");
    links.set("bu_shouldEndEditingBlock", "textFieldShouldEndEditing:");
    cls.addProperty("bu_didEndEditingBlock", "T@?,C,N,D");
    links.set("bu_didEndEditingBlock", "textFieldDidEndEditing:");
    // The key is the property's name; the value is the full three-part selector.
    cls.addProperty("bu_shouldChangeCharactersInRangeWithReplacementStringBlock", "T@?,C,N,D");
    links.set("bu_shouldChangeCharactersInRangeWithReplacementStringBlock",
              "textField:shouldChangeCharactersInRange:replacementString:");
    cls.addProperty("bu_shouldClearBlock", "T@?,C,N,D");
    links.set("bu_shouldClearBlock", "textFieldShouldClear:");
    cls.addProperty("bu_shouldReturnBlock", "T@?,C,N,D");
    links.set("bu_shouldReturnBlock", "textFieldShouldReturn:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
