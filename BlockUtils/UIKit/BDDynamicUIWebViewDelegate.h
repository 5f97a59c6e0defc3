#pragma once

// The dynamic delegate of a web view (protocol "UIWebViewDelegate"). Every protocol method below is
// a method of its runtime class, so the platform always calls it: a did-method passes the message
// to the real delegate, then runs the block registered for its selector; a should-method answers
// YES, else the real delegate's answer, AND the block's result.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

class BDDynamicUIWebViewDelegate : public BDDynamicDelegate {
public:
    bool shouldStartLoad(const rt::Id& webView, const rt::Id& request, long navigationType);
    void didStartLoad(const rt::Id& webView);
    void didFinishLoad(const rt::Id& webView);
    void didFailLoad(const rt::Id& webView, const rt::Id& error);

    std::string className() const override { return "BDDynamicUIWebViewDelegate"; }
};
