#pragma once

// Block properties for a message composer's delegate callbacks. From start-up on (a load entry of
// MFMessageComposeViewController) its "messageComposeDelegate" goes through the dynamic delegate
// (BDDynamicMFMessageComposeViewControllerDelegate): an assigned delegate becomes its real delegate
// and keeps hearing every message first. The block properties stand for single protocol methods
// (their accessors are methods of the class):
//   "bu_completionBlock" (bu_setCompletionBlock:) ->
//   messageComposeViewController:didFinishWithResult:
