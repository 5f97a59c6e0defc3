/*
 * Wires a web view's load callbacks to a dynamic delegate. The should-start question returns
 * blockutils::forwardShould's answer, while the start, finish and fail notifications go through
 * blockutils::forwardNotification under their registered selectors.
 */
#include "BlockUtils/UIKit/BDDynamicUIWebViewDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

const rt::Selector kShouldStartLoad("webView:shouldStartLoadWithRequest:navigationType:");
const rt::Selector kDidStartLoad("webViewDidStartLoad:");
const rt::Selector kDidFinishLoad("webViewDidFinishLoad:");
const rt::Selector kDidFailLoad("webView:didFailLoadWithError:");

// Registers the four methods during static initialization; the bool only holds rt::describe's
// result.
const bool kDescribed = rt::describe<BDDynamicUIWebViewDelegate>(
    "BDDynamicUIWebViewDelegate", [](rt::ClassBuilder<BDDynamicUIWebViewDelegate>& cls) {
        cls.method<&BDDynamicUIWebViewDelegate::shouldStartLoad>(kShouldStartLoad.name());
        cls.method<&BDDynamicUIWebViewDelegate::didStartLoad>(kDidStartLoad.name());
        cls.method<&BDDynamicUIWebViewDelegate::didFinishLoad>(kDidFinishLoad.name());
        cls.method<&BDDynamicUIWebViewDelegate::didFailLoad>(kDidFailLoad.name());
        cls.conformsTo("UIWebViewDelegate");
    });

} // namespace

bool BDDynamicUIWebViewDelegate::shouldStartLoad(const rt::Id& webView, const rt::Id& request,
                                                 long navigationType)
{
    // The navigation type travels unchanged as a plain long after the request.
    return blockutils::forwardShould(*this, kShouldStartLoad, webView, request, navigationType);
}

void BDDynamicUIWebViewDelegate::didStartLoad(const rt::Id& webView)
{
    blockutils::forwardNotification(*this, kDidStartLoad, webView);
}

void BDDynamicUIWebViewDelegate::didFinishLoad(const rt::Id& webView)
{
    blockutils::forwardNotification(*this, kDidFinishLoad, webView);
}

void BDDynamicUIWebViewDelegate::didFailLoad(const rt::Id& webView, const rt::Id& error)
{
    // The error is forwarded as received, after the web view.
    blockutils::forwardNotification(*this, kDidFailLoad, webView, error);
}
