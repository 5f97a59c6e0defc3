/*
 * Implements the view tree. Each view wraps a layer that it keeps in step, holds its subviews as
 * shared references and holds its parent as a raw back pointer. Geometry, hiding and drawing are
 * passed on to that layer. Moving a view between parents or windows runs the move hooks in a fixed
 * order, and a change of bounds resizes subviews by their autoresizing masks. Layout is only
 * marked here and runs later through layoutIfNeeded, from the window's layout pass. Views archive
 * to and from keyed coders, and the static animation calls keep a process-wide stack of open
 * blocks whose completions go to the animation scheduler.
 */
#include "uikit/View.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/MainThread.h"
#include "foundation/Value.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/ImageObject.h"
#include "uikit/Screen.h"
#include "uikit/Transaction.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// Runs during static initialisation, so View is registered for keyed archiving under the class
// name "UIView" before any archive is read.
[[maybe_unused]] const bool g_codingRegistered = (ns::registerCodingClass<View>("UIView"), true);

constexpr const char* kFrameKey = "UIFrame";
constexpr const char* kTagKey = "UITag";
constexpr const char* kHiddenKey = "UIHidden";
constexpr const char* kAlphaKey = "UIAlpha";
constexpr const char* kBackgroundColorKey = "UIBackgroundColor";
constexpr const char* kContentModeKey = "UIContentMode";
constexpr const char* kClipsToBoundsKey = "UIClipsToBounds";
constexpr const char* kAutoresizingMaskKey = "UIAutoresizingMask";
constexpr const char* kAutoresizesSubviewsKey = "UIAutoresizesSubviews";
constexpr const char* kUserInteractionDisabledKey = "UIUserInteractionDisabled";
constexpr const char* kAccessibilityLabelKey = "UIAccessibilityLabel";
constexpr const char* kSubviewsKey = "UISubviews";
// A colour is a small dictionary: its model, its components, and a pattern's image.
constexpr const char* kColorModelKey = "model";
constexpr const char* kColorComponentsKey = "components";
constexpr const char* kColorPatternKey = "pattern";

// Set by View::drawRect's base: the view drew nothing of its own.
bool g_baseDrawRectReached = false;
// True only while endEditing(force = true) is resigning a responder, so that isForcingEndEditing
// can tell the responder that the resign is forced.
bool g_forcingEndEditing = false;

// The open blocks of the block animation form, innermost last.
struct BlockAnimation {
    // Already clamped to zero or more, and already replaced by the enclosing block's duration when
    // the block inherits it.
    double duration;
    double delay;
    // Bit set of kViewAnimationOption flags; OverrideInheritedDuration and Repeat are the ones
    // read here.
    unsigned options;
};

// The open begin/commit blocks, innermost last.
struct CommitAnimation {
    std::string animationID;
    double duration = 0.2;
    double delay = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
    // The view of a transition, kept until the block's animations end, as the platform keeps it.
    ViewRef transitionView;
    std::weak_ptr<ns::Object> delegate;
    // Set by setAnimationDelegate; without it, didStop is not called even when a handler was
    // given.
    bool hasDelegate = false;
    std::function<void(const std::string&, bool)> didStop;
};

// Shared by every view on the main thread; it is created on first use through animationState().
struct AnimationState {
    std::vector<BlockAnimation> blocks;
    std::vector<CommitAnimation> commits;
    bool enabled = true;
};

AnimationState& animationState()
{
    static AnimationState state;
    return state;
}

// Shares out the size change `delta` between the flexible parts of one axis, in proportion to
// their present lengths (evenly when those are all zero).
void distribute(double delta, bool flexibleStart, bool flexibleLength, bool flexibleEnd,
                double start, double length, double end, double& startDelta, double& lengthDelta)
{
    // Both outputs start at zero, so an early return leaves the axis unchanged.
    startDelta = 0;
    lengthDelta = 0;
    int count = int(flexibleStart) + int(flexibleLength) + int(flexibleEnd);
    if (count == 0 || delta == 0)
        return;
    // Negative parts count as zero. For example, delta 30 with a flexible start of 10 and a
    // flexible length of 50 gives a total of 60, a start share of 5 and a length share of 25.
    double total = (flexibleStart ? std::max(0.0, start) : 0) +
                   (flexibleLength ? std::max(0.0, length) : 0) +
                   (flexibleEnd ? std::max(0.0, end) : 0);
    auto share = [&](bool flexible, double part) {
        if (!flexible)
            return 0.0;
        // When every flexible part is zero, the change is split evenly, so delta 30 over two
        // flexible parts gives 15 each.
        return total > 0 ? delta * std::max(0.0, part) / total : delta / count;
    };
    // The end margin's share is not stored: it follows from the start and length shares, since
    // only origin and size are written back.
    startDelta = share(flexibleStart, start);
    lengthDelta = share(flexibleLength, length);
}

} // namespace

