#pragma once

// A layer: a rectangle in its superlayer (bounds, position, anchor point, affine transform) with
// a look of its own (background, corner radius, border, shadow, opacity, mask, contents) and
// sublayers. Every view is backed by one; standalone layers (gradients, shapes, layers with
// their own drawing) hang in the same tree. Rendering a layer tree draws backgrounds, cached
// contents, sublayers and borders, clipped and masked, through a cg::Context.
//
// Changes to a standalone layer's animatable properties add an implicit animation to the
// current Transaction (its completion waits for it); a view's backing layer never animates by
// itself. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coregraphics/Path.h"
#include "foundation/Object.h"
#include "uikit/Types.h"

namespace cg {
class Context;
} // namespace cg

namespace ui {

class Animation;
class Layer;
using LayerRef = std::shared_ptr<Layer>;

/// Renders a layer (placed in its superlayer's space) and its sublayers; `alpha` is the
/// opacity inherited from above.
void renderLayerTree(Layer& layer, cg::Context& context, double alpha);
/// Renders a layer in its own bounds space (no placement, opacity as given) and its sublayers.
void renderLayerContents(Layer& layer, cg::Context& context, double alpha);
/// Draws the stale contents of the layer, of its mask and of its sublayers, skipping hidden
/// layers and what they hold: the display half of a window's pass, which runs the views'
/// drawRect. Rendering after it only composes.
void displayLayerTree(Layer& layer);

/// Draws a layer's content and hears of its bounds changes, in place of the layer itself: a
/// view for its backing layer.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    /// Draws the content into `context`, whose user space is the layer's bounds; answers false
    /// when it has no content of its own.
    virtual bool drawLayer(Layer& layer, cg::Context& context) = 0;
    /// Heard by the delegate of a tree's root layer when a layer in the tree went stale (a
    /// window schedules its display pass); the default does nothing.
    virtual void layerTreeNeedsDisplay() {}
};

class Layer : public ns::Object, public std::enable_shared_from_this<Layer> {
public:
    static LayerRef layer() { return std::make_shared<Layer>(); }

    Layer();
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry. The frame is derived: the bounds placed with their anchor point at the position
    // and turned by the transform.
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return m_position; }
    void setPosition(Point position);
    /// Where the position sits within the bounds, in unit coordinates ((0.5, 0.5) the centre).
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchorPoint);
    Rect frame() const;
    void setFrame(const Rect& frame);
    AffineTransform affineTransform() const { return m_transform; }
    void setAffineTransform(const AffineTransform& transform);
    /// Maps a point of this layer's bounds space to its superlayer's space.
    AffineTransform transformToSuperlayer() const;

    // Look.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color);
    /// Shadows show when the opacity is above 0 (default: black, opacity 0, offset (0, -3),
    /// radius 3); a shadow path casts that shape in place of the layer's own.
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    const std::optional<cg::Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<cg::Path> path);
    /// Clips contents and sublayers to the bounds (rounded by the corner radius).
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    /// A layer whose alpha, in this layer's bounds space, lets this layer through.
    const LayerRef& mask() const { return m_mask; }
    void setMask(LayerRef mask);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    // Contents: an image shown in the bounds as the gravity places it. Drawing layers and
    // views fill it from their drawing when displayed.
    const ImageRef& contents() const { return m_contents; }
    void setContents(ImageRef contents);
    ContentMode contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentMode gravity);
    /// Pixels per point of the drawn contents (views use the screen's scale).
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale);

    /// Marks the contents as stale: the next display pass of the window holding the layer (or
    /// the next rendering) draws them again.
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    void displayIfNeeded();
    /// Draws the contents now: through the delegate when there is one, else drawInContext.
    virtual void display();
    /// Draws this layer's own content into `context` (user space: the bounds). The base draws
    /// nothing; a layer that draws overrides it without calling it.
    virtual void drawInContext(cg::Context& context);
    /// Whether a change of the bounds' size marks the contents stale.
    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool needs) { m_needsDisplayOnBoundsChange = needs; }

    /// The object that draws this layer's content (a view for its backing layer); it clears
    /// itself with setDelegate(nullptr) before it goes. A layer with a delegate never animates
    /// implicitly.
    void setDelegate(LayerDelegate* delegate);
    LayerDelegate* delegate() const { return m_delegate; }

    // The tree.
    LayerRef superlayer() const { return m_superlayer.lock(); }
    const std::vector<LayerRef>& sublayers() const { return m_sublayers; }
    void addSublayer(const LayerRef& layer);
    /// Inserts at the index (clamped to the count); index 0 is the rearmost.
    void insertSublayer(const LayerRef& layer, size_t index);
    void insertSublayerBelow(const LayerRef& layer, const Layer* sibling);
    void insertSublayerAbove(const LayerRef& layer, const Layer* sibling);
    void removeFromSuperlayer();
    /// Removes every sublayer.
    void setSublayers(std::vector<LayerRef> sublayers);

    /// Converts between this layer's bounds space and another layer's (null: the root's).
    Point convertPoint(Point point, const Layer* toLayer) const;
    Point convertPointFrom(Point point, const Layer* fromLayer) const;
    Rect convertRect(const Rect& rect, const Layer* toLayer) const;

    /// Runs `animation` on the layer (see Animation): listed under `key` until it stops. An
    /// animation added under the key of one still running takes its place in the list; the
    /// earlier one still stops, finished, when its time has passed.
    void addAnimation(std::shared_ptr<Animation> animation, std::string key);
    std::shared_ptr<Animation> animationForKey(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    /// Animations here never have in-flight state (values are final at once), so there is none
    /// to remove; completions already scheduled still run when their time has passed.
    void removeAllAnimations() {}

    /// Renders this layer and its sublayers into the context in this layer's own space: its
    /// bounds at their coordinates, without its position, transform or opacity.
    void renderInContext(cg::Context& context);

    std::string className() const override { return "CALayer"; }

protected:
    /// Draws what the layer shows between its background and its sublayers: by default its
    /// contents. Gradient and shape layers draw their own.
    virtual void renderContent(cg::Context& context);
    /// Adds an implicit animation unless this is a view's backing layer.
    void animatableChange();

private:
    friend void renderLayerTree(Layer& layer, cg::Context& context, double alpha);
    friend void renderLayerContents(Layer& layer, cg::Context& context, double alpha);
    AffineTransform transformToRoot() const;

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint{0.5, 0.5};
    AffineTransform m_transform;
    bool m_hidden = false;
    double m_opacity = 1;
    std::optional<Color> m_backgroundColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor;
    std::optional<Color> m_shadowColor = Color::blackColor();
    double m_shadowOpacity = 0;
    Size m_shadowOffset{0, -3};
    double m_shadowRadius = 3;
    std::optional<cg::Path> m_shadowPath;
    bool m_masksToBounds = false;
    bool m_opaque = false;
    LayerRef m_mask;
    ImageRef m_contents;
    ContentMode m_contentsGravity = ContentMode::ScaleToFill;
    double m_contentsScale = 1;
    bool m_needsDisplay = false;
    bool m_needsDisplayOnBoundsChange = false;
    bool m_drawsContent = false;
    bool m_baseDrawReached = false;
    LayerDelegate* m_delegate = nullptr;
    bool m_hasDelegate = false;
    std::weak_ptr<Layer> m_superlayer;
    std::vector<LayerRef> m_sublayers;
    std::vector<std::pair<std::string, std::shared_ptr<Animation>>> m_animations;
};

} // namespace ui
