#pragma once

// The automation API's reach into what the system shows and fingers do beyond one touch: the
// person picks a photo in (or cancels) the image picker on screen, pinches a view, taps beside
// a popover. Like the rest of ui::testing, each call answers a Result saying in one line what
// went wrong. Main thread only.

#include "uikit/Automation.h"

namespace ns {
class Data;
}

namespace ui {
class ImagePickerController;
}

namespace ui::testing {

/// The image picker presented at the top of the key window, or null.
std::shared_ptr<ImagePickerController> visibleImagePicker();
/// The person picks (or takes) `image` in the picker on screen.
Result pickImage(const ImageRef& image);
/// The same with the bytes of a photo file (JPEG, PNG...), decoded as the library would; its
/// orientation tag gives the image's orientation.
Result pickImage(const ns::Data& photoFile);
/// The person taps the picker's Cancel button.
Result cancelImagePicker();

/// Two fingers on the view pinch to `scale` (2: twice as far apart) in `steps` moves, through
/// the first pinch recognizer of the view or its ancestors.
Result pinch(const ViewRef& view, double scale, int steps = 5);

/// A tap on the window beside the popover that shows, as a person dismisses it.
Result tapOutsidePopover();

} // namespace ui::testing