// A null layer is replaced by a fresh Layer::layer(). The view becomes the layer's delegate, so
// the layer asks drawLayer for its contents. The frame is set last, after the screen scale is
// applied.
View::View(const Rect& frame, LayerRef layer) : m_layer(layer ? std::move(layer) : Layer::layer())
{
    m_layer->setDelegate(this);
    m_layer->setContentsScale(Screen::mainScreen()->scale());
    m_layer->setNeedsDisplay();
    m_layer->setFrame(frame);
}

View::~View()
{
    // Subviews that outlive this view keep no pointer to it, and the layer and the gesture
    // recognizers stop referring back to it.
    m_layer->setDelegate(nullptr);
    for (const ViewRef& subview : m_subviews)
        subview->m_superview = nullptr;
    for (const auto& recognizer : m_gestureRecognizers)
        recognizer->attachToView(nullptr);
}

ViewRef View::sharedView() const
{
    // Empty when the view is not owned by a shared_ptr, for example while it is being destroyed.
    return std::static_pointer_cast<View>(
        std::const_pointer_cast<Responder>(weak_from_this().lock()));
}

void View::setFrame(const Rect& frame)
{
    ns::assertMainThread();
    // The old size is read before the layer changes, so that sizeChanged can compare the two.
    Size oldSize = bounds().size;
    m_layer->setFrame(frame);
    sizeChanged(oldSize);
}

void View::setBounds(const Rect& bounds)
{
    ns::assertMainThread();
    Size oldSize = this->bounds().size;
    // A rectangle with a negative width or height is standardized before it reaches the layer.
    m_layer->setBounds(bounds.standardized());
    sizeChanged(oldSize);
}

void View::setCenter(Point center)
{
    m_layer->setPosition(center);
}

void View::setTransform(const AffineTransform& transform)
{
    m_layer->setAffineTransform(transform);
}

void View::sizeChanged(Size oldSize)
{
    // A move that keeps the size neither marks layout nor resizes subviews.
    if (bounds().size == oldSize)
        return;
    setNeedsLayout();
    resizeSubviews(oldSize);
}

void View::resizeSubviews(Size oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    Size newSize = bounds().size;
    // The change in each axis, shared out to each subview by its autoresizing mask.
    double dw = newSize.width - oldSize.width;
    double dh = newSize.height - oldSize.height;
    // Iterates over a copy, so that changes to the subview list during the setFrame calls cannot
    // invalidate the loop.
    for (const ViewRef& subview : std::vector<ViewRef>(m_subviews)) {
        unsigned mask = subview->m_autoresizingMask;
        if (mask == kAutoresizingNone)
            continue;
        Rect frame = subview->frame();
        double dx = 0;
        double dWidth = 0;
        distribute(dw, mask & kAutoresizingFlexibleLeftMargin, mask & kAutoresizingFlexibleWidth,
                   mask & kAutoresizingFlexibleRightMargin, frame.origin.x, frame.size.width,
                   oldSize.width - frame.origin.x - frame.size.width, dx, dWidth);
        double dy = 0;
        double dHeight = 0;
        distribute(dh, mask & kAutoresizingFlexibleTopMargin, mask & kAutoresizingFlexibleHeight,
                   mask & kAutoresizingFlexibleBottomMargin, frame.origin.y, frame.size.height,
                   oldSize.height - frame.origin.y - frame.size.height, dy, dHeight);
        // A subview whose flexible parts received nothing keeps its frame untouched, which also
        // avoids a needless layout.
        if (dx == 0 && dWidth == 0 && dy == 0 && dHeight == 0)
            continue;
        subview->setFrame(Rect(frame.origin.x + dx, frame.origin.y + dy, frame.size.width + dWidth,
                               frame.size.height + dHeight));
    }
}

