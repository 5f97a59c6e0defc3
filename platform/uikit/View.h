#pragma once

// A view: a rectangle of the screen that draws itself, lays out and owns its subviews, and
// takes touches. Its geometry and look live in its backing layer; drawRect fills the layer's
// contents when the view is first shown and after setNeedsDisplay. Views are shared objects
// (std::make_shared); a superview owns its subviews, a subview only points back at it. A
// superview's size change resizes its subviews by their autoresizing masks; layoutSubviews runs
// on the next layout pass after setNeedsLayout: on the main run loop's next turn for a view in a
// window, and whenever layoutIfNeeded forces it (rendering and touch delivery do). The block and
// begin/commit animation forms set the final values at once and run their completions when the
// animation's time has passed on the clock service. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Coding.h"
#include "uikit/Layer.h"
#include "uikit/Responder.h"
#include "uikit/Types.h"

namespace ui {

class AccessibilityElement;
class GestureRecognizer;
class View;
class Window;
using ViewRef = std::shared_ptr<View>;

/// What a view controller lends the view it manages: the controller is the view's next
/// responder, and hears of the view's layout and of its moves between windows.
class ViewOwner {
public:
    virtual ~ViewOwner() = default;
    /// The controller as a responder: the view's next responder, before its superview.
    virtual std::shared_ptr<Responder> ownerResponder() = 0;
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void viewWillMoveToWindow(Window*) {}
    virtual void viewDidMoveToWindow() {}
};

/// Options of the block animation form (combine with |; the platform's values).
enum ViewAnimationOptions : unsigned {
    kViewAnimationOptionLayoutSubviews = 1 << 0,
    kViewAnimationOptionAllowUserInteraction = 1 << 1,
    kViewAnimationOptionBeginFromCurrentState = 1 << 2,
    kViewAnimationOptionRepeat = 1 << 3,
    kViewAnimationOptionAutoreverse = 1 << 4,
    kViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    kViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    kViewAnimationOptionAllowAnimatedContent = 1 << 7,
    kViewAnimationOptionShowHideTransitionViews = 1 << 8,
    kViewAnimationOptionCurveEaseInOut = 0 << 16,
    kViewAnimationOptionCurveEaseIn = 1 << 16,
    kViewAnimationOptionCurveEaseOut = 2 << 16,
    kViewAnimationOptionCurveLinear = 3 << 16,
    kViewAnimationOptionTransitionNone = 0 << 20,
    kViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    kViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    kViewAnimationOptionTransitionCurlUp = 3 << 20,
    kViewAnimationOptionTransitionCurlDown = 4 << 20,
    kViewAnimationOptionTransitionCrossDissolve = 5 << 20,
    kViewAnimationOptionTransitionFlipFromTop = 6 << 20,
    kViewAnimationOptionTransitionFlipFromBottom = 7 << 20,
};

enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

/// The transitions of the begin/commit form (the platform's values).
enum class ViewAnimationTransition {
    None = 0,
    FlipFromLeft = 1,
    FlipFromRight = 2,
    CurlUp = 3,
    CurlDown = 4
};

class View : public Responder, public LayerDelegate, public ns::Coding {
public:
    /// A view with the frame, backed by `layer` (a plain layer when none is given; views with a
    /// special backing layer, such as a gradient, pass their own).
    explicit View(const Rect& frame = Rect(), LayerRef layer = nullptr);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry, in the superview's coordinates (frame, center) or the view's own (bounds).
    Rect frame() const { return m_layer->frame(); }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    void setCenter(Point center);
    AffineTransform transform() const { return m_layer->affineTransform(); }
    void setTransform(const AffineTransform& transform);
    const LayerRef& layer() const { return m_layer; }

