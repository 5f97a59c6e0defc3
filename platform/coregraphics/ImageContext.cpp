/*
 * Keeps a stack of contexts for each thread: image contexts begun here are owned by their entries,
 * while pushed contexts are only pointed to. endImageContext pops only owned or null entries, and
 * popContext only borrowed ones, so each kind of begin or push pairs with its own end. The main
 * screen scale is one atomic value for the whole process, used wherever a scale of 0 is given.
 */
#include "coregraphics/ImageContext.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "coregraphics/Context.h"
#include "foundation/Log.h"

namespace cg {

namespace {

// Stays 2 until setMainScreenScale stores a valid value.
std::atomic<double> g_mainScreenScale{2.0};

struct StackEntry {
    Context* context = nullptr;
    // Set for image contexts begun here; pushed contexts belong to their callers.
    std::unique_ptr<Context> owned;
};

std::vector<StackEntry>& contextStack()
{
    thread_local std::vector<StackEntry> stack;
    return stack;
}

} // namespace

double mainScreenScale()
{
    return g_mainScreenScale.load();
}

void setMainScreenScale(double scale)
{
    // Zero, negative, NaN and infinite scales are ignored, and the old value is kept.
    if (scale > 0 && std::isfinite(scale))
        g_mainScreenScale.store(scale);
}

void beginImageContext(Size size)
{
    beginImageContextWithOptions(size, false, 1);
}

void beginImageContextWithOptions(Size size, bool opaque, double scale)
{
    if (scale == 0)
        scale = mainScreenScale();
    StackEntry entry;
    entry.owned = Context::imageContext(size, opaque, scale);
    // A failed context is still pushed, with a null context, so the caller's matching
    // endImageContext pops it.
    if (!entry.owned) {
        std::ostringstream message;
        message << "cg: no image context for a size of " << size.width << " x " << size.height
                << " at scale " << scale;
        ns::log(message.str());
    }
    entry.context = entry.owned.get();
    contextStack().push_back(std::move(entry));
}

Context* currentContext()
{
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back().context;
}

ImageRef imageFromCurrentImageContext()
{
    auto& stack = contextStack();
    // A pushed context gives null here, even when it is current.
    if (stack.empty() || !stack.back().owned)
        return nullptr;
    Context& context = *stack.back().owned;
    return Image::withBitmap(context.makeBitmap(), context.scale());
}

void endImageContext()
{
    auto& stack = contextStack();
    // A null entry is one whose image context could not be made. It is popped here, not by
    // popContext.
    if (!stack.empty() && (stack.back().owned || !stack.back().context))
        stack.pop_back();
}

void pushContext(Context& context)
{
    contextStack().push_back(StackEntry{&context, nullptr});
}

void popContext()
{
    auto& stack = contextStack();
    if (!stack.empty() && !stack.back().owned && stack.back().context)
        stack.pop_back();
}

void rectFill(const Rect& rect)
{
    Context* context = currentContext();
    if (!context)
        return;
    // The save and restore confine the Copy blend mode to this one fill.
    context->saveGState();
    context->setBlendMode(Context::BlendMode::Copy);
    context->fillRect(rect);
    context->restoreGState();
}

} // namespace cg
