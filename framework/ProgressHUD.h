#pragma once

// The translucent panel laid over a screen to show a short message or that work is under way:
// an indicator (a spinner, a pie or ring of progress, a view of the caller's, or none) above a
// one-line main text and a wrapped details text, on a rounded dark panel centred in the view it
// covers. It appears and vanishes with a fade (optionally a zoom), can wait a grace time before
// appearing and stay a least time once seen, and can show itself while a task runs on another
// thread or queue, hiding when the task is done.
//
// The HUD lives on the main thread. The setters of the mode, the custom view, the texts, their
// fonts and the progress may also be called from a task's thread: the change is then handed to
// the main thread without waiting, and takes effect there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/Queue.h"
#include "foundation/Date.h"
#include "foundation/Timer.h"
#include "foundation/Value.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Label;
} // namespace ui

class ProgressHUDDelegate;

/// What the HUD shows above its texts.
enum class ProgressHUDMode : int32_t {
    Indeterminate = 0,      ///< a large white spinner
    Determinate = 1,        ///< a pie of the progress
    AnnularDeterminate = 2, ///< a ring of the progress
    CustomView = 3,         ///< the caller's view
    Text = 4,               ///< nothing: text only
};

/// How the HUD appears and vanishes besides fading.
enum class ProgressHUDAnimation : int32_t {
    Fade = 0,
    ZoomOut = 1, ///< appears shrinking from 1.5 times its size, vanishes towards half of it
    ZoomIn = 2,  ///< appears growing from half its size, vanishes towards 1.5 times it
};

class ProgressHUD : public ui::View {
    UI_CLASS(ProgressHUD)

    /// A method run on another thread with the target and the object it was given.
    using ExecutionMethod = std::function<void(ns::Object* target, const ns::Value& object)>;

    /// The gap between the indicator, the main text and the details text, in points.
    static constexpr double kPadding = 4;
    /// How long showing and hiding animate, in seconds.
    static constexpr double kAnimationDuration = 0.3;

    /// A hidden HUD (alpha 0) in the frame, centred when its superview resizes.
    explicit ProgressHUD(const ui::Rect& frame = ui::Rect());
    /// A hidden HUD the size of the view's bounds (not added to it).
    explicit ProgressHUD(const ui::View& view);
    ~ProgressHUD() override;

    /// A new HUD on the view's bounds, added as its topmost subview and shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(ui::View& view, bool animated);
    /// Hides the view's HUD (HUDForView), removing it once hidden; false when there is none.
    static bool hideHUDForView(ui::View& view, bool animated);
    /// The same for every HUD of the view; answers how many there were.
    static int hideAllHUDsForView(ui::View& view, bool animated);
    /// The last (topmost) direct subview that is a HUD, or null.
    static std::shared_ptr<ProgressHUD> HUDForView(ui::View& view);
    /// Every direct subview that is a HUD, in subview order.
    static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(ui::View& view);

    /// Shows the HUD; with a grace time it appears only if a task is still running when the
    /// grace time ends.
    void show(bool animated);
    /// Hides it, no sooner than the least show time after it appeared.
    void hide(bool animated);
    /// Hides it after the delay, on the current run loop.
    void hide(bool animated, double afterDelay);
    /// Runs method(target, object) on a new thread and shows the HUD until it has returned.
    void showWhileExecuting(ExecutionMethod method, std::shared_ptr<ns::Object> onTarget,
                            ns::Value withObject, bool animated);
    /// Runs the block on the queue (the default global queue when none is given) and shows the
    /// HUD until it has returned; then the completion block runs once the HUD is hidden.
    void showAnimated(bool animated, dispatch::Block whileExecutingBlock);
    void showAnimated(bool animated, dispatch::Block whileExecutingBlock,
                      std::function<void()> completionBlock);
    void showAnimated(bool animated, dispatch::Block whileExecutingBlock,
                      const dispatch::QueuePtr& onQueue);
    void showAnimated(bool animated, dispatch::Block whileExecutingBlock,
                      const dispatch::QueuePtr& onQueue, std::function<void()> completionBlock);