    // Look.
    bool isHidden() const { return m_layer->isHidden(); }
    virtual void setHidden(bool hidden);
    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double alpha);
    const std::optional<Color>& backgroundColor() const { return m_layer->backgroundColor(); }
    virtual void setBackgroundColor(std::optional<Color> color);
    bool isOpaque() const { return m_layer->isOpaque(); }
    void setOpaque(bool opaque) { m_layer->setOpaque(opaque); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    /// This view when its tag matches, else the first match depth-first among the subviews.
    ViewRef viewWithTag(int tag);
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    uint64_t accessibilityTraits() const { return m_accessibilityTraits; }
    void setAccessibilityTraits(uint64_t traits) { m_accessibilityTraits = traits; }
    /// Whether the view is itself read out, rather than its subviews or elements.
    virtual bool isAccessibilityElement() const { return m_isAccessibilityElement; }
    void setIsAccessibilityElement(bool is) { m_isAccessibilityElement = is; }
    // A container of accessibility elements that are not views lists them here; none by default.
    virtual int accessibilityElementCount() const { return 0; }
    virtual std::shared_ptr<AccessibilityElement> accessibilityElementAtIndex(int) const
    {
        return nullptr;
    }
    virtual int indexOfAccessibilityElement(const AccessibilityElement&) const { return -1; }
    /// The text the automation layer finds the view by, shows when it describes the screen and
    /// taps by: the accessibility label (none when empty) unless the view shows text of its own
    /// (labels, buttons and text inputs answer that). A view that draws its text overrides it.
    virtual std::optional<std::string> automationText() const;

    // The view tree.
    std::shared_ptr<View> superview() const;
    const std::vector<ViewRef>& subviews() const { return m_subviews; }
    /// The window the view is in, or null.
    std::shared_ptr<Window> window() const;
    /// The topmost ancestor (the view itself without a superview).
    View* rootView();
    /// Adds the view on top of the subviews (moving it from its old superview).
    void addSubview(const ViewRef& view);
    /// Inserts the view at the index among the subviews (0: rearmost; clamped to the count).
    void insertSubview(const ViewRef& view, size_t index);
    void insertSubviewBelow(const ViewRef& view, const View* sibling);
    void insertSubviewAbove(const ViewRef& view, const View* sibling);
    void exchangeSubview(size_t first, size_t second);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // Hooks around moves in the tree; the base does nothing.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);

    // Layout.
    /// Marks the view for the next layout pass; in a window, that pass runs on the main run
    /// loop's next turn.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    /// Lays out this view, when marked, and then its subviews, top down.
    void layoutIfNeeded();
    /// Places the subviews; the base does nothing (autoresizing already ran).
    virtual void layoutSubviews();
    /// The size that fits the view's content within `size`; the base answers its own size.
    virtual Size sizeThatFits(Size size) const;
    /// Resizes the view to sizeThatFits(its size), keeping its origin.
    virtual void sizeToFit();

    // Display.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    /// Draws the view's content into cg::currentContext() (user space: the bounds). The base
    /// draws nothing and marks the view as one without content of its own: a view that draws
    /// overrides this without calling it.
    virtual void drawRect(const Rect& rect);
    /// Draws the view and its subtree, as shown, scaled into `rect` of the current context;
    /// false when there is no current context.
    bool drawViewHierarchyInRect(const Rect& rect, bool afterScreenUpdates);

    // Coordinates. A null view stands for the root view's (the window's) coordinates.
    Point convertPoint(Point point, const View* toView) const;
    Point convertPointFromView(Point point, const View* fromView) const;
    Rect convertRect(const Rect& rect, const View* toView) const;
    Rect convertRectFromView(const Rect& rect, const View* fromView) const;

    // Hit testing.
    /// Whether the point (own coordinates) lies within the bounds.
    virtual bool pointInside(Point point, const Event* event) const;
    /// The deepest view that takes touches at the point (own coordinates): subviews from the
    /// front, never outside this view's bounds; null when this view takes none.
    virtual ViewRef hitTest(Point point, const Event* event);
    /// Whether the view takes part in hit testing: interaction enabled, shown, alpha above 0.01.
    virtual bool acceptsTouches() const;

    // Gesture recognizers.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const
    {
        return m_gestureRecognizers;
    }
    /// Asked before a recognizer attached to this view begins; the base agrees.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

    // Responder chain and view controllers.
    std::shared_ptr<Responder> nextResponder() const override;
    void setOwner(std::weak_ptr<ViewOwner> owner) { m_owner = std::move(owner); }
    std::shared_ptr<ViewOwner> owner() const { return m_owner.lock(); }
    /// Makes the first responder resign when it is this view or inside it; with `force` its
    /// delegate cannot refuse. Answers whether it resigned (true when there was none).
    bool endEditing(bool force);
    /// True while endEditing(true) is resigning: text inputs skip their should-end question.
    static bool isForcingEndEditing();

    // Animations.
    static void animateWithDuration(double duration, std::function<void()> animations);
    static void animateWithDuration(double duration, std::function<void()> animations,
                                    std::function<void(bool finished)> completion);
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    std::function<void()> animations,
                                    std::function<void(bool finished)> completion);
    /// Changes `view`'s content in `animations`, shown as the transition the options name (a
    /// flip, a curl, a cross-dissolve) over `duration`: the changes take effect at once, those
    /// nested inside take the transition's duration, and `completion` runs (finished) when the
    /// duration has passed.
    static void transitionWithView(const ViewRef& view, double duration, unsigned options,
                                   std::function<void()> animations,
                                   std::function<void(bool finished)> completion);
    static void beginAnimations(std::string animationID = std::string());
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(ViewAnimationCurve curve);
    /// Shows the open begin/commit block as `transition` of `view` (`cache`: the view's look is
    /// taken once, at the start).
    static void setAnimationTransition(ViewAnimationTransition transition, const ViewRef& view,
                                       bool cache);
    /// The object told when the animations of the open begin/commit block stop; the handler
    /// runs only while it lives.
    static void setAnimationDelegate(std::weak_ptr<ns::Object> delegate);
    static void setAnimationDidStopHandler(
        std::function<void(const std::string& animationID, bool finished)> handler);
    static void commitAnimations();
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    std::string className() const override { return "UIView"; }
    /// "<UIView: frame = (x y; w h)>" with the tag and hidden state when set.
    std::string description() const override;

