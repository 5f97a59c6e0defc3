#pragma once

// Geometry and tree conveniences on every view: frame edges, sizes and centre by component,
// positions summed up the tree, searches up and down the tree by class, centring in the
// superview, a gradient underlay, a snapshot image, a copy through keyed archiving, loading a
// view from its class's interface file, and corners of a transformed view. Frame values are in
// the superview's coordinates, in points. Main thread only, as every view.

#include <memory>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/Nib.h"
#include "uikit/View.h"

namespace rz {

double left(const ui::View& view);
/// Moves the view; its size is kept.
void setLeft(ui::View& view, double left);
double top(const ui::View& view);
void setTop(ui::View& view, double top);
/// Left plus width.
double right(const ui::View& view);
/// Moves the view so that its right edge is at `right`; its size is kept.
void setRight(ui::View& view, double right);
double bottom(const ui::View& view);
void setBottom(ui::View& view, double bottom);
double width(const ui::View& view);
/// Resizes the view; its origin is kept.
void setWidth(ui::View& view, double width);
double height(const ui::View& view);
void setHeight(ui::View& view, double height);
ui::Point origin(const ui::View& view);
void setOrigin(ui::View& view, ui::Point origin);
ui::Size size(const ui::View& view);
void setSize(ui::View& view, ui::Size size);
double centerX(const ui::View& view);
void setCenterX(ui::View& view, double centerX);
double centerY(const ui::View& view);
void setCenterY(ui::View& view, double centerY);

/// The sum of left (top) over the view and every ancestor up to the root.
double screenX(const ui::View& view);
double screenY(const ui::View& view);
/// The sums of left and top from the view up to `other`, `other`'s own not added (up to the
/// root when `other` is not an ancestor); (0, 0) when the view is `other`.
ui::Point offsetFromView(const ui::View& view, const ui::View* other);

/// The view itself when it is a T, else the first T of a depth-first search of its subviews in
/// their order; null when there is none.
template <class T> std::shared_ptr<T> descendantOrSelfWithClass(ui::View& view)
{
    if (auto self = std::dynamic_pointer_cast<T>(view.shared_from_this()))
        return self;
    for (const ui::ViewRef& subview : std::vector<ui::ViewRef>(view.subviews())) {
        if (auto found = descendantOrSelfWithClass<T>(*subview))
            return found;
    }
    return nullptr;
}

/// The view itself when it is a T, else the nearest ancestor that is one; null at the root.
template <class T> std::shared_ptr<T> ancestorOrSelfWithClass(ui::View& view)
{
    for (ui::ViewRef current = std::static_pointer_cast<ui::View>(view.shared_from_this()); current;
         current = current->superview()) {
        if (auto found = std::dynamic_pointer_cast<T>(current))
            return found;
    }
    return nullptr;
}

/// Takes the last subview out, again and again, until none is left.
void removeAllSubviews(ui::View& view);
/// left = superview width / 2 - width / 2 (a missing superview counts as 0 wide).
void horizontalCenterInSuperview(ui::View& view);
/// top = superview height / 2 - height / 2 (a missing superview counts as 0 high).
void verticalCenterInSuperview(ui::View& view);
void centerInSuperview(ui::View& view);

/// Puts a new gradient layer of the first two colours (at least two are needed), from `start`
/// to `end` in the layer's unit coordinates, with the frame, below every other sublayer.
void insertGradient(ui::View& view, const std::vector<ui::Color>& colors, const ui::Rect& frame,
                    ui::Point start, ui::Point end);
/// A picture of the view's bounds and everything in it, at the main screen's scale.
ui::ImageRef screenShotImage(ui::View& view);
/// A copy of the view and its subviews made by archiving and unarchiving it; null when a view
/// of the tree has no keyed coding.
ui::ViewRef duplicate(const ui::View& view);

/// The first top-level object of class T (or a subclass) in the interface file named after T
/// (its UI_CLASS name); null when the file holds none.
template <class T> std::shared_ptr<T> instanceFromNib()
{
    return ui::Nib::firstObjectOfClass<T>(ui::ClassRegistry::nameOf<T>());
}

/// The frame the view has without its transform.
ui::Rect originalFrame(ui::View& view);
/// point - centre.
ui::Point centerOffset(const ui::View& view, ui::Point point);
/// point + centre.
ui::Point pointRelativeToCenter(const ui::View& view, ui::Point point);
/// The point turned by the view's transform about its centre.
ui::Point newPointInView(const ui::View& view, ui::Point point);
/// The corners of originalFrame, each through newPointInView.
ui::Point newTopLeft(ui::View& view);
ui::Point newTopRight(ui::View& view);
ui::Point newBottomLeft(ui::View& view);
ui::Point newBottomRight(ui::View& view);

} // namespace rz
