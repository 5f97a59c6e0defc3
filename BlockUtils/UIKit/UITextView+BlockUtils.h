#pragma once

// Block properties for a text view's delegate callbacks. From start-up on (a load entry of
// UITextView) the "delegate" goes through the dynamic delegate (BDDynamicUITextViewDelegate): an
// assigned delegate becomes its real delegate and keeps hearing every message first, and the block
// properties stand for single protocol methods:
//   "bu_shouldBeginEditingBlock" -> textViewShouldBeginEditing:
//   "bu_didBeginEditingBlock" -> textViewDidBeginEditing:
//   "bu_shouldEndEditingBlock" -> textViewShouldEndEditing:
//   "bu_didEndEditingBlock" -> textViewDidEndEditing:
//   "bu_shouldChangeCharactersInRangeWithReplacementTextBlock" ->
//   textView:shouldChangeTextInRange:replacementText: "bu_didChangeBlock" -> textViewDidChange:
//   "bu_didChangeSelecionBlock" -> textViewDidChangeSelection:
//   "bu_shouldInteractWithTextAttachmentInRangeBlock" ->
//   textView:shouldInteractWithTextAttachment:inRange: "bu_shouldInteractWithURLInRangeBlock" ->
//   textView:shouldInteractWithURL:inRange:
// Their accessors are methods of the class for the class runtime (no C++ functions).
