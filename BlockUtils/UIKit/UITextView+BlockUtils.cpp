/*
 * Adds nine block properties to the text view class at load time and maps each in links to the
 * delegate selector it stands for. It then registers the dynamic delegate and links the methods,
 * in the same shape as the text field loader but with text view selectors.
 */
#include "BlockUtils/UIKit/UITextView+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadUITextView(rt::Class& cls)
{
    ns::Dictionary links;
    // In the runtime's property encoding these attributes read block type, copy, nonatomic and
    // dynamic, so the accessors are not synthesised here.
    cls.addProperty("bu_shouldBeginEditingBlock", "T@?,C,N,D");
    links.set("bu_shouldBeginEditingBlock", "textViewShouldBeginEditing:");
    cls.addProperty("bu_didBeginEditingBlock", "T@?,C,N,D");
    links.set("bu_didBeginEditingBlock", "textViewDidBeginEditing:");
    cls.addProperty("bu_shouldEndEditingBlock", "T@?,C,N,D");
    links.set("bu_shouldEndEditingBlock", "textViewShouldEndEditing:");
    cls.addProperty("bu_didEndEditingBlock", "T@?,C,N,D");
    links.set("bu_didEndEditingBlock", "textViewDidEndEditing:");
    // Its name mentions characters, but it is linked to
    // textView:shouldChangeTextInRange:replacementText:.
    cls.addProperty("bu_shouldChangeCharactersInRangeWithReplacementTextBlock", "T@?,C,N,D");
    links.set("bu_shouldChangeCharactersInRangeWithReplacementTextBlock",
              "textView:shouldChangeTextInRange:replacementText:");
    cls.addProperty("bu_didChangeBlock", "T@?,C,N,D");
    links.set("bu_didChangeBlock", "textViewDidChange:");
    cls.addProperty("bu_didChangeSelecionBlock", "T@?,C,N,D");
    links.set("bu_didChangeSelecionBlock", "textViewDidChangeSelection:");
    cls.addProperty("bu_shouldInteractWithTextAttachmentInRangeBlock", "T@?,C,N,D");
    links.set("bu_shouldInteractWithTextAttachmentInRangeBlock",
              "textView:shouldInteractWithTextAttachment:inRange:");
    cls.addProperty("bu_shouldInteractWithURLInRangeBlock", "T@?,C,N,D");
    links.set("bu_shouldInteractWithURLInRangeBlock", "textView:shouldInteractWithURL:inRange:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
