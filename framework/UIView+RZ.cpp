/*
 * Reads and writes a view's frame piece by piece, walks the view tree, and works out where a
 * transformed view's corners land. The frame setters read the current frame and write it back with
 * one part changed through moveTo or resize, so the other parts keep their values. Tree walks
 * follow superview references, holding each ancestor in a ViewRef while it is read. The corner
 * functions first recover the untransformed frame with originalFrame, which briefly resets the
 * view's transform, and then map each corner through the transform about the view's centre.
 */
#include "framework/UIView+RZ.h"

#include "core/Utility.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "uikit/GradientLayer.h"

namespace rz {

namespace {

void moveTo(ui::View& view, double x, double y)
{
    ui::Rect frame = view.frame();
    frame.origin = ui::Point{x, y};
    view.setFrame(frame);
}

void resize(ui::View& view, double width, double height)
{
    ui::Rect frame = view.frame();
    frame.size = ui::Size{width, height};
    view.setFrame(frame);
}

} // namespace

double left(const ui::View& view)
{
    return view.frame().origin.x;
}

void setLeft(ui::View& view, double left)
{
    moveTo(view, left, view.frame().origin.y);
}

double top(const ui::View& view)
{
    return view.frame().origin.y;
}

void setTop(ui::View& view, double top)
{
    moveTo(view, view.frame().origin.x, top);
}

double right(const ui::View& view)
{
    return view.frame().origin.x + view.frame().size.width;
}

void setRight(ui::View& view, double right)
{
    // For example, a view 40 wide set to right 100 gets left 60.
    moveTo(view, right - view.frame().size.width, view.frame().origin.y);
}

double bottom(const ui::View& view)
{
    return view.frame().origin.y + view.frame().size.height;
}

void setBottom(ui::View& view, double bottom)
{
    moveTo(view, view.frame().origin.x, bottom - view.frame().size.height);
}

double width(const ui::View& view)
{
    return view.frame().size.width;
}

void setWidth(ui::View& view, double width)
{
    resize(view, width, view.frame().size.height);
}

double height(const ui::View& view)
{
    return view.frame().size.height;
}

void setHeight(ui::View& view, double height)
{
    resize(view, view.frame().size.width, height);
}

ui::Point origin(const ui::View& view)
{
    return view.frame().origin;
}

void setOrigin(ui::View& view, ui::Point origin)
{
    moveTo(view, origin.x, origin.y);
}

ui::Size size(const ui::View& view)
{
    return view.frame().size;
}

void setSize(ui::View& view, ui::Size size)
{
    resize(view, size.width, size.height);
}

double centerX(const ui::View& view)
{
    return view.center().x;
}

void setCenterX(ui::View& view, double centerX)
{
    view.setCenter(ui::Point{centerX, view.center().y});
}

double centerY(const ui::View& view)
{
    return view.center().y;
}

void setCenterY(ui::View& view, double centerY)
{
    view.setCenter(ui::Point{view.center().x, centerY});
}

double screenX(const ui::View& view)
{
    double x = left(view);
    // Adds each ancestor's frame x; a view at x 10 in a parent at x 20, inside a root at x 0,
    // gives 30.
    for (ui::ViewRef ancestor = view.superview(); ancestor; ancestor = ancestor->superview())
        x += left(*ancestor);
    return x;
}

double screenY(const ui::View& view)
{
    double y = top(view);
    for (ui::ViewRef ancestor = view.superview(); ancestor; ancestor = ancestor->superview())
        y += top(*ancestor);
    return y;
}

ui::Point offsetFromView(const ui::View& view, const ui::View* other)
{
    ui::Point offset;
    const ui::View* current = &view;
    ui::ViewRef keep; // holds each ancestor while it is read
    while (current && current != other) {
        offset.x += left(*current);
        offset.y += top(*current);
        keep = current->superview();
        current = keep.get();
    }
    return offset;
}

void removeAllSubviews(ui::View& view)
{
    // The subview list is re-read on every pass because each removal shrinks it; taking a strong
    // reference first keeps the view alive through its own removal.
    while (!view.subviews().empty()) {
        ui::ViewRef last = view.subviews().back();
        last->removeFromSuperview();
    }
}

// A view without a superview is centred as on a superview of size zero: on the point (0, 0).
void horizontalCenterInSuperview(ui::View& view)
{
    const ui::ViewRef superview = view.superview();
    // For example, a 100-wide view in a 320-wide superview gets left 110.
    setLeft(view, (superview ? width(*superview) : 0) / 2 - width(view) / 2);
}

void verticalCenterInSuperview(ui::View& view)
{
    const ui::ViewRef superview = view.superview();
    setTop(view, (superview ? height(*superview) : 0) / 2 - height(view) / 2);
}

void centerInSuperview(ui::View& view)
{
    horizontalCenterInSuperview(view);
    verticalCenterInSuperview(view);
}

void insertGradient(ui::View& view, const std::vector<ui::Color>& colors, const ui::Rect& frame,
                    ui::Point start, ui::Point end)
{
    auto gradient = ui::GradientLayer::layer();
    gradient->setFrame(frame);
    // at(0) and at(1) throw std::out_of_range when fewer than two colours are given; any colours
    // beyond the second are ignored.
    gradient->setColors({colors.at(0), colors.at(1)});
    gradient->setStartPoint(start);
    gradient->setEndPoint(end);
    // Index 0 puts the gradient under every existing sublayer, so the view's other layers draw
    // over it.
    view.layer()->insertSublayer(gradient, 0);
}

ui::ImageRef screenShotImage(ui::View& view)
{
    const ui::Rect bounds = view.bounds();
    ui::ImageRef image;
    // Either branch draws into an offscreen image context sized to the bounds; the image is taken
    // before endImageContext pops that context.
    if (Utility::systemMajorVersion() >= 7) {
        cg::beginImageContextWithOptions(bounds.size, false, cg::mainScreenScale());
        view.drawViewHierarchyInRect(bounds, true);
    } else {
        cg::beginImageContextWithOptions(bounds.size, false, 0);
        if (cg::Context* context = cg::currentContext())
            ui::renderLayerContents(*view.layer(), *context, 1);
    }
    image = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    return image;
}

ui::ViewRef duplicate(const ui::View& view)
{
    // The archiver takes a non-const object, so the const that shared_from_this gives on a const
    // view is cast away.
    auto self = std::const_pointer_cast<ui::Responder>(view.shared_from_this());
    std::optional<ns::Data> archive;
    try {
        archive = ns::KeyedArchiver::archivedDataWithRootObject(
            ns::Value(std::shared_ptr<ns::Object>(self)));
    } catch (const ns::Exception& exception) {
        // Some view of the tree cannot be archived: there is no copy to make.
        ns::log("duplicate: %@", exception.reason());
        return nullptr;
    }
    std::optional<ns::Error> error;
    auto copy = ns::KeyedUnarchiver::unarchivedObjectOfClass<ui::View>(*archive, &error);
    // A null copy with no error object is returned silently; when there is an error, its
    // description is logged first.
    if (!copy && error)
        ns::log("duplicate: %@", error->localizedDescription());
    return copy;
}

ui::Rect originalFrame(ui::View& view)
{
    // The transform is restored right after the frame is read, so the view ends as it began.
    const ui::AffineTransform transform = view.transform();
    view.setTransform(ui::AffineTransform::identity());
    const ui::Rect frame = view.frame();
    view.setTransform(transform);
    return frame;
}

ui::Point centerOffset(const ui::View& view, ui::Point point)
{
    return ui::Point{point.x - view.center().x, point.y - view.center().y};
}

ui::Point pointRelativeToCenter(const ui::View& view, ui::Point point)
{
    return ui::Point{point.x + view.center().x, point.y + view.center().y};
}

ui::Point newPointInView(const ui::View& view, ui::Point point)
{
    const ui::Point offset = centerOffset(view, point);
    const ui::AffineTransform t = view.transform();
    // Applies the affine matrix to the offset from the centre: x' = a·x + c·y + tx and y' = b·x +
    // d·y + ty. A quarter turn (a 0, b 1, c -1, d 0) maps offset (10, 0) to (0, 10), which is then
    // added back to the centre.
    return pointRelativeToCenter(view, ui::Point{t.a * offset.x + t.c * offset.y + t.tx,
                                                 t.b * offset.x + t.d * offset.y + t.ty});
}

ui::Point newTopLeft(ui::View& view)
{
    // The corner comes from the untransformed frame, which shares the superview space of the
    // centre, so centerOffset gives the corner's offset from the centre.
    const ui::Rect frame = originalFrame(view);
    return newPointInView(view, frame.origin);
}

ui::Point newTopRight(ui::View& view)
{
    const ui::Rect frame = originalFrame(view);
    return newPointInView(view, ui::Point{frame.origin.x + frame.size.width, frame.origin.y});
}

ui::Point newBottomLeft(ui::View& view)
{
    const ui::Rect frame = originalFrame(view);
    return newPointInView(view, ui::Point{frame.origin.x, frame.origin.y + frame.size.height});
}

ui::Point newBottomRight(ui::View& view)
{
    const ui::Rect frame = originalFrame(view);
    return newPointInView(
        view, ui::Point{frame.origin.x + frame.size.width, frame.origin.y + frame.size.height});
}

} // namespace rz
