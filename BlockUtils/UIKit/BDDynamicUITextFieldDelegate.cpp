/*
 * Wires a text field's editing callbacks to a dynamic delegate. Five questions go through
 * blockutils::forwardShould and two notifications go through blockutils::forwardNotification. Each
 * passes the same selector constant used at registration, so the real delegate's method and the
 * block are found under one name.
 */
#include "BlockUtils/UIKit/BDDynamicUITextFieldDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

const rt::Selector kShouldBeginEditing("textFieldShouldBeginEditing:");
const rt::Selector kDidBeginEditing("textFieldDidBeginEditing:");
const rt::Selector kShouldEndEditing("textFieldShouldEndEditing:");
const rt::Selector kDidEndEditing("textFieldDidEndEditing:");
const rt::Selector
    kShouldChangeCharacters("textField:shouldChangeCharactersInRange:replacementString:");
const rt::Selector kShouldClear("textFieldShouldClear:");
const rt::Selector kShouldReturn("textFieldShouldReturn:");

// Registers each method under its selector during static initialization; the bool only holds
// rt::describe's result.
const bool kDescribed = rt::describe<BDDynamicUITextFieldDelegate>(
    "BDDynamicUITextFieldDelegate", [](rt::ClassBuilder<BDDynamicUITextFieldDelegate>& cls) {
        cls.method<&BDDynamicUITextFieldDelegate::shouldBeginEditing>(kShouldBeginEditing.name());
        cls.method<&BDDynamicUITextFieldDelegate::didBeginEditing>(kDidBeginEditing.name());
        cls.method<&BDDynamicUITextFieldDelegate::shouldEndEditing>(kShouldEndEditing.name());
        cls.method<&BDDynamicUITextFieldDelegate::didEndEditing>(kDidEndEditing.name());
        cls.method<&BDDynamicUITextFieldDelegate::shouldChangeCharacters>(
            kShouldChangeCharacters.name());
        cls.method<&BDDynamicUITextFieldDelegate::shouldClear>(kShouldClear.name());
        cls.method<&BDDynamicUITextFieldDelegate::shouldReturn>(kShouldReturn.name());
    });

} // namespace

bool BDDynamicUITextFieldDelegate::shouldBeginEditing(const rt::Id& textField)
{
    // Returned as forwardShould answers it, with no default added here. The other questions below
    // follow the same path.
    return blockutils::forwardShould(*this, kShouldBeginEditing, textField);
}

void BDDynamicUITextFieldDelegate::didBeginEditing(const rt::Id& textField)
{
    blockutils::forwardNotification(*this, kDidBeginEditing, textField);
}

bool BDDynamicUITextFieldDelegate::shouldEndEditing(const rt::Id& textField)
{
    return blockutils::forwardShould(*this, kShouldEndEditing, textField);
}

void BDDynamicUITextFieldDelegate::didEndEditing(const rt::Id& textField)
{
    // Notifications only forward and return nothing to the text field.
    blockutils::forwardNotification(*this, kDidEndEditing, textField);
}

bool BDDynamicUITextFieldDelegate::shouldChangeCharacters(const rt::Id& textField, ns::Range range,
                                                          const std::string& replacement)
{
    // The range and replacement string reach forwardShould unchanged, in the selector's order
    // after the text field.
    return blockutils::forwardShould(*this, kShouldChangeCharacters, textField, range, replacement);
}

bool BDDynamicUITextFieldDelegate::shouldClear(const rt::Id& textField)
{
    return blockutils::forwardShould(*this, kShouldClear, textField);
}

bool BDDynamicUITextFieldDelegate::shouldReturn(const rt::Id& textField)
{
    return blockutils::forwardShould(*this, kShouldReturn, textField);
}
