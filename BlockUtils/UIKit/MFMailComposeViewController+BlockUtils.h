#pragma once

// Block properties for a mail composer's delegate callbacks. From start-up on (a load entry of
// MFMailComposeViewController) its "mailComposeDelegate" goes through the dynamic delegate
// (BDDynamicMFMailComposeViewControllerDelegate): an assigned delegate becomes its real delegate
// and keeps hearing every message first. The block properties stand for single protocol methods
// (their accessors are methods of the class):
//   "bu_completionBlock" (bu_setCompletionBlock:) ->
//   mailComposeController:didFinishWithResult:error:
