/*
 * Registers BDDynamicMFMessageComposeViewControllerDelegate with its one finish method and
 * conformance to the message protocol. The block for that selector is fetched once. It runs at
 * once when the real delegate took the message, or from the completion of a dismissal started
 * here.
 */
#include "BlockUtils/UIKit/BDDynamicMFMessageComposeViewControllerDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"
#include "runtime/WeakReference.h"
#include "uikit/ViewController.h"

namespace {

const rt::Selector
    kMessageComposeViewControllerDidFinish("messageComposeViewController:didFinishWithResult:");

const bool kDescribed = rt::describe<BDDynamicMFMessageComposeViewControllerDelegate>(
    "BDDynamicMFMessageComposeViewControllerDelegate",
    [](rt::ClassBuilder<BDDynamicMFMessageComposeViewControllerDelegate>& cls) {
        cls.method<&BDDynamicMFMessageComposeViewControllerDelegate::
                       messageComposeViewControllerDidFinish>(
            kMessageComposeViewControllerDidFinish.name());
        cls.conformsTo("MFMessageComposeViewControllerDelegate");
    });

} // namespace

void BDDynamicMFMessageComposeViewControllerDelegate::messageComposeViewControllerDidFinish(
    const rt::Id& composer, int result)
{
    // told is true only when a real delegate exists, responded, and received the message.
    bool told = rt::sendIfResponds(realDelegate(), kMessageComposeViewControllerDidFinish, composer,
                                   result);
    rt::BlockRef block = blockImplementationForMethod(kMessageComposeViewControllerDidFinish);
    if (told) {
        if (block)
            rt::callBlock(block, composer, result);
        return;
    }
    // Anything other than a view controller, a null composer included, returns here, so the block
    // is not run at all.
    auto* controller = dynamic_cast<ui::ViewController*>(composer.get());
    if (!controller)
        return;
    // The completion holds the composer weakly: the block gets nil once it has gone.
    rt::WeakReference weakComposer;
    weakComposer.store(composer);
    // The block and result are copied into the completion, which can run after this method has
    // returned.
    controller->dismissViewControllerAnimated(true, [weakComposer, block, result] {
        if (block)
            rt::callBlock(block, weakComposer.load(), result);
    });
}