void View::setHidden(bool hidden)
{
    m_layer->setHidden(hidden);
    // What was stale while hidden is drawn by the window's next pass.
    if (!hidden) {
        if (Window* window = windowPointer())
            window->scheduleLayoutPass();
    }
}

void View::setAlpha(double alpha)
{
    m_layer->setOpacity(alpha);
}

void View::setBackgroundColor(std::optional<Color> color)
{
    m_layer->setBackgroundColor(std::move(color));
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    m_layer->setContentsGravity(mode);
    // Only ContentMode::Redraw makes the layer redisplay when its bounds change; other modes let
    // the layer place the old contents by gravity.
    m_layer->setNeedsDisplayOnBoundsChange(mode == ContentMode::Redraw);
}

ViewRef View::viewWithTag(int tag)
{
    // Depth-first search that checks this view before its subviews, in subview order, and returns
    // the first match.
    if (m_tag == tag)
        return sharedView();
    for (const ViewRef& subview : m_subviews) {
        if (ViewRef found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

std::shared_ptr<View> View::superview() const
{
    return m_superview ? m_superview->sharedView() : nullptr;
}

Window* View::windowPointer() const
{
    // Walks up from this view itself, so a Window returns itself.
    for (const View* view = this; view; view = view->m_superview) {
        if (auto* window = dynamic_cast<const Window*>(view))
            return const_cast<Window*>(window);
    }
    return nullptr;
}

std::shared_ptr<Window> View::window() const
{
    Window* window = windowPointer();
    return window ? std::static_pointer_cast<Window>(window->sharedView()) : nullptr;
}

View* View::rootView()
{
    View* view = this;
    while (view->m_superview)
        view = view->m_superview;
    return view;
}

void View::addSubview(const ViewRef& view)
{
    // Appending is inserting at the end, so it follows the same reparenting and notification path.
    insertSubview(view, m_subviews.size());
}

void View::insertSubview(const ViewRef& view, size_t index)
{
    ns::assertMainThread();
    // A null view, or the view itself, is ignored.
    if (!view || view.get() == this)
        return;
    // Refuses to insert an ancestor of this view, which would make a cycle in the tree.
    for (const View* ancestor = m_superview; ancestor; ancestor = ancestor->m_superview) {
        if (ancestor == view.get())
            return;
    }
    // Holds a reference of its own, so the view survives being erased from its old parent's list
    // even when `view` refers to that very list entry.
    ViewRef keep = view;
    // Reordering within the same parent skips every move hook.
    if (view->m_superview == this) {
        auto found = std::find(m_subviews.begin(), m_subviews.end(), view);
        size_t position = size_t(found - m_subviews.begin());
        // The index is taken against the list before the removal. For [A, B, C], moving A to index
        // 3 lowers the index to 2, and after A is erased it lands at the end as [B, C, A].
        if (position < index)
            --index;
        m_subviews.erase(found);
        view->m_layer->removeFromSuperlayer();
        attachSubview(view, std::min(index, m_subviews.size()));
        return;
    }
    // Both windows are found before the move. Window hooks and first-responder resignation run
    // only when the subtree actually changes windows.
    Window* oldWindow = view->windowPointer();
    Window* newWindow = windowPointer();
    if (oldWindow != newWindow)
        view->resignFirstResponderInside();
    // Order: will-move hooks, detach from the old parent, attach, did-move hooks, then
    // didAddSubview on the new parent.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        notifyWillMoveToWindow(*view, newWindow);
    view->detachFromSuperview();
    attachSubview(view, std::min(index, m_subviews.size()));
    view->didMoveToSuperview();
    if (oldWindow != newWindow)
        notifyDidMoveToWindow(*view);
    didAddSubview(view.get());
    // A subtree new to the window is laid out and drawn by the window's next pass.
    if (newWindow && oldWindow != newWindow)
        newWindow->scheduleLayoutPass();
}

void View::attachSubview(const ViewRef& view, size_t index)
{
    // The subview's layer goes just below the layer of the subview it is inserted before, so
    // that standalone sublayers keep their places among the subviews' layers.
    if (index < m_subviews.size())
        m_layer->insertSublayerBelow(view->m_layer, m_subviews[index]->m_layer.get());
    else
        m_layer->addSublayer(view->m_layer);
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
}

void View::insertSubviewBelow(const ViewRef& view, const View* sibling)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(),
                              [sibling](const ViewRef& each) { return each.get() == sibling; });
    // A sibling that is not found sends the view to the back (index 0).
    insertSubview(view, found == m_subviews.end() ? 0 : size_t(found - m_subviews.begin()));
}

void View::insertSubviewAbove(const ViewRef& view, const View* sibling)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(),
                              [sibling](const ViewRef& each) { return each.get() == sibling; });
    // A sibling that is not found puts the view at the front (the end of the list).
    insertSubview(view, found == m_subviews.end() ? m_subviews.size()
                                                  : size_t(found - m_subviews.begin()) + 1);
}

