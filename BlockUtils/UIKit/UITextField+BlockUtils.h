#pragma once

// Block properties for a text field's delegate callbacks. From start-up on (a load entry of
// UITextField) the "delegate" goes through the dynamic delegate (BDDynamicUITextFieldDelegate): an
// assigned delegate becomes its real delegate and keeps hearing every message first, and the block
// properties stand for single protocol methods:
//   "bu_shouldBeginEditingBlock" -> textFieldShouldBeginEditing:
//   "bu_didBeginEditingBlock" -> textFieldDidBeginEditing:
//   "bu_shouldEndEditingBlock" -> textFieldShouldEndEditing:
//   "bu_didEndEditingBlock" -> textFieldDidEndEditing:
//   "bu_shouldChangeCharactersInRangeWithReplacementStringBlock" ->
//   textField:shouldChangeCharactersInRange:replacementString: "bu_shouldClearBlock" ->
//   textFieldShouldClear: "bu_shouldReturnBlock" -> textFieldShouldReturn:
// Their accessors are methods of the class for the class runtime (no C++ functions).
