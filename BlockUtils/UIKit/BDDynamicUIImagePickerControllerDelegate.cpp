/*
 * Wires an image picker's finish and cancel callbacks to a dynamic delegate. Both methods hand
 * their arguments to blockutils::forwardNotification together with the selector they were
 * registered under.
 */
#include "BlockUtils/UIKit/BDDynamicUIImagePickerControllerDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

const rt::Selector
    kDidFinishPickingMediaWithInfo("imagePickerController:didFinishPickingMediaWithInfo:");
const rt::Selector kImagePickerControllerDidCancel("imagePickerControllerDidCancel:");

// Registration runs during static initialization. Each selector constant is reused in its method,
// so the forwarded selector always matches the registered one.
const bool kDescribed = rt::describe<BDDynamicUIImagePickerControllerDelegate>(
    "BDDynamicUIImagePickerControllerDelegate",
    [](rt::ClassBuilder<BDDynamicUIImagePickerControllerDelegate>& cls) {
        cls.method<&BDDynamicUIImagePickerControllerDelegate::didFinishPickingMediaWithInfo>(
            kDidFinishPickingMediaWithInfo.name());
        cls.method<&BDDynamicUIImagePickerControllerDelegate::imagePickerControllerDidCancel>(
            kImagePickerControllerDidCancel.name());
        cls.conformsTo("UIImagePickerControllerDelegate");
    });

} // namespace

void BDDynamicUIImagePickerControllerDelegate::didFinishPickingMediaWithInfo(const rt::Id& picker,
                                                                             const ns::Value& info)
{
    // The info value is passed on as received, after the picker.
    blockutils::forwardNotification(*this, kDidFinishPickingMediaWithInfo, picker, info);
}

void BDDynamicUIImagePickerControllerDelegate::imagePickerControllerDidCancel(const rt::Id& picker)
{
    blockutils::forwardNotification(*this, kImagePickerControllerDidCancel, picker);
}
