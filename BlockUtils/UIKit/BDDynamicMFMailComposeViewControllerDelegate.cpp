/*
 * Registers BDDynamicMFMailComposeViewControllerDelegate with its one finish method and
 * conformance to the mail protocol. The method looks up the block for its selector once and uses
 * it in both branches: called at once when the real delegate took the message, or later from the
 * dismissal's completion.
 */
#include "BlockUtils/UIKit/BDDynamicMFMailComposeViewControllerDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"
#include "runtime/WeakReference.h"
#include "uikit/ViewController.h"

namespace {

const rt::Selector
    kMailComposeControllerDidFinish("mailComposeController:didFinishWithResult:error:");

const bool kDescribed = rt::describe<BDDynamicMFMailComposeViewControllerDelegate>(
    "BDDynamicMFMailComposeViewControllerDelegate",
    [](rt::ClassBuilder<BDDynamicMFMailComposeViewControllerDelegate>& cls) {
        cls.method<&BDDynamicMFMailComposeViewControllerDelegate::mailComposeControllerDidFinish>(
            kMailComposeControllerDidFinish.name());
        cls.conformsTo("MFMailComposeViewControllerDelegate");
    });

} // namespace

void BDDynamicMFMailComposeViewControllerDelegate::mailComposeControllerDidFinish(
    const rt::Id& composer, int result, const rt::Id& error)
{
    // told records whether a real delegate exists and responded, and so got the message.
    bool told = rt::sendIfResponds(realDelegate(), kMailComposeControllerDidFinish, composer,
                                   result, error);
    rt::BlockRef block = blockImplementationForMethod(kMailComposeControllerDidFinish);
    if (told) {
        if (block)
            rt::callBlock(block, composer, result, error);
        return;
    }
    // A composer that is not a view controller, null included, is neither dismissed nor reported
    // to the block.
    auto* controller = dynamic_cast<ui::ViewController*>(composer.get());
    if (!controller)
        return;
    // The completion holds the composer weakly: the block gets nil once it has gone.
    rt::WeakReference weakComposer;
    weakComposer.store(composer);
    // The block, result and error are captured by value, so the completion still has them after
    // this method has returned.
    controller->dismissViewControllerAnimated(true, [weakComposer, block, result, error] {
        if (block)
            rt::callBlock(block, weakComposer.load(), result, error);
    });
}