void View::exchangeSubview(size_t first, size_t second)
{
    // Out-of-range indices or equal indices do nothing.
    if (first >= m_subviews.size() || second >= m_subviews.size() || first == second)
        return;
    ViewRef a = m_subviews[first];
    ViewRef b = m_subviews[second];
    const auto& sublayers = m_layer->sublayers();
    auto indexOf = [&](const LayerRef& layer) {
        return size_t(std::find(sublayers.begin(), sublayers.end(), layer) - sublayers.begin());
    };
    // The layers are looked up in the sublayer list, because standalone sublayers can make their
    // positions differ from the subview indices.
    size_t layerA = indexOf(a->m_layer);
    size_t layerB = indexOf(b->m_layer);
    std::swap(m_subviews[first], m_subviews[second]);
    // Only the two layers trade places; every other sublayer keeps its position.
    std::vector<LayerRef> reordered = sublayers;
    std::swap(reordered[layerA], reordered[layerB]);
    m_layer->setSublayers(reordered);
}

void View::bringSubviewToFront(const View* view)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(),
                              [view](const ViewRef& each) { return each.get() == view; });
    if (found == m_subviews.end())
        return;
    // The view is kept alive across its erase and re-insertion.
    ViewRef keep = *found;
    m_subviews.erase(found);
    m_subviews.push_back(keep);
    // Both the subview list and the layer are moved to the top.
    m_layer->addSublayer(keep->m_layer);
}

void View::sendSubviewToBack(const View* view)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(),
                              [view](const ViewRef& each) { return each.get() == view; });
    if (found == m_subviews.end())
        return;
    ViewRef keep = *found;
    m_subviews.erase(found);
    m_subviews.insert(m_subviews.begin(), keep);
    // The layer goes to sublayer index 0, under every other sublayer of this view.
    m_layer->insertSublayer(keep->m_layer, 0);
}

void View::removeFromSuperview()
{
    ns::assertMainThread();
    if (!m_superview)
        return;
    // Keeps this view alive after the parent drops its reference, so the hooks that follow still
    // run on a live object.
    ViewRef keep = sharedView();
    Window* oldWindow = windowPointer();
    // The window is read before detaching, because windowPointer finds none once the view has no
    // parent.
    resignFirstResponderInside();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWillMoveToWindow(*this, nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow)
        notifyDidMoveToWindow(*this);
}

void View::detachFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return;
    // The parent hears of the removal while the view is still its subview.
    parent->willRemoveSubview(this);
    auto& siblings = parent->m_subviews;
    auto found = std::find_if(siblings.begin(), siblings.end(),
                              [this](const ViewRef& each) { return each.get() == this; });
    // The erased reference is held until the end of the function, because erasing it may drop the
    // last owner of this view.
    ViewRef keep;
    if (found != siblings.end()) {
        keep = *found;
        siblings.erase(found);
    }
    m_layer->removeFromSuperlayer();
    m_superview = nullptr;
}

void View::resignFirstResponderInside()
{
    // The first responder leaves the screen with its view.
    auto responder = Responder::firstResponder();
    auto* view = dynamic_cast<View*>(responder.get());
    // Resigns only a first responder that is this view or lies inside it.
    if (view && view->isDescendantOfView(this))
        responder->resignFirstResponder();
}

bool View::isDescendantOfView(const View* view) const
{
    for (const View* each = this; each; each = each->m_superview) {
        if (each == view)
            return true;
    }
    return false;
}

// Depth-first over the subtree: the view, then its owner, then each subview. Copies are iterated
// in case a hook changes the tree.
void View::notifyWillMoveToWindow(View& view, Window* window)
{
    view.willMoveToWindow(window);
    if (auto owner = view.owner())
        owner->viewWillMoveToWindow(window);
    for (const ViewRef& subview : std::vector<ViewRef>(view.m_subviews))
        notifyWillMoveToWindow(*subview, window);
}

