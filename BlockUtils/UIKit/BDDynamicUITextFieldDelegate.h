#pragma once

// The dynamic delegate of a text field (protocol "UITextFieldDelegate"). Every protocol method
// below is a method of its runtime class, so the platform always calls it: a did-method passes the
// message to the real delegate, then runs the block registered for its selector; a should-method
// answers YES, else the real delegate's answer, AND the block's result.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

class BDDynamicUITextFieldDelegate : public BDDynamicDelegate {
public:
    bool shouldBeginEditing(const rt::Id& textField);
    void didBeginEditing(const rt::Id& textField);
    bool shouldEndEditing(const rt::Id& textField);
    void didEndEditing(const rt::Id& textField);
    bool shouldChangeCharacters(const rt::Id& textField, ns::Range range,
                                const std::string& replacement);
    bool shouldClear(const rt::Id& textField);
    bool shouldReturn(const rt::Id& textField);

    std::string className() const override { return "BDDynamicUITextFieldDelegate"; }
};
