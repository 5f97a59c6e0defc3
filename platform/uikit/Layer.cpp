/*
 * Keeps a tree of layers, with strong links to sublayers and weak links to the superlayer, and
 * draws them. Most setters end in animatableChange, so a standalone layer's change joins the
 * current Transaction. display() caches a layer's own drawing as a bitmap image in its contents.
 * displayLayerTree redraws stale contents across a tree. renderLayerTree and renderLayerContents
 * then compose each layer in turn: its placement, mask clip, shadow, background, contents,
 * sublayers and border. Rendering also calls displayIfNeeded, so a tree renders correctly even
 * without a display pass first. Animations are only listed and reported through
 * AnimationScheduler: values change at once.
 */
#include "uikit/Layer.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/MainThread.h"
#include "uikit/Animation.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Transaction.h"

namespace ui {

namespace {

// A radius of 0 or less gives a plain rectangle; callers pass radii already clamped to 0 or more.
cg::Path outline(const Rect& bounds, double cornerRadius)
{
    return cornerRadius > 0 ? cg::Path::roundedRect(bounds, cornerRadius) : cg::Path::rect(bounds);
}

// Casts the shadow of `path` without painting the path itself: the shape is drawn far to the
// left and its shadow offset brought back by the same distance in base space.
void castShadow(cg::Context& context, const cg::Path& path, Size offset, double blur,
                const Color& color)
{
    constexpr double kAway = 100000;
    // The far-left shift is made in user space, but the shadow offset is added after the CTM. So
    // the distance is measured through the CTM: under a scale of 2, away.width is 200000, the
    // shape lands that far left on the device, and the widened offset puts its shadow back at the
    // shape's place plus `offset`.
    Size away = context.ctm().apply(Size{kAway, 0});
    context.saveGState();
    context.translateCTM(-kAway, 0);
    context.setShadow(Size{offset.width + away.width, offset.height + away.height}, blur, color);
    context.setFillColor(Color::blackColor());
    context.beginPath();
    context.addPath(path);
    context.fillPath();
    context.restoreGState();
}

// Clips the context (user space y down) to where the mask layer, rendered in the bounds, has
// alpha. Answers false when the mask lets nothing through.
bool clipToMaskLayer(cg::Context& context, Layer& mask, const Rect& bounds)
{
    if (bounds.isEmpty())
        return false;
    // The mask is rendered at least at 1 pixel per point, and at the destination's scale when that
    // is higher, so the mask edge matches the drawing it clips.
    double scale = std::max(1.0, context.scale());
    auto maskContext = cg::Context::imageContext(bounds.size, false, scale);
    if (!maskContext)
        return false;
    maskContext->translateCTM(-bounds.origin.x, -bounds.origin.y);
    // The mask's own position and transform place it within this layer's bounds, because the image
    // context's origin was moved to the bounds origin.
    renderLayerTree(mask, *maskContext, 1);
    cg::BitmapRef bitmap = maskContext->makeBitmap();
    if (!bitmap)
        return false;
    // clipToMask places the bitmap's top row at the rectangle's maximum y, as in a y-up space.
    double top = bounds.origin.y + bounds.size.height;
    // For bounds (10, 20, 100, 50), top is 70. After the flip, the unit rectangle runs from y = 70
    // up to y = 20, so the bitmap's top row lands at y = 20, the top of the bounds in this y-down
    // space.
    context.translateCTM(bounds.origin.x, top);
    context.scaleCTM(1, -1);
    context.clipToMask(Rect(0, 0, bounds.size.width, bounds.size.height), *bitmap);
    // The flip and translation are undone in reverse order, so the clip stays but the CTM is back
    // where the caller left it.
    context.scaleCTM(1, -1);
    context.translateCTM(-bounds.origin.x, -top);
    return true;
}

bool samePoint(Point a, Point b)
{
    return a == b;
}

} // namespace

Layer::Layer() = default;

Layer::~Layer()
{
    // Sublayers that are still held elsewhere lose their link here, so they report no superlayer.
    for (const LayerRef& sublayer : m_sublayers)
        sublayer->m_superlayer.reset();
}

void Layer::setBounds(const Rect& bounds)
{
    // This is worked out before the assignment. Moving only the origin scrolls the bounds without
    // redrawing the contents.
    bool resized = bounds.size != m_bounds.size;
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    animatableChange();
    if (resized && m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
}

void Layer::setPosition(Point position)
{
    if (samePoint(position, m_position))
        return;
    m_position = position;
    animatableChange();
}

void Layer::setAnchorPoint(Point anchorPoint)
{
    // Unlike bounds and position, an unchanged anchor point still reports a change (as do most
    // setters below), and so still adds an implicit animation.
    m_anchorPoint = anchorPoint;
    animatableChange();
}

AffineTransform Layer::transformToSuperlayer() const
{
    // For bounds (0, 0, 100, 50), anchor (0.5, 0.5), position (200, 100) and an identity
    // transform: the anchor (50, 25) moves to the origin, then to the position, so the bounds
    // origin lands at (150, 75).
    double originX = m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width;
    double originY = m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height;
    return AffineTransform::makeTranslation(-originX, -originY)
        .concat(m_transform)
        .concat(AffineTransform::makeTranslation(m_position.x, m_position.y));
}

Rect Layer::frame() const
{
    // This shortcut gives the same rectangle as the general path when nothing turns or scales the
    // bounds.
    if (m_transform.isIdentity()) {
        return Rect(m_position.x - m_anchorPoint.x * m_bounds.size.width,
                    m_position.y - m_anchorPoint.y * m_bounds.size.height, m_bounds.size.width,
                    m_bounds.size.height);
    }
    return transformToSuperlayer().apply(m_bounds);
}

void Layer::setFrame(const Rect& frame)
{
    // Standardizing turns negative sizes positive first. The bounds keep their origin; only the
    // size and the anchor's position change. Frame (10, 10, 100, 40) with anchor (0.5, 0.5) gives
    // position (60, 30).
    Rect standard = frame.standardized();
    setBounds(Rect(m_bounds.origin, standard.size));
    setPosition(Point{standard.origin.x + m_anchorPoint.x * standard.size.width,
                      standard.origin.y + m_anchorPoint.y * standard.size.height});
}

void Layer::setAffineTransform(const AffineTransform& transform)
{
    m_transform = transform;
    animatableChange();
}

void Layer::setHidden(bool hidden)
{
    m_hidden = hidden;
    animatableChange();
}

void Layer::setOpacity(double opacity)
{
    // NaN and infinities fall back to fully opaque; everything else is clamped to 0…1.
    m_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    animatableChange();
}

void Layer::setBackgroundColor(std::optional<Color> color)
{
    m_backgroundColor = std::move(color);
    animatableChange();
}

void Layer::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    animatableChange();
}

void Layer::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    animatableChange();
}