    // What it shows (setters callable from any thread, see above).
    ProgressHUDMode mode() const { return m_mode; }
    void setMode(ProgressHUDMode mode);
    const ui::ViewRef& customView() const { return m_customView; }
    void setCustomView(ui::ViewRef view);
    /// The main text, on one line; none when empty.
    const std::string& labelText() const { return m_labelText; }
    void setLabelText(std::string text);
    /// The details text, wrapped; none when empty.
    const std::string& detailsLabelText() const { return m_detailsLabelText; }
    void setDetailsLabelText(std::string text);
    /// The bold system font of 16 points unless set.
    const ui::Font& labelFont() const { return m_labelFont; }
    void setLabelFont(const ui::Font& font);
    /// The bold system font of 12 points unless set.
    const ui::Font& detailsLabelFont() const { return m_detailsLabelFont; }
    void setDetailsLabelFont(const ui::Font& font);
    /// 0 to 1, shown by the pie and ring indicators.
    float progress() const { return m_progress; }
    void setProgress(float progress);

    // Look and place (main thread).
    ProgressHUDAnimation animationType() const { return m_animationType; }
    void setAnimationType(ProgressHUDAnimation type) { m_animationType = type; }
    /// The alpha of the black panel; 0.8 unless set.
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    /// A panel colour in place of black at `opacity`.
    const std::optional<ui::Color>& color() const { return m_color; }
    void setColor(std::optional<ui::Color> color) { m_color = std::move(color); }
    /// The panel's shift from the centre, in points.
    float xOffset() const { return m_xOffset; }
    void setXOffset(float offset) { m_xOffset = offset; }
    float yOffset() const { return m_yOffset; }
    void setYOffset(float offset) { m_yOffset = offset; }
    /// The panel's inner margin; 20 unless set.
    float margin() const { return m_margin; }
    void setMargin(float margin) { m_margin = margin; }
    /// Darkens everything behind the panel, most at the edges.
    bool dimBackground() const { return m_dimBackground; }
    void setDimBackground(bool dim) { m_dimBackground = dim; }
    /// Makes the panel square where it fits.
    bool isSquare() const { return m_square; }
    void setSquare(bool square) { m_square = square; }
    /// The least panel size.
    ui::Size minSize() const { return m_minSize; }
    void setMinSize(ui::Size size) { m_minSize = size; }
    /// The panel size found by the last layout.
    ui::Size size() const { return m_size; }
    void setSize(ui::Size size) { m_size = size; }