void View::notifyDidMoveToWindow(View& view)
{
    view.didMoveToWindow();
    if (auto owner = view.owner())
        owner->viewDidMoveToWindow();
    for (const ViewRef& subview : std::vector<ViewRef>(view.m_subviews))
        notifyDidMoveToWindow(*subview);
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

void View::setNeedsLayout()
{
    // Only the flag is set here; the work happens when the window's pass calls layoutIfNeeded.
    m_needsLayout = true;
    if (Window* window = windowPointer())
        window->scheduleLayoutPass();
}

void View::layoutIfNeeded()
{
    ns::assertMainThread();
    // Keeps the view alive if a layout hook removes it from its parent.
    ViewRef keep = sharedView();
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a setNeedsLayout made during layout marks
        // the view again for a later pass.
        m_needsLayout = false;
        auto owner = this->owner();
        if (owner)
            owner->viewWillLayoutSubviews();
        layoutSubviews();
        if (owner)
            owner->viewDidLayoutSubviews();
    }
    // Subviews are visited even when this view was clean, since any of them may be marked.
    for (const ViewRef& subview : std::vector<ViewRef>(m_subviews))
        subview->layoutIfNeeded();
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const
{
    // The base answer is the current size, so a plain View's sizeToFit changes nothing.
    return bounds().size;
}

void View::sizeToFit()
{
    Rect f = frame();
    Size fitted = sizeThatFits(f.size);
    // Keeps the origin and takes the fitted size.
    setFrame(Rect(f.origin, fitted));
}

void View::setNeedsDisplay()
{
    m_layer->setNeedsDisplay();
}

void View::setNeedsDisplayInRect(const Rect&)
{
    // Contents are redrawn whole.
    m_layer->setNeedsDisplay();
}

void View::drawRect(const Rect&)
{
    // Reached only when a subclass does not override drawRect or calls the base, which means
    // nothing of its own was drawn.
    g_baseDrawRectReached = true;
}

bool View::drawLayer(Layer&, cg::Context&)
{
    // Cleared first, then checked after drawRect. It returns true only when an override drew
    // without reaching the base.
    g_baseDrawRectReached = false;
    drawRect(bounds());
    return !g_baseDrawRectReached;
}

bool View::drawViewHierarchyInRect(const Rect& rect, bool)
{
    // Draws into the current cg context and returns false when there is none.
    cg::Context* context = cg::currentContext();
    if (!context)
        return false;
    ViewRef keep = sharedView();
    // Pending layout is applied first, so the snapshot shows the laid-out tree.
    layoutIfNeeded();
    Rect b = bounds();
    // Empty bounds return true without drawing, which also keeps the scale below from dividing by
    // zero.
    if (b.isEmpty())
        return true;
    context->saveGState();
    context->translateCTM(rect.origin.x, rect.origin.y);
    // Maps the bounds onto `rect`. For example, bounds of 100×50 drawn into a 200×100 rect scale
    // by 2 on both axes.
    context->scaleCTM(rect.size.width / b.size.width, rect.size.height / b.size.height);
    context->translateCTM(-b.origin.x, -b.origin.y);
    if (!isHidden())
        renderLayerContents(*m_layer, *context, alpha());
    context->restoreGState();
    return true;
}

void View::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    const Rect f = frame();
    // The frame is written as an array of four doubles, x, y, width and height, which
    // initWithCoder reads back only when exactly four are present.
    coder.encodeObject(ns::Value(ns::Array{f.origin.x, f.origin.y, f.size.width, f.size.height}),
                       kFrameKey);
    coder.encodeInt(m_tag, kTagKey);
    coder.encodeBool(isHidden(), kHiddenKey);
    coder.encodeDouble(alpha(), kAlphaKey);
    encodeColor(coder, backgroundColor(), kBackgroundColorKey);
    coder.encodeInt(static_cast<int>(m_contentMode), kContentModeKey);
    coder.encodeBool(clipsToBounds(), kClipsToBoundsKey);
    coder.encodeInt64(m_autoresizingMask, kAutoresizingMaskKey);
    coder.encodeBool(m_autoresizesSubviews, kAutoresizesSubviewsKey);
    // Saved inverted; initWithCoder negates it back.
    coder.encodeBool(!m_userInteractionEnabled, kUserInteractionDisabledKey);
    if (!m_accessibilityLabel.empty())
        coder.encodeObject(ns::Value(m_accessibilityLabel), kAccessibilityLabelKey);
    ns::Array subviews;
    for (const ViewRef& subview : subviewsForCoding())
        subviews.push_back(ns::Value(std::static_pointer_cast<ns::Object>(subview)));
    // The subviews key is written only when there is at least one subview to code.
    if (subviews.size() > 0)
        coder.encodeObject(ns::Value(subviews), kSubviewsKey);
}