void Layer::setBorderColor(const Color& color)
{
    m_borderColor = color;
    animatableChange();
}

void Layer::setShadowColor(std::optional<Color> color)
{
    m_shadowColor = std::move(color);
    animatableChange();
}

void Layer::setShadowOpacity(double opacity)
{
    m_shadowOpacity = std::clamp(opacity, 0.0, 1.0);
    animatableChange();
}

void Layer::setShadowOffset(Size offset)
{
    m_shadowOffset = offset;
    animatableChange();
}

void Layer::setShadowRadius(double radius)
{
    m_shadowRadius = std::max(0.0, radius);
    animatableChange();
}

void Layer::setShadowPath(std::optional<cg::Path> path)
{
    m_shadowPath = std::move(path);
    animatableChange();
}

void Layer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
}

void Layer::setMask(LayerRef mask)
{
    // Only the layer itself is refused as its own mask. This setter and the gravity setter add no
    // implicit animation.
    if (mask.get() == this)
        return;
    m_mask = std::move(mask);
}

void Layer::setContents(ImageRef contents)
{
    m_contents = std::move(contents);
    // Marking the contents as set from outside keeps display() from discarding this image when the
    // layer draws nothing.
    m_drawsContent = false;
    animatableChange();
}

void Layer::setContentsGravity(ContentMode gravity)
{
    m_contentsGravity = gravity;
}

void Layer::setContentsScale(double scale)
{
    if (scale > 0 && scale != m_contentsScale) {
        m_contentsScale = scale;
        // Only contents made by this layer's own drawing are redrawn for the new scale; an image
        // set from outside is left as it is.
        if (m_drawsContent)
            setNeedsDisplay();
    }
}