    // Timing and state (main thread).
    /// Seconds to wait before appearing.
    float graceTime() const { return m_graceTime; }
    void setGraceTime(float seconds) { m_graceTime = seconds; }
    /// Seconds to stay seen at least.
    float minShowTime() const { return m_minShowTime; }
    void setMinShowTime(float seconds) { m_minShowTime = seconds; }
    bool removeFromSuperViewOnHide() const { return m_removeFromSuperViewOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeFromSuperViewOnHide = remove; }
    /// A task shown by the HUD is running (a grace time only lets such HUDs appear).
    bool taskInProgress() const { return m_taskInProgress; }
    void setTaskInProgress(bool running) { m_taskInProgress = running; }
    /// Set once the HUD has been hidden.
    bool isFinished() const { return m_finished; }
    void setFinished(bool finished) { m_finished = finished; }
    /// Whether the pending show or hide animates.
    bool useAnimation() const { return m_useAnimation; }
    void setUseAnimation(bool animated) { m_useAnimation = animated; }
    /// When the HUD became visible; none while hidden.
    const std::optional<ns::Date>& showStarted() const { return m_showStarted; }
    void setShowStarted(std::optional<ns::Date> date) { m_showStarted = date; }
    /// Runs once, when the HUD has been hidden.
    const std::function<void()>& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(std::function<void()> block) { m_completionBlock = std::move(block); }
    /// Held weakly.
    std::shared_ptr<ProgressHUDDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ProgressHUDDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// The indicator view in use (see the modes).
    const ui::ViewRef& indicator() const { return m_indicator; }
    void setIndicator(ui::ViewRef indicator) { m_indicator = std::move(indicator); }
    /// The rotation for the interface orientation while the HUD covers a window.
    const ui::AffineTransform& rotationTransform() const { return m_rotationTransform; }
    void setRotationTransform(const ui::AffineTransform& transform)
    {
        m_rotationTransform = transform;
    }
    const std::shared_ptr<ns::Timer>& graceTimer() const { return m_graceTimer; }
    void setGraceTimer(std::shared_ptr<ns::Timer> timer) { m_graceTimer = std::move(timer); }
    const std::shared_ptr<ns::Timer>& minShowTimer() const { return m_minShowTimer; }
    void setMinShowTimer(std::shared_ptr<ns::Timer> timer) { m_minShowTimer = std::move(timer); }
    /// The task of showWhileExecuting while it runs.
    const ExecutionMethod& methodForExecution() const { return m_methodForExecution; }
    void setMethodForExecution(ExecutionMethod method) { m_methodForExecution = std::move(method); }
    const std::shared_ptr<ns::Object>& targetForExecution() const { return m_targetForExecution; }
    void setTargetForExecution(std::shared_ptr<ns::Object> target)
    {
        m_targetForExecution = std::move(target);
    }
    const ns::Value& objectForExecution() const { return m_objectForExecution; }
    void setObjectForExecution(ns::Value object) { m_objectForExecution = std::move(object); }

    void layoutSubviews() override;
    void drawRect(const ui::Rect& rect) override;
    void didMoveToSuperview() override;
    /// The main and details texts, one after the other.
    std::optional<std::string> automationText() const override;

private:
    /// Runs `change` now on the main thread, else hands it to the main thread.
    void onMain(std::function<void(ProgressHUD&)> change);
    void updateIndicators();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void done();
    void cleanUp();
    void setTransformForCurrentOrientation(bool animated);
    void deviceOrientationDidChange();
    std::shared_ptr<ProgressHUD> self();

    bool m_useAnimation = false;
    ExecutionMethod m_methodForExecution;
    std::shared_ptr<ns::Object> m_targetForExecution;
    ns::Value m_objectForExecution;
    std::shared_ptr<ui::Label> m_label;
    std::shared_ptr<ui::Label> m_detailsLabel;
    bool m_finished = false;
    ui::AffineTransform m_rotationTransform;
    bool m_square = false;
    bool m_dimBackground = false;
    bool m_taskInProgress = false;
    bool m_removeFromSuperViewOnHide = false;
    ProgressHUDAnimation m_animationType = ProgressHUDAnimation::Fade;
    float m_opacity = 0.8f;
    float m_xOffset = 0;
    float m_yOffset = 0;
    float m_margin = 20;
    float m_graceTime = 0;
    float m_minShowTime = 0;
    ProgressHUDMode m_mode = ProgressHUDMode::Indeterminate;
    float m_progress = 0;
    std::weak_ptr<ProgressHUDDelegate> m_delegate;
    std::optional<ui::Color> m_color;
    ui::Font m_labelFont = ui::Font::boldSystemFont(16);
    ui::Font m_detailsLabelFont = ui::Font::boldSystemFont(12);
    ui::ViewRef m_indicator;
    std::shared_ptr<ns::Timer> m_graceTimer;
    std::shared_ptr<ns::Timer> m_minShowTimer;
    ui::ViewRef m_customView;
    std::optional<ns::Date> m_showStarted;
    std::string m_labelText;
    std::string m_detailsLabelText;
    std::function<void()> m_completionBlock;
    ui::Size m_minSize;
    ui::Size m_size;
    bool m_observesOrientation = false;
};