void View::initWithCoder(ns::KeyedUnarchiver& coder)
{
    ns::Value frameValue = coder.decodeObjectForKey(kFrameKey);
    if (const ns::Array* f = frameValue.ifArray(); f && f->size() == 4) {
        setFrame(Rect((*f)[0].doubleValue(), (*f)[1].doubleValue(), (*f)[2].doubleValue(),
                      (*f)[3].doubleValue()));
    }
    m_tag = coder.decodeIntForKey(kTagKey);
    setHidden(coder.decodeBoolForKey(kHiddenKey));
    // An archive without the alpha key decodes as fully opaque.
    setAlpha(coder.containsValueForKey(kAlphaKey) ? coder.decodeDoubleForKey(kAlphaKey) : 1);
    setBackgroundColor(decodeColor(coder, kBackgroundColorKey));
    int mode = coder.decodeIntForKey(kContentModeKey);
    // Values outside 0 to BottomRight leave the content mode as it was.
    if (mode >= 0 && mode <= static_cast<int>(ContentMode::BottomRight))
        setContentMode(static_cast<ContentMode>(mode));
    setClipsToBounds(coder.decodeBoolForKey(kClipsToBoundsKey));
    m_autoresizingMask = static_cast<unsigned>(coder.decodeInt64ForKey(kAutoresizingMaskKey));
    // An archive without the key keeps autoresizing of subviews on.
    m_autoresizesSubviews = coder.containsValueForKey(kAutoresizesSubviewsKey)
                                ? coder.decodeBoolForKey(kAutoresizesSubviewsKey)
                                : true;
    m_userInteractionEnabled = !coder.decodeBoolForKey(kUserInteractionDisabledKey);
    m_accessibilityLabel = coder.decodeObjectForKey(kAccessibilityLabelKey).stringValue();
    ns::Value subviews = coder.decodeObjectForKey(kSubviewsKey);
    if (const ns::Array* list = subviews.ifArray()) {
        for (size_t i = 0; i < list->size(); ++i) {
            // Entries that are not Views are skipped; the others are added in archived order,
            // which keeps their stacking.
            if (auto subview = (*list)[i].asObjectOf<View>())
                addSubview(subview);
        }
    }
}

void View::encodeColor(ns::KeyedArchiver& coder, const std::optional<Color>& color,
                       std::string_view key)
{
    // A missing colour writes nothing, and decodeColor then finds no dictionary and returns
    // nullopt.
    if (!color)
        return;
    ns::Array components;
    for (double component : color->components())
        components.push_back(component);
    ns::Dictionary encoded{{kColorModelKey, static_cast<int64_t>(color->model())},
                           {kColorComponentsKey, components}};
    if (color->patternImage())
        encoded.set(kColorPatternKey, ImageObject::valueWithImage(color->patternImage()));
    coder.encodeObject(ns::Value(encoded), key);
}

std::optional<Color> View::decodeColor(ns::KeyedUnarchiver& coder, std::string_view key)
{
    ns::Value value = coder.decodeObjectForKey(key);
    const ns::Dictionary* encoded = value.ifDictionary();
    if (!encoded)
        return std::nullopt;
    const ns::Value componentsValue = encoded->get(kColorComponentsKey);
    const ns::Array* components = componentsValue.ifArray();
    auto component = [&](size_t index) {
        // A missing components array or a short one reads as 0 for each absent component.
        return components && index < components->size() ? (*components)[index].doubleValue() : 0;
    };
    switch (static_cast<Color::Model>(encoded->get(kColorModelKey).integerValue())) {
    // Gray is decoded from two components, white level and alpha; RGB from four.
    case Color::Model::Gray: return Color::white(component(0), component(1));
    case Color::Model::RGB:
        return Color::rgb(component(0), component(1), component(2), component(3));
    case Color::Model::Pattern:
        // A pattern whose image cannot be decoded gives no colour rather than a blank one.
        if (ImageRef image = ImageObject::imageValue(encoded->get(kColorPatternKey)))
            return Color::pattern(image);
        return std::nullopt;
    }
    return std::nullopt;
}

