#pragma once

// Block properties for a web view's delegate callbacks. From start-up on (a load entry of
// UIWebView) the "delegate" goes through the dynamic delegate (BDDynamicUIWebViewDelegate): an
// assigned delegate becomes its real delegate and keeps hearing every message first, and the block
// properties stand for single protocol methods:
//   "bu_shouldStartLoadBlock" -> webView:shouldStartLoadWithRequest:navigationType:
//   "bu_didStartLoadBlock" -> webViewDidStartLoad:
//   "bu_didFinishLoadBlock" -> webViewDidFinishLoad:
//   "bu_didFinishWithErrorBlock" -> webView:didFailLoadWithError:
// Their accessors are methods of the class for the class runtime (no C++ functions).
