/*
 * Wires a text view's callbacks to a dynamic delegate. Five yes/no questions (editing start and
 * end, text change, attachment and link interaction) return blockutils::forwardShould's answer.
 * Four notifications go through blockutils::forwardNotification. Each method passes the selector
 * constant it was registered under, so the runtime method, the real delegate's method and the
 * registered block share one name.
 */
#include "BlockUtils/UIKit/BDDynamicUITextViewDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

// Three selectors here take three arguments. The colons in each must match the parameter count of
// the method registered under it and of the block looked up by it.
const rt::Selector kShouldBeginEditing("textViewShouldBeginEditing:");
const rt::Selector kDidBeginEditing("textViewDidBeginEditing:");
const rt::Selector kShouldEndEditing("textViewShouldEndEditing:");
const rt::Selector kDidEndEditing("textViewDidEndEditing:");
const rt::Selector kShouldChangeText("textView:shouldChangeTextInRange:replacementText:");
const rt::Selector kDidChange("textViewDidChange:");
const rt::Selector kDidChangeSelection("textViewDidChangeSelection:");
const rt::Selector
    kShouldInteractWithTextAttachment("textView:shouldInteractWithTextAttachment:inRange:");
const rt::Selector kShouldInteractWithURL("textView:shouldInteractWithURL:inRange:");

// Registers the nine methods during static initialization; the bool only holds rt::describe's
// result.
const bool kDescribed = rt::describe<BDDynamicUITextViewDelegate>(
    "BDDynamicUITextViewDelegate", [](rt::ClassBuilder<BDDynamicUITextViewDelegate>& cls) {
        cls.method<&BDDynamicUITextViewDelegate::shouldBeginEditing>(kShouldBeginEditing.name());
        cls.method<&BDDynamicUITextViewDelegate::didBeginEditing>(kDidBeginEditing.name());
        cls.method<&BDDynamicUITextViewDelegate::shouldEndEditing>(kShouldEndEditing.name());
        cls.method<&BDDynamicUITextViewDelegate::didEndEditing>(kDidEndEditing.name());
        cls.method<&BDDynamicUITextViewDelegate::shouldChangeText>(kShouldChangeText.name());
        cls.method<&BDDynamicUITextViewDelegate::didChange>(kDidChange.name());
        cls.method<&BDDynamicUITextViewDelegate::didChangeSelection>(kDidChangeSelection.name());
        cls.method<&BDDynamicUITextViewDelegate::shouldInteractWithTextAttachment>(
            kShouldInteractWithTextAttachment.name());
        cls.method<&BDDynamicUITextViewDelegate::shouldInteractWithURL>(
            kShouldInteractWithURL.name());
    });

} // namespace

bool BDDynamicUITextViewDelegate::shouldBeginEditing(const rt::Id& textView)
{
    return blockutils::forwardShould(*this, kShouldBeginEditing, textView);
}

void BDDynamicUITextViewDelegate::didBeginEditing(const rt::Id& textView)
{
    blockutils::forwardNotification(*this, kDidBeginEditing, textView);
}

bool BDDynamicUITextViewDelegate::shouldEndEditing(const rt::Id& textView)
{
    return blockutils::forwardShould(*this, kShouldEndEditing, textView);
}

void BDDynamicUITextViewDelegate::didEndEditing(const rt::Id& textView)
{
    blockutils::forwardNotification(*this, kDidEndEditing, textView);
}

bool BDDynamicUITextViewDelegate::shouldChangeText(const rt::Id& textView, ns::Range range,
                                                   const std::string& replacement)
{
    // The range and replacement text pass through unchanged, after the text view.
    return blockutils::forwardShould(*this, kShouldChangeText, textView, range, replacement);
}

void BDDynamicUITextViewDelegate::didChange(const rt::Id& textView)
{
    // Notifications only forward and return nothing to the text view.
    blockutils::forwardNotification(*this, kDidChange, textView);
}

void BDDynamicUITextViewDelegate::didChangeSelection(const rt::Id& textView)
{
    blockutils::forwardNotification(*this, kDidChangeSelection, textView);
}

bool BDDynamicUITextViewDelegate::shouldInteractWithTextAttachment(const rt::Id& textView,
                                                                   const ns::Value& attachment,
                                                                   ns::Range range)
{
    // The attachment and its range pass through in the selector's order: text view, attachment,
    // range.
    return blockutils::forwardShould(*this, kShouldInteractWithTextAttachment, textView, attachment,
                                     range);
}

bool BDDynamicUITextViewDelegate::shouldInteractWithURL(const rt::Id& textView,
                                                        const ns::Value& url, ns::Range range)
{
    // The URL stays an ns::Value and is forwarded as received, together with its range.
    return blockutils::forwardShould(*this, kShouldInteractWithURL, textView, url, range);
}
