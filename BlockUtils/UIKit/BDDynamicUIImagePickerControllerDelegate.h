#pragma once

// The dynamic delegate of a image picker (protocol "UIImagePickerControllerDelegate"). Its methods
// are methods of its runtime class, so the platform always calls them; each passes the message to
// the real delegate first (when it responds) and then runs the block registered for its selector.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Value.h"

class BDDynamicUIImagePickerControllerDelegate : public BDDynamicDelegate {
public:
    void didFinishPickingMediaWithInfo(const rt::Id& picker, const ns::Value& info);
    void imagePickerControllerDidCancel(const rt::Id& picker);

    std::string className() const override { return "BDDynamicUIImagePickerControllerDelegate"; }
};
