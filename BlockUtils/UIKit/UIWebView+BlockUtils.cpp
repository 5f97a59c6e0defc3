/*
 * Declares four block-typed properties on the web view class, each paired in a dictionary with the
 * one delegate selector it answers. It then turns on the dynamic delegate for the class and links
 * those pairs, so a block assigned to a property answers that protocol message.
 */
#include "BlockUtils/UIKit/UIWebView+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Value.h"
#include "runtime/Class.h"

namespace {} // namespace

void blockutils::loadUIWebView(rt::Class& cls)
{
    ns::Dictionary links;
    // The attribute string follows the Objective-C property encoding: a block type (@?), copied
    // (C), nonatomic (N), dynamic (D), with the named custom setter (S...).
    cls.addProperty("bu_shouldStartLoadBlock", "T@?,C,N,D,Sbu_setShouldStartLoadBlock:");
    links.set("bu_shouldStartLoadBlock", "webView:shouldStartLoadWithRequest:navigationType:");
    cls.addProperty("bu_didStartLoadBlock", "T@?,C,N,D,Sbu_setDidStartLoadBlock:");
    links.set("bu_didStartLoadBlock", "webViewDidStartLoad:");
    cls.addProperty("bu_didFinishLoadBlock", "T@?,C,N,D,Sbu_setDidFinishLoadBlock:");
    links.set("bu_didFinishLoadBlock", "webViewDidFinishLoad:");
    cls.addProperty("bu_didFinishWithErrorBlock", "T@?,C,N,D,Sbu_setDidFinishWithErrorBlock:");
    links.set("bu_didFinishWithErrorBlock", "webView:didFailLoadWithError:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