void Layer::setNeedsDisplay()
{
    m_needsDisplay = true;
    Layer* root = this;
    // Only the root's delegate hears of the change, since it is the one that schedules the pass
    // for the whole tree.
    while (auto parent = root->m_superlayer.lock())
        root = parent.get();
    if (root->m_delegate)
        root->m_delegate->layerTreeNeedsDisplay();
}

void Layer::displayIfNeeded()
{
    if (m_needsDisplay)
        display();
}

void Layer::display()
{
    ns::assertMainThread();
    // The flag is cleared before drawing, so drawing code that calls setNeedsDisplay leaves the
    // layer stale for the next pass.
    m_needsDisplay = false;
    bool drew = false;
    std::unique_ptr<cg::Context> context;
    if (!m_bounds.isEmpty())
        context = cg::Context::imageContext(m_bounds.size, false, m_contentsScale);
    if (context) {
        context->translateCTM(-m_bounds.origin.x, -m_bounds.origin.y);
        cg::pushContext(*context);
        // Once a delegate has been set, a layer with its delegate cleared draws nothing rather
        // than falling back to drawInContext.
        if (m_hasDelegate) {
            if (m_delegate)
                drew = m_delegate->drawLayer(*this, *context);
        } else {
            m_baseDrawReached = false;
            drawInContext(*context);
            // Only an override that never reaches the base drawInContext counts as drawing. The
            // base leaves the flag set, and the layer then keeps contents set from outside.
            drew = !m_baseDrawReached;
        }
        cg::popContext();
    }
    if (drew) {
        m_contents = cg::Image::withBitmap(context->makeBitmap(), m_contentsScale);
        m_drawsContent = true;
    } else if (m_drawsContent || !context) {
        // Drawn contents are stale now; contents set from outside stay.
        if (m_drawsContent)
            m_contents = nullptr;
        m_drawsContent = false;
    }
}

void Layer::drawInContext(cg::Context&)
{
    m_baseDrawReached = true;
}

void Layer::setDelegate(LayerDelegate* delegate)
{
    m_delegate = delegate;
    // The flag never goes back to false, so a layer that once had a delegate never animates
    // implicitly again.
    m_hasDelegate = m_hasDelegate || delegate;
}

void Layer::addSublayer(const LayerRef& layer)
{
    insertSublayer(layer, m_sublayers.size());
}

void Layer::insertSublayer(const LayerRef& layer, size_t index)
{
    ns::assertMainThread();
    if (!layer || layer.get() == this)
        return;
    // A layer cannot become a sublayer of its own descendant.
    for (auto ancestor = superlayer(); ancestor; ancestor = ancestor->superlayer()) {
        if (ancestor == layer)
            return;
    }
    // The caller's reference may be the very element erased from the old parent's list. The copy
    // keeps both the reference's target and the layer alive through the move.
    LayerRef keep = layer;
    if (auto oldParent = layer->superlayer()) {
        auto& siblings = oldParent->m_sublayers;
        auto found = std::find(siblings.begin(), siblings.end(), layer);
        if (found != siblings.end()) {
            // When moving within this layer, removing an earlier entry shifts the target. With [A,
            // B, C], inserting A at 2 erases A and inserts at 1, giving [B, A, C].
            if (oldParent.get() == this && size_t(found - siblings.begin()) < index)
                --index;
            siblings.erase(found);
        }
    }
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->m_superlayer = weak_from_this();
}

void Layer::insertSublayerBelow(const LayerRef& layer, const Layer* sibling)
{
    auto found = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                              [sibling](const LayerRef& each) { return each.get() == sibling; });
    // A sibling not found here sends the layer to the back.
    if (found == m_sublayers.end()) {
        insertSublayer(layer, 0);
        return;
    }
    insertSublayer(layer, size_t(found - m_sublayers.begin()));
}

void Layer::insertSublayerAbove(const LayerRef& layer, const Layer* sibling)
{
    auto found = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                              [sibling](const LayerRef& each) { return each.get() == sibling; });
    if (found == m_sublayers.end()) {
        // A sibling not found here sends the layer to the front.
        addSublayer(layer);
        return;
    }
    insertSublayer(layer, size_t(found - m_sublayers.begin()) + 1);
}

void Layer::removeFromSuperlayer()
{
    ns::assertMainThread();
    auto parent = superlayer();
    if (!parent)
        return;
    // The parent's list may hold the last strong reference; this copy keeps the layer alive until
    // the call returns.
    LayerRef keep = shared_from_this();
    auto& siblings = parent->m_sublayers;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    m_superlayer.reset();
}

void Layer::setSublayers(std::vector<LayerRef> sublayers)
{
    // Each removal shrinks the list from the back. Layers that also appear in the new list are
    // removed, then added again in the new order.
    while (!m_sublayers.empty())
        m_sublayers.back()->removeFromSuperlayer();
    for (const LayerRef& layer : sublayers)
        addSublayer(layer);
}

AffineTransform Layer::transformToRoot() const
{
    AffineTransform transform;
    const Layer* layer = this;
    // The walk stops at the root without applying the root's own placement, so "root space" means
    // the root's bounds space.
    while (auto parent = layer->superlayer()) {
        transform = transform.concat(layer->transformToSuperlayer());
        layer = parent.get();
    }
    return transform;
}

Point Layer::convertPoint(Point point, const Layer* toLayer) const
{
    Point inRoot = transformToRoot().apply(point);
    // A transform that cannot be inverted gives whatever inverted() returns for it.
    return toLayer ? toLayer->transformToRoot().inverted().apply(inRoot) : inRoot;
}

Point Layer::convertPointFrom(Point point, const Layer* fromLayer) const
{
    Point inRoot = fromLayer ? fromLayer->transformToRoot().apply(point) : point;
    return transformToRoot().inverted().apply(inRoot);
}

Rect Layer::convertRect(const Rect& rect, const Layer* toLayer) const
{
    AffineTransform transform = transformToRoot();
    if (toLayer)
        transform = transform.concat(toLayer->transformToRoot().inverted());
    return transform.apply(rect);
}

void Layer::addAnimation(std::shared_ptr<Animation> animation, std::string key)
{
    ns::assertMainThread();
    if (!animation)
        return;
    // A duration of 0 or less takes the current transaction's duration.
    double duration =
        animation->duration() > 0 ? animation->duration() : Transaction::animationDuration();
    // An animation with an empty key still runs and reports, but is not listed.
    if (!key.empty()) {
        auto found = std::find_if(m_animations.begin(), m_animations.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
        if (found != m_animations.end())
            found->second = animation;
        else
            m_animations.emplace_back(key, animation);
    }
    // Noting the duration makes the transaction's completion wait for this animation.
    Transaction::noteAnimation(duration);
    // The scheduled steps hold the animation: it lives until it has stopped.
    AnimationScheduler::schedule(0, [animation] {
        if (auto delegate = animation->delegate())
            delegate->animationDidStart(*animation);
    });
    std::weak_ptr<Layer> weak = weak_from_this();
    // The layer is held weakly, so a pending completion does not keep the layer alive.
    AnimationScheduler::schedule(duration, [weak, animation, key = std::move(key)] {
        // Only the entry still holding this very animation is removed. A newer animation added
        // under the same key stays listed when the older one stops.
        if (auto layer = weak.lock(); layer && animation->isRemovedOnCompletion()) {
            std::erase_if(layer->m_animations, [&](const auto& entry) {
                return entry.first == key && entry.second == animation;
            });
        }
        if (auto delegate = animation->delegate())
            delegate->animationDidStop(*animation, true);
    });
}

std::shared_ptr<Animation> Layer::animationForKey(std::string_view key) const
{
    // Keys are unique because addAnimation replaces the entry for an existing key, so the first
    // match is the only one.
    for (const auto& [name, animation] : m_animations) {
        if (name == key)
            return animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_animations)
        keys.push_back(entry.first);
    return keys;
}

void Layer::renderInContext(cg::Context& context)
{
    ns::assertMainThread();
    // Saving and restoring keeps the clip, alpha and shadow set while rendering from leaking into
    // the caller's context.
    context.saveGState();
    renderLayerContents(*this, context, 1);
    context.restoreGState();
}

void Layer::renderContent(cg::Context& context)
{
    if (!m_contents)
        return;
    m_contents->drawInRect(context, contentRect(m_contentsGravity, m_contents->size(), m_bounds));
}

void Layer::animatableChange()
{
    // A layer that has or had a delegate, such as a view's backing layer, never adds one.
    if (!m_hasDelegate)
        Transaction::addImplicitAnimation();
}

void renderLayerTree(Layer& layer, cg::Context& context, double alpha)
{
    // A hidden or fully transparent layer skips its whole subtree, including any pending display
    // of its contents.
    if (layer.isHidden() || layer.opacity() <= 0)
        return;
    context.saveGState();
    context.concatCTM(layer.transformToSuperlayer());
    // Opacity multiplies down the tree: a layer at 0.5 under a parent at 0.5 draws at 0.25.
    renderLayerContents(layer, context, alpha * layer.opacity());
    context.restoreGState();
}

void displayLayerTree(Layer& layer)
{
    if (layer.isHidden())
        return;
    // Kept for the pass: a view's drawRect may take layers out of the tree.
    LayerRef keep = layer.shared_from_this();
    layer.displayIfNeeded();
    if (LayerRef mask = layer.mask())
        displayLayerTree(*mask);
    // The list is copied before the loop, because a view's drawRect may add or remove sublayers
    // while it runs.
    for (const LayerRef& sublayer : std::vector<LayerRef>(layer.sublayers()))
        displayLayerTree(*sublayer);
}

// Draws the layer in its own bounds space: background and shadow, contents, sublayers, border.
void renderLayerContents(Layer& layer, cg::Context& context, double alpha)
{
    layer.displayIfNeeded();
    const Rect bounds = layer.bounds();
    const cg::Path shape = outline(bounds, layer.cornerRadius());
    // A mask that lets nothing through, or that cannot be rendered, skips the layer and its
    // sublayers entirely.
    if (layer.mask() && !clipToMaskLayer(context, *layer.mask(), bounds))
        return;
    context.setAlpha(alpha);

    const auto& shadowColor = layer.shadowColor();
    bool hasShadow = layer.shadowOpacity() > 0 && shadowColor && shadowColor->alpha() > 0;
    std::optional<Color> shadow;
    // The shadow colour's own alpha is scaled by the shadow opacity: black at alpha 1 with opacity
    // 0.5 casts at alpha 0.5.
    if (hasShadow)
        shadow = shadowColor->withAlpha(shadowColor->alpha() * layer.shadowOpacity());
    // A shadow path is cast once, up front. Without one, the context shadow stays set until the
    // first thing drawn below casts it.
    if (hasShadow && layer.shadowPath())
        castShadow(context, *layer.shadowPath(), layer.shadowOffset(), layer.shadowRadius(),
                   *shadow);
    else if (hasShadow)
        context.setShadow(layer.shadowOffset(), layer.shadowRadius(), shadow);

    if (const auto& background = layer.backgroundColor(); background && !bounds.isEmpty()) {
        context.setFillColor(*background);
        context.beginPath();
        context.addPath(shape);
        context.fillPath();
        // The background alone casts the shadow.
        context.setShadow(Size{}, 0, std::nullopt);
    }
    if (layer.masksToBounds()) {
        // The clip draws nothing, so a clipping layer with no background and no shadow path casts
        // no shadow.
        context.setShadow(Size{}, 0, std::nullopt);
        context.beginPath();
        context.addPath(shape);
        context.clip();
    }
    layer.renderContent(context);
    // The shadow is cleared so that sublayers do not each cast the layer's shadow.
    context.setShadow(Size{}, 0, std::nullopt);

    for (const LayerRef& sublayer : std::vector<LayerRef>(layer.sublayers()))
        renderLayerTree(*sublayer, context, alpha);

    if (layer.borderWidth() > 0) {
        context.setAlpha(alpha);
        // Insetting by half the width keeps the whole stroke inside the bounds. For width 4 and
        // radius 10, the path is inset 2 with radius 8, so the stroke's outer edge follows the
        // radius-10 outline.
        double half = layer.borderWidth() / 2;
        context.setStrokeColor(layer.borderColor());
        context.setLineWidth(layer.borderWidth());
        context.beginPath();
        context.addPath(
            outline(bounds.inset(half, half), std::max(0.0, layer.cornerRadius() - half)));
        context.strokePath();
    }
}

} // namespace ui
