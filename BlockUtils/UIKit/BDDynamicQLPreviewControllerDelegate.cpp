/*
 * Registers BDDynamicQLPreviewControllerDelegate with five preview callbacks under
 * QLPreviewControllerDelegate conformance. The three question methods share one shape. The real
 * delegate's answer, or a default when it does not respond, is taken first; a registered block
 * then replaces it. So the real delegate still gets the message, but the block has the last word.
 * The two dismissal notices go to the shared forwarding helper.
 */
#include "BlockUtils/UIKit/BDDynamicQLPreviewControllerDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

const rt::Selector kFrameForPreviewItem("previewController:frameForPreviewItem:inSourceView:");
const rt::Selector
    kTransitionImageForPreviewItem("previewController:transitionImageForPreviewItem:contentRect:");
const rt::Selector kShouldOpenURL("previewController:shouldOpenURL:forPreviewItem:");
const rt::Selector kPreviewControllerWillDismiss("previewControllerWillDismiss:");
const rt::Selector kPreviewControllerDidDismiss("previewControllerDidDismiss:");

const bool kDescribed = rt::describe<BDDynamicQLPreviewControllerDelegate>(
    "BDDynamicQLPreviewControllerDelegate",
    [](rt::ClassBuilder<BDDynamicQLPreviewControllerDelegate>& cls) {
        cls.method<&BDDynamicQLPreviewControllerDelegate::frameForPreviewItem>(
            kFrameForPreviewItem.name());
        cls.method<&BDDynamicQLPreviewControllerDelegate::transitionImageForPreviewItem>(
            kTransitionImageForPreviewItem.name());
        cls.method<&BDDynamicQLPreviewControllerDelegate::shouldOpenURL>(kShouldOpenURL.name());
        cls.method<&BDDynamicQLPreviewControllerDelegate::previewControllerWillDismiss>(
            kPreviewControllerWillDismiss.name());
        cls.method<&BDDynamicQLPreviewControllerDelegate::previewControllerDidDismiss>(
            kPreviewControllerDidDismiss.name());
        cls.conformsTo("QLPreviewControllerDelegate");
    });

} // namespace

ui::Rect BDDynamicQLPreviewControllerDelegate::frameForPreviewItem(const rt::Id& preview,
                                                                   const rt::Id& item,
                                                                   ui::ViewRef* sourceView)
{
    // The default is an empty rect. Example: when a real delegate answers one frame and a block
    // answers another, both are called and the block's frame is returned.
    ui::Rect answer =
        rt::askIfResponds<ui::Rect>(realDelegate(), kFrameForPreviewItem, preview, item, sourceView)
            .value_or(ui::Rect());
    if (auto block = blockImplementationForMethod(kFrameForPreviewItem))
        answer = rt::callBlock<ui::Rect>(block, preview, item, sourceView);
    return answer;
}

rt::Id BDDynamicQLPreviewControllerDelegate::transitionImageForPreviewItem(const rt::Id& preview,
                                                                           const rt::Id& item,
                                                                           ui::Rect* contentRect)
{
    // The default is a null image. contentRect is shared in the same way, so the block's write
    // comes last.
    rt::Id answer = rt::askIfResponds<rt::Id>(realDelegate(), kTransitionImageForPreviewItem,
                                              preview, item, contentRect)
                        .value_or(rt::Id());
    if (auto block = blockImplementationForMethod(kTransitionImageForPreviewItem))
        answer = rt::callBlock<rt::Id>(block, preview, item, contentRect);
    return answer;
}

bool BDDynamicQLPreviewControllerDelegate::shouldOpenURL(const rt::Id& preview, const rt::Id& url,
                                                         const rt::Id& item)
{
    // With neither a responding real delegate nor a block, the answer is YES.
    bool answer =
        rt::askIfResponds<bool>(realDelegate(), kShouldOpenURL, preview, url, item).value_or(true);
    if (auto block = blockImplementationForMethod(kShouldOpenURL))
        answer = rt::callBlock<bool>(block, preview, url, item);
    return answer;
}

void BDDynamicQLPreviewControllerDelegate::previewControllerWillDismiss(const rt::Id& preview)
{
    // Both dismissal notices use the helper with their own selector, so each reaches only the
    // block registered for it.
    blockutils::forwardNotification(*this, kPreviewControllerWillDismiss, preview);
}

void BDDynamicQLPreviewControllerDelegate::previewControllerDidDismiss(const rt::Id& preview)
{
    blockutils::forwardNotification(*this, kPreviewControllerDidDismiss, preview);
}
