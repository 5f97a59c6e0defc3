#pragma once

// Block properties for a image picker's delegate callbacks. From start-up on (a load entry of
// UIImagePickerController) its "delegate" goes through the dynamic delegate
// (BDDynamicUIImagePickerControllerDelegate): an assigned delegate becomes its real delegate and
// keeps hearing every message first. The block properties stand for single protocol methods (their
// accessors are methods of the class):
//   "bu_didFinishPickingMediaBlock" (setBu_didFinishPickingMediaBlock:) ->
//   imagePickerController:didFinishPickingMediaWithInfo: "bu_didCancelBlock"
//   (setBu_didCancelBlock:) -> imagePickerControllerDidCancel:
