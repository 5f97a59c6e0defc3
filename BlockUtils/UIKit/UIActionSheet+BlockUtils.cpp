/*
 * Adds block-based buttons to action sheets. Runtime methods registered on UIActionSheet unwrap
 * the receiver and forward to the free functions. Button handlers live on the sheet's dynamic
 * delegate, keyed by button index, through setButtonHandler and buttonHandler. A new sheet is
 * built by sending alloc and then bu_initWithTitle: to a class object, so the class method also
 * builds subclasses. loadUIActionSheet adds four presentation block properties and links each to
 * its delegate selector.
 */
#include "BlockUtils/UIKit/UIActionSheet+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "BlockUtils/UIKit/ButtonHandlers.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/ActionSheet.h"
#include "uikit/Device.h"

namespace blockutils {

namespace {

// Passed as the file name in assertion reports.
constexpr const char* kSourceFile = "BlockUtils/UIKit/UIActionSheet+BlockUtils";
const rt::Selector
    kInit("initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:");
const rt::Selector kSetDelegate("setDelegate:");

// A receiver that is not an ActionSheet makes the reference dynamic_cast throw std::bad_cast.
ui::ActionSheet& sheetOf(const rt::Id& self)
{
    return dynamic_cast<ui::ActionSheet&>(*self);
}

// The platform initialiser with the sheet's own dynamic delegate, then that delegate assigned
// once more.
rt::Id initWithTitle(const rt::Id& self, const std::string& title)
{
    // The delegate passed to init is the receiver's dynamic delegate, taken before the initialiser
    // might answer a different object.
    rt::Id delegate(bddynamicdelegate::bu_dynamicDelegate(self));
    auto made =
        rt::msgSend<rt::Id>(self, kInit, title, delegate, ns::Value(), ns::Value(), ns::Array{});
    // When init yields nil, no delegate is set and nil is returned.
    if (made)
        rt::msgSend(made, kSetDelegate, rt::Id(bddynamicdelegate::bu_dynamicDelegate(made)));
    return made;
}

// A new sheet of `sheetClass` (the class object that received the message).
std::shared_ptr<ui::ActionSheet> sheetOfClass(const rt::Id& sheetClass, const std::string& title)
{
    static const rt::Selector kAlloc("alloc");
    static const rt::Selector kInitWithTitle("bu_initWithTitle:");
    // Both steps go through messaging, so a subclass receiving the class method gets an instance
    // of itself.
    rt::Id made = rt::msgSend<rt::Id>(sheetClass, kAlloc);
    made = rt::msgSend<rt::Id>(made, kInitWithTitle, title);
    // Null when the initialiser answered something that is not an ActionSheet.
    return std::dynamic_pointer_cast<ui::ActionSheet>(made);
}

bool phoneIdiom()
{
    const auto& device = ui::Device::currentDevice();
    // With no current device, the phone idiom is assumed.
    return !device || device->userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone;
}

// Runs during static initialisation, before any of these methods can be sent.
const bool kDescribed =
    rt::describe<ui::ActionSheet>("UIActionSheet", [](rt::ClassBuilder<ui::ActionSheet>& cls) {
        cls.method("bu_initWithTitle:", initWithTitle);
        cls.method("bu_addButtonWithTitle:handler:",
                   [](const rt::Id& self, const std::string& title, const rt::BlockRef& handler) {
                       return bu_addButtonWithTitle(sheetOf(self), title, handler);
                   });
        cls.method("bu_setDestructiveButtonWithTitle:handler:",
                   [](const rt::Id& self, const std::string& title, const rt::BlockRef& handler) {
                       return bu_setDestructiveButtonWithTitle(sheetOf(self), title, handler);
                   });
        cls.method("bu_setCancelButtonWithTitle:handler:",
                   [](const rt::Id& self, const std::string& title, const rt::BlockRef& handler) {
                       return bu_setCancelButtonWithTitle(sheetOf(self), title, handler);
                   });
        cls.method("bu_setHandler:forButtonAtIndex:",
                   [](const rt::Id& self, const rt::BlockRef& handler, long index) {
                       bu_setHandler(sheetOf(self), handler, index);
                   });
        cls.method("bu_handlerForButtonAtIndex:", [](const rt::Id& self, long index) {
            return bu_handlerForButtonAtIndex(sheetOf(self), index);
        });
        cls.method("bu_cancelBlock",
                   [](const rt::Id& self) { return bu_cancelBlock(sheetOf(self)); });
        cls.method("bu_setCancelBlock:", [](const rt::Id& self, const rt::BlockRef& block) {
            bu_setCancelBlock(sheetOf(self), block);
        });
        cls.classMethod("bu_actionSheetWithTitle:",
                        [](const rt::Id& self, const std::string& title) {
                            return rt::Id(sheetOfClass(self, title));
                        });
        // Declares protocol conformance on the class itself.
        cls.conformsTo("UIActionSheetDelegate");
    });

} // namespace

std::shared_ptr<ui::ActionSheet> bu_actionSheetWithTitle(const std::string& title)
{
    // The free function always builds a plain UIActionSheet.
    return sheetOfClass(rt::getClass("UIActionSheet")->object(), title);
}

long bu_addButtonWithTitle(ui::ActionSheet& sheet, const std::string& title,
                           const rt::BlockRef& handler)
{
    // The assertion handler may return; in that case nothing is added and no handler is stored.
    if (title.empty()) {
        rt::assertionFailure(rt::Selector("bu_addButtonWithTitle:handler:"), rt::idOf(sheet),
                             kSourceFile, 129,
                             "A button without a title cannot be added to an action sheet.");
        return -1;
    }
    long index = sheet.addButtonWithTitle(title);
    // Stored even when null, which removes any handler already kept at that index.
    bu_setHandler(sheet, handler, index);
    return index;
}

long bu_setDestructiveButtonWithTitle(ui::ActionSheet& sheet, const std::string& title,
                                      const rt::BlockRef& handler)
{
    long index = bu_addButtonWithTitle(sheet, title, handler);
    // A -1 from an empty title leaves the destructive index as it was.
    if (index >= 0)
        sheet.setDestructiveButtonIndex(static_cast<int>(index));
    return index;
}

long bu_setCancelButtonWithTitle(ui::ActionSheet& sheet, const std::string& title,
                                 const rt::BlockRef& handler)
{
    // Kept when no button is added; for example, an empty title on a tablet idiom stores the
    // handler at the existing cancel index and sets that same index again.
    long index = sheet.cancelButtonIndex();
    std::string buttonTitle = title;
    if (buttonTitle.empty() && phoneIdiom())
        buttonTitle = localizedButtonTitle("Cancel");
    if (!buttonTitle.empty())
        index = sheet.addButtonWithTitle(buttonTitle);
    bu_setHandler(sheet, handler, index);
    sheet.setCancelButtonIndex(static_cast<int>(index));
    return index;
}

void bu_setHandler(ui::ActionSheet& sheet, const rt::BlockRef& handler, long index)
{
    setButtonHandler(*bdblockdelegate::bu_ensuredDynamicDelegate(rt::idOf(sheet)), handler, index);
}

rt::BlockRef bu_handlerForButtonAtIndex(ui::ActionSheet& sheet, long index)
{
    return buttonHandler(*bddynamicdelegate::bu_dynamicDelegate(rt::idOf(sheet)), index);
}

rt::BlockRef bu_cancelBlock(ui::ActionSheet& sheet)
{
    // Follows whatever the cancel index is now; moving the cancel index later leaves the handler
    // at the old index.
    return bu_handlerForButtonAtIndex(sheet, sheet.cancelButtonIndex());
}

void bu_setCancelBlock(ui::ActionSheet& sheet, const rt::BlockRef& block)
{
    // The block goes to the current cancel index even if no cancel button has been set.
    bu_setHandler(sheet, block, sheet.cancelButtonIndex());
}

} // namespace blockutils

// From start-up on, the sheet's delegate goes through its dynamic delegate, and the block
// properties stand for the protocol's notification methods.
void blockutils::loadUIActionSheet(rt::Class& cls)
{
    cls.addProperty("bu_willShowBlock", "T@?,C,N,D,Sbu_setWillShowBlock:");
    cls.addProperty("bu_didShowBlock", "T@?,C,N,D,Sbu_setDidShowBlock:");
    cls.addProperty("bu_willDismissBlock", "T@?,C,N,D,Sbu_setWillDismissBlock:");
    cls.addProperty("bu_didDismissBlock", "T@?,C,N,D,Sbu_setDidDismissBlock:");
    // The properties above have no storage; they work only once they are linked through the
    // dynamic delegate below.
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    // Each key is a property name declared above and each value the protocol selector that
    // property answers.
    bdblockdelegate::bu_linkDelegateMethods(
        cls, ns::Dictionary{
                 {"bu_willShowBlock", "willPresentActionSheet:"},
                 {"bu_didShowBlock", "didPresentActionSheet:"},
                 {"bu_willDismissBlock", "actionSheet:willDismissWithButtonIndex:"},
                 {"bu_didDismissBlock", "actionSheet:didDismissWithButtonIndex:"},
             });
}