    bool drawLayer(Layer& layer, cg::Context& context) override;

    // Keyed coding ("UIView"): the frame, tag, look (hidden, alpha, background colour, content
    // mode, clipping, autoresizing), interaction and accessibility label, and the subviews, so a
    // view tree can be copied through an archive. A subclass adds what it shows.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

protected:
    /// The subviews an archive of the view holds: all of them, unless the view makes parts of
    /// its own that a new instance makes again.
    virtual std::vector<ViewRef> subviewsForCoding() const { return m_subviews; }
    /// A colour (grey, RGB or pattern) under the key; nothing for no colour.
    static void encodeColor(ns::KeyedArchiver& coder, const std::optional<Color>& color,
                            std::string_view key);
    static std::optional<Color> decodeColor(ns::KeyedUnarchiver& coder, std::string_view key);
    /// This view as a shared pointer (null while it is still being made).
    ViewRef sharedView() const;
    /// Applies the subviews' autoresizing masks after a size change from `oldSize`.
    void resizeSubviews(Size oldSize);

private:
    void sizeChanged(Size oldSize);
    void attachSubview(const ViewRef& view, size_t index);
    void detachFromSuperview();
    void resignFirstResponderInside();
    Window* windowPointer() const;
    static void notifyWillMoveToWindow(View& view, Window* window);
    static void notifyDidMoveToWindow(View& view);

    LayerRef m_layer;
    View* m_superview = nullptr;
    std::vector<ViewRef> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::weak_ptr<ViewOwner> m_owner;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    int m_tag = 0;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    bool m_exclusiveTouch = false;
    unsigned m_autoresizingMask = kAutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    std::string m_accessibilityLabel;
    uint64_t m_accessibilityTraits = 0;
    bool m_isAccessibilityElement = false;
};

} // namespace ui