Point View::convertPoint(Point point, const View* toView) const
{
    return m_layer->convertPoint(point, toView ? toView->m_layer.get() : nullptr);
}

Point View::convertPointFromView(Point point, const View* fromView) const
{
    return m_layer->convertPointFrom(point, fromView ? fromView->m_layer.get() : nullptr);
}

Rect View::convertRect(const Rect& rect, const View* toView) const
{
    return m_layer->convertRect(rect, toView ? toView->m_layer.get() : nullptr);
}

Rect View::convertRectFromView(const Rect& rect, const View* fromView) const
{
    // With a source view this is that view's convertRect into this one.
    if (fromView)
        return fromView->convertRect(rect, this);
    // With no source view, the transform from this layer up to the root layer is composed, and its
    // inverse maps a root-space rectangle into this view.
    AffineTransform toRoot;
    const Layer* layer = m_layer.get();
    while (auto parent = layer->superlayer()) {
        toRoot = toRoot.concat(layer->transformToSuperlayer());
        layer = parent.get();
    }
    return toRoot.inverted().apply(rect);
}

bool View::pointInside(Point point, const Event*) const
{
    return bounds().contains(point);
}

bool View::acceptsTouches() const
{
    // A view that is hidden, has interaction off or has alpha of 0.01 or less is skipped along
    // with its whole subtree.
    return m_userInteractionEnabled && !isHidden() && alpha() > 0.01;
}

ViewRef View::hitTest(Point point, const Event* event)
{
    if (!acceptsTouches() || !pointInside(point, event))
        return nullptr;
    // Scans a copy from the last subview to the first, so the frontmost hit wins. The deepest hit
    // is returned, and this view when no subview takes the point.
    std::vector<ViewRef> subviews = m_subviews;
    for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview) {
        Point inSubview = (*subview)->convertPointFromView(point, this);
        if (ViewRef hit = (*subview)->hitTest(inSubview, event))
            return hit;
    }
    return sharedView();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer is moved off any other view first; adding it twice to this view keeps one
    // entry.
    if (auto old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer);
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) ==
        m_gestureRecognizers.end())
        m_gestureRecognizers.push_back(recognizer);
    recognizer->attachToView(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto found = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (found == m_gestureRecognizers.end())
        return;
    m_gestureRecognizers.erase(found);
    recognizer->attachToView(nullptr);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&)
{
    return true;
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // The owner's responder comes before the superview in the chain.
    if (auto owner = m_owner.lock()) {
        if (auto responder = owner->ownerResponder())
            return responder;
    }
    return superview();
}

bool View::endEditing(bool force)
{
    auto responder = Responder::firstResponder();
    auto* view = dynamic_cast<View*>(responder.get());
    // True at once when the first responder is not inside this view.
    if (!view || !view->isDescendantOfView(this))
        return true;
    // The outer value is saved and restored, so a nested endEditing does not clear the flag of an
    // enclosing forced call.
    bool wasForcing = g_forcingEndEditing;
    g_forcingEndEditing = force;
    bool resigned = responder->resignFirstResponder();
    g_forcingEndEditing = wasForcing;
    return resigned;
}

bool View::isForcingEndEditing()
{
    return g_forcingEndEditing;
}

std::optional<std::string> View::automationText() const
{
    if (m_accessibilityLabel.empty())
        return std::nullopt;
    return m_accessibilityLabel;
}

std::string View::description() const
{
    Rect f = frame();
    // For example "<View: frame = (0 0; 100 50); tag = 3>"; the tag and hidden parts appear only
    // when non-zero or set.
    std::string text = ns::format("<%s: frame = (%g %g; %g %g)", className().c_str(), f.origin.x,
                                  f.origin.y, f.size.width, f.size.height);
    if (m_tag != 0)
        text += ns::format("; tag = %d", m_tag);
    if (isHidden())
        text += "; hidden = YES";
    return text + ">";
}

void View::animateWithDuration(double duration, std::function<void()> animations)
{
    animateWithDuration(duration, 0, 0, std::move(animations), nullptr);
}

