#pragma once

// Block properties for a preview controller's delegate callbacks. From start-up on (a load entry of
// QLPreviewController) its "delegate" goes through the dynamic delegate
// (BDDynamicQLPreviewControllerDelegate): an assigned delegate becomes its real delegate and keeps
// hearing every message first. The block properties stand for single protocol methods (their
// accessors are methods of the class):
//   "bu_frameForPreviewItem" (bu_setFrameForPreviewItemInSourceView:) ->
//   previewController:frameForPreviewItem:inSourceView: "bu_transitionImageForPreviewItem"
//   (bu_setTransitionImageForPreviewItem:) ->
//   previewController:transitionImageForPreviewItem:contentRect: "bu_shouldOpenURLForPreviewItem"
//   (bu_setShouldOpenURLForPreviewItem:) -> previewController:shouldOpenURL:forPreviewItem:
//   "bu_willDismissBlock" (bu_setWillDismissBlock:) -> previewControllerWillDismiss:
//   "bu_didDismissBlock" (bu_setDidDismissBlock:) -> previewControllerDidDismiss:
