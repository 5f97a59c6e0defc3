#pragma once

// The dynamic delegate of a text view (protocol "UITextViewDelegate"). Every protocol method below
// is a method of its runtime class, so the platform always calls it: a did-method passes the
// message to the real delegate, then runs the block registered for its selector; a should-method
// answers YES, else the real delegate's answer, AND the block's result.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

class BDDynamicUITextViewDelegate : public BDDynamicDelegate {
public:
    bool shouldBeginEditing(const rt::Id& textView);
    void didBeginEditing(const rt::Id& textView);
    bool shouldEndEditing(const rt::Id& textView);
    void didEndEditing(const rt::Id& textView);
    bool shouldChangeText(const rt::Id& textView, ns::Range range, const std::string& replacement);
    void didChange(const rt::Id& textView);
    void didChangeSelection(const rt::Id& textView);
    bool shouldInteractWithTextAttachment(const rt::Id& textView, const ns::Value& attachment,
                                          ns::Range range);
    bool shouldInteractWithURL(const rt::Id& textView, const ns::Value& url, ns::Range range);

    std::string className() const override { return "BDDynamicUITextViewDelegate"; }
};