void View::animateWithDuration(double duration, std::function<void()> animations,
                               std::function<void(bool)> completion)
{
    animateWithDuration(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animateWithDuration(double duration, double delay, unsigned options,
                               std::function<void()> animations,
                               std::function<void(bool)> completion)
{
    ns::assertMainThread();
    AnimationState& state = animationState();
    duration = std::max(0.0, duration);
    delay = std::max(0.0, delay);
    // A block nested in another takes the outer duration unless it overrides it.
    if (!state.blocks.empty() && !(options & kViewAnimationOptionOverrideInheritedDuration))
        duration = state.blocks.back().duration;
    // The block is on the stack while `animations` runs, so nested calls see it as their enclosing
    // block.
    state.blocks.push_back(BlockAnimation{duration, delay, options});
    if (animations)
        animations();
    state.blocks.pop_back();
    // A repeating animation never ends, so its completion never runs.
    if (options & kViewAnimationOptionRepeat)
        return;
    // With animations disabled the completion is scheduled with zero time; it receives true in
    // either case.
    double total = state.enabled ? delay + duration : 0;
    Transaction::noteAnimation(total);
    AnimationScheduler::schedule(total, [completion = std::move(completion)] {
        if (completion)
            completion(true);
    });
}

void View::transitionWithView(const ViewRef& view, double duration, unsigned options,
                              std::function<void()> animations,
                              std::function<void(bool)> completion)
{
    // The view is kept for the length of the transition, as the platform keeps it.
    ViewRef keep = view;
    // Overriding the inherited duration makes a transition inside an outer block keep its own
    // duration. The completion captures `keep`, which holds the view until that completion is
    // released.
    animateWithDuration(duration, 0, options | kViewAnimationOptionOverrideInheritedDuration,
                        std::move(animations),
                        [keep, completion = std::move(completion)](bool finished) {
                            if (completion)
                                completion(finished);
                        });
}

void View::beginAnimations(std::string animationID)
{
    ns::assertMainThread();
    // Starts from the defaults of 0.2 seconds, no delay and ease-in-out. The setters below change
    // only the innermost open block and are ignored when none is open.
    CommitAnimation animation;
    animation.animationID = std::move(animationID);
    animationState().commits.push_back(std::move(animation));
}

void View::setAnimationDuration(double seconds)
{
    if (!animationState().commits.empty())
        animationState().commits.back().duration = std::max(0.0, seconds);
}

void View::setAnimationDelay(double seconds)
{
    if (!animationState().commits.empty())
        animationState().commits.back().delay = std::max(0.0, seconds);
}

void View::setAnimationCurve(ViewAnimationCurve curve)
{
    if (!animationState().commits.empty())
        animationState().commits.back().curve = curve;
}

void View::setAnimationTransition(ViewAnimationTransition transition, const ViewRef& view, bool)
{
    if (animationState().commits.empty())
        return;
    // Values are final at once, so what remains of a transition is its time and its view.
    animationState().commits.back().transitionView =
        transition == ViewAnimationTransition::None ? nullptr : view;
}

void View::setAnimationDelegate(std::weak_ptr<ns::Object> delegate)
{
    if (animationState().commits.empty())
        return;
    CommitAnimation& animation = animationState().commits.back();
    animation.delegate = std::move(delegate);
    animation.hasDelegate = true;
}

void View::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler)
{
    if (!animationState().commits.empty())
        animationState().commits.back().didStop = std::move(handler);
}

void View::commitAnimations()
{
    ns::assertMainThread();
    AnimationState& state = animationState();
    if (state.commits.empty())
        return;
    // Closes the innermost open block. Its captured copy keeps any transition view alive until the
    // scheduled callback runs.
    CommitAnimation animation = std::move(state.commits.back());
    state.commits.pop_back();
    double total = state.enabled ? animation.delay + animation.duration : 0;
    Transaction::noteAnimation(total);
    AnimationScheduler::schedule(total, [animation = std::move(animation)] {
        // didStop needs both a delegate set through setAnimationDelegate and a handler; the call
        // is skipped otherwise.
        if (!animation.hasDelegate || !animation.didStop)
            return;
        // The handler speaks for the delegate: a delegate that is gone is not told.
        if (auto delegate = animation.delegate.lock())
            animation.didStop(animation.animationID, true);
    });
}

void View::setAnimationsEnabled(bool enabled)
{
    // Affects blocks committed later: with animations disabled, their completions are scheduled at
    // zero time.
    animationState().enabled = enabled;
}

bool View::areAnimationsEnabled()
{
    return animationState().enabled;
}

} // namespace ui
