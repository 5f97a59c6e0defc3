#pragma once

// The dynamic delegate of a preview controller (protocol "QLPreviewControllerDelegate"). Its
// methods are methods of its runtime class, so the platform always calls them; each passes the
// message to the real delegate first (when it responds) and then runs the block registered for its
// selector. The answers are the block's when one is set (the last word), else the real delegate's,
// else the zero rectangle, nil and YES.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Value.h"
#include "uikit/RuntimeTypes.h"
#include "uikit/View.h"

class BDDynamicQLPreviewControllerDelegate : public BDDynamicDelegate {
public:
    ui::Rect frameForPreviewItem(const rt::Id& preview, const rt::Id& item,
                                 ui::ViewRef* sourceView);
    rt::Id transitionImageForPreviewItem(const rt::Id& preview, const rt::Id& item,
                                         ui::Rect* contentRect);
    bool shouldOpenURL(const rt::Id& preview, const rt::Id& url, const rt::Id& item);
    void previewControllerWillDismiss(const rt::Id& preview);
    void previewControllerDidDismiss(const rt::Id& preview);

    std::string className() const override { return "BDDynamicQLPreviewControllerDelegate"; }
};
