#pragma once

// The UI toolkit's graphics-context stack: image contexts begun and ended around off-screen
// drawing, the current context that drawing functions use, and the main screen's scale that a
// scale of 0 stands for. The stack belongs to the calling thread.

#include "coregraphics/Geometry.h"
#include "coregraphics/Image.h"

namespace cg {

class Context;

/// Pixels per point of the main screen (2 unless set).
double mainScreenScale();
void setMainScreenScale(double scale);

/// Begins an image context of the size at scale 1, not opaque, and makes it current.
void beginImageContext(Size size);
/// Begins an image context and makes it current; a scale of 0 means the main screen's scale.
/// A size without a whole pixel gives no context (the current context is then null) but still
/// needs its endImageContext.
void beginImageContextWithOptions(Size size, bool opaque, double scale);
/// The context on top of the stack, or null.
Context* currentContext();
/// An image of what the current image context holds, at its scale; null when the current
/// context is not an image context.
ImageRef imageFromCurrentImageContext();
/// Ends the image context on top of the stack.
void endImageContext();
/// Makes a context that the caller keeps alive current (a view's drawing), until popContext.
void pushContext(Context& context);
void popContext();
/// Fills the rectangle in the current context with its fill colour, replacing what was there.
void rectFill(const Rect& rect);

} // namespace cg
