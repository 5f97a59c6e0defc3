/*
 * Implements the HUD panel. The constructor builds two labels and the first indicator. show and
 * hide pass through the grace and least-show timers into showUsingAnimation and
 * hideUsingAnimation; a hide always ends in done(), which calls the delegate, runs the completion
 * once and may remove the view. The task runners set m_taskInProgress, run the work off the main
 * thread and post cleanUp back to it, which clears the task state and hides. The setters go
 * through onMain. layoutSubviews stacks the indicator and texts and records the panel size in
 * m_size, which drawRect paints. Orientation observing starts in didMoveToSuperview and ends in
 * the destructor.
 */
#include "framework/ProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "coregraphics/Context.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/Path.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/Thread.h"
#include "framework/ProgressHUDDelegate.h"
#include "framework/RoundProgressView.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/Label.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

constexpr double kCornerRadius = 10;
// The zoom animations scale the rotation transform by these: up to 1.5 and down to 0.5.
constexpr double kAppearScale = 1.5;
constexpr double kVanishScale = 0.5;
// An animated hide fades to this alpha, not to 0; done() then sets 0.
constexpr double kVanishedAlpha = 0.02;
// The alpha the dimming gradient reaches at its outer radius.
constexpr double kDimEdgeAlpha = 0.75;

// The whole number nearest to x, halves away from zero, in single precision as the panel's
// places have always been computed.
double nearest(double x)
{
    // E.g. (320 − 131) / 2 = 94.5 gives 95, and −2.5 gives −3.
    return std::round(static_cast<float>(x));
}

// White, centred text on a clear background at a fixed font size; the main label gets 1 line and
// the details label 0.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& bounds, const ui::Font& font, int lines)
{
    auto label = std::make_shared<ui::Label>(bounds);
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setOpaque(false);
    label->setAdjustsFontSizeToFitWidth(false);
    label->setFont(font);
    label->setNumberOfLines(lines);
    return label;
}

} // namespace

// The view starts at alpha 0, so it stays unseen until shown, and its flexible margins keep it
// centred as the superview resizes.
ProgressHUD::ProgressHUD(const ui::Rect& frame) : ui::View(frame)
{
    setContentMode(ui::ContentMode::Center);
    setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleRightMargin |
                        ui::kAutoresizingFlexibleTopMargin | ui::kAutoresizingFlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
    setAlpha(0);
    // The labels start on the whole bounds; layoutSubviews gives them their real frames.
    m_label = makeLabel(bounds(), m_labelFont, 1);
    m_detailsLabel = makeLabel(bounds(), m_detailsLabelFont, 0);
    addSubview(m_label);
    addSubview(m_detailsLabel);
    // The default mode is Indeterminate, so a new HUD already holds a running spinner.
    updateIndicators();
}

ProgressHUD::ProgressHUD(const ui::View& view) : ProgressHUD(view.bounds()) {}

ProgressHUD::~ProgressHUD()
{
    // Only a HUD that registered in didMoveToSuperview unregisters, which keeps the device's begin
    // and end orientation calls paired.
    if (m_observesOrientation) {
        ns::NotificationCenter::defaultCenter().removeObserver(this);
        ui::Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
    }
    // Invalidating stops pending timers from firing for a HUD that is gone.
    if (m_graceTimer)
        m_graceTimer->invalidate();
    if (m_minShowTimer)
        m_minShowTimer->invalidate();
}

std::shared_ptr<ProgressHUD> ProgressHUD::self()
{
    // The shared pointer to this HUD, which callbacks hold strongly or weakly.
    return std::static_pointer_cast<ProgressHUD>(sharedView());
}

// Class operations.

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(ui::View& view, bool animated)
{
    // The HUD is added last, so HUDForView finds it first.
    auto hud = std::make_shared<ProgressHUD>(view);
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

bool ProgressHUD::hideHUDForView(ui::View& view, bool animated)
{
    auto hud = HUDForView(view);
    if (!hud)
        return false;
    // Set before hiding so that done() takes the HUD out of the view.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(ui::View& view, bool animated)
{
    // The list is gathered before any hide, because a hide without animation removes the HUD from
    // view.subviews() at once.
    auto huds = allHUDsForView(view);
    for (const auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return static_cast<int>(huds.size());
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(ui::View& view)
{
    const auto& subviews = view.subviews();
    // Walks backwards so the topmost HUD wins.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it))
            return hud;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(ui::View& view)
{
    std::vector<std::shared_ptr<ProgressHUD>> huds;
    for (const ui::ViewRef& subview : view.subviews()) {
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(subview))
            huds.push_back(hud);
    }
    return huds;
}

// Showing and hiding.

void ProgressHUD::show(bool animated)
{
    ns::assertMainThread();
    m_useAnimation = animated;
    // With a grace time this only arms the timer. A plain show() with no task running never
    // appears, and if the task ends before the grace time, cleanUp has already cleared the flag.
    if (m_graceTime > 0) {
        // Held weakly, so a pending grace timer does not keep the HUD alive.
        std::weak_ptr<ProgressHUD> weak = self();
        m_graceTimer = ns::Timer::scheduledTimerWithTimeInterval(
            m_graceTime, ns::Timer::Repeats::No, [weak](ns::Timer&) {
                auto hud = weak.lock();
                // Only a HUD whose task still runs is worth showing once the grace time is over.
                if (hud && hud->m_taskInProgress) {
                    hud->setNeedsDisplay();
                    // The animation flag is read when the timer fires, so a later show or hide
                    // call's flag is the one used.
                    hud->showUsingAnimation(hud->m_useAnimation);
                }
            });
        return;
    }
    // Asks for a redraw before the fade begins, so the panel appears drawn at its current size.
    setNeedsDisplay();
    showUsingAnimation(m_useAnimation);
}

void ProgressHUD::hide(bool animated)
{
    ns::assertMainThread();
    m_useAnimation = animated;
    // E.g. minShowTime 1.0 s and 0.3 s shown so far arm a 0.7 s timer. A HUD never shown has no
    // m_showStarted and hides at once.
    if (m_minShowTime > 0 && m_showStarted) {
        const double shown = ns::Date::now().timeIntervalSince(*m_showStarted);
        if (shown < m_minShowTime) {
            std::weak_ptr<ProgressHUD> weak = self();
            m_minShowTimer = ns::Timer::scheduledTimerWithTimeInterval(
                m_minShowTime - shown, ns::Timer::Repeats::No, [weak](ns::Timer&) {
                    if (auto hud = weak.lock())
                        hud->hideUsingAnimation(hud->m_useAnimation);
                });
            return;
        }
    }
    hideUsingAnimation(m_useAnimation);
}

void ProgressHUD::hide(bool animated, double afterDelay)
{
    // The pending hide holds the HUD, as a delayed call holds its target: a message shown for
    // a few seconds is hidden (and its completion runs) even if nothing else keeps it.
    auto hud = self();
    ns::performAfterDelay(afterDelay, [hud, animated] { hud->hide(animated); });
}

void ProgressHUD::showUsingAnimation(bool animated)
{
    // A zoom starts from a scaled rotation and animates back to the plain rotation; Fade leaves
    // the transform alone.
    if (animated && m_animationType == ProgressHUDAnimation::ZoomIn)
        setTransform(m_rotationTransform.scale(kVanishScale, kVanishScale));
    else if (animated && m_animationType == ProgressHUDAnimation::ZoomOut)
        setTransform(m_rotationTransform.scale(kAppearScale, kAppearScale));
    // Recorded before the fade-in, so the least show time counts from the start of the animation.
    m_showStarted = ns::Date::now();
    // Without animation only the alpha changes, and the transform stays as it was.
    if (!animated) {
        setAlpha(1);
        return;
    }
    // If the HUD is gone when the animation block runs, the block does nothing.
    std::weak_ptr<ProgressHUD> weak = self();
    ui::View::animateWithDuration(kAnimationDuration, [weak] {
        auto hud = weak.lock();
        if (!hud)
            return;
        hud->setAlpha(1);
        if (hud->m_animationType != ProgressHUDAnimation::Fade)
            hud->setTransform(hud->m_rotationTransform);
    });
}

void ProgressHUD::hideUsingAnimation(bool animated)
{
    // Only a HUD that was shown fades out. Any other hide sets alpha 0 and calls done() at once.
    if (animated && m_showStarted) {
        auto hud = self();
        ui::View::animateWithDuration(
            kAnimationDuration,
            [hud] {
                hud->setAlpha(kVanishedAlpha);
                if (hud->m_animationType == ProgressHUDAnimation::ZoomIn)
                    hud->setTransform(hud->m_rotationTransform.scale(kAppearScale, kAppearScale));
                else if (hud->m_animationType == ProgressHUDAnimation::ZoomOut)
                    hud->setTransform(hud->m_rotationTransform.scale(kVanishScale, kVanishScale));
            },
            // Held until the fade has ended, as the animation holds its view.
            [hud](bool) { hud->done(); });
    } else {
        setAlpha(0);
        done();
    }
    // Cleared at once, even while the fade runs, so the HUD counts as hidden from here on.
    m_showStarted.reset();
}

void ProgressHUD::done()
{
    auto keep = self(); // leaving the superview may drop the last other owner
    // Order: state, then alpha, then the delegate and the completion, and removal last.
    m_finished = true;
    setAlpha(0);
    if (auto delegate = m_delegate.lock())
        delegate->hudWasHidden(*this);
    // Taken out before being called, so the completion runs at most once, even if it hides the HUD
    // again.
    if (auto completion = std::exchange(m_completionBlock, nullptr))
        completion();
    if (m_removeFromSuperViewOnHide)
        removeFromSuperview();
}

// Tasks.

void ProgressHUD::showWhileExecuting(ExecutionMethod method, std::shared_ptr<ns::Object> onTarget,
                                     ns::Value withObject, bool animated)
{
    ns::assertMainThread();
    // Copies are kept in the members for the getters; the thread runs its own copies.
    m_methodForExecution = method;
    m_targetForExecution = onTarget;
    m_objectForExecution = withObject;
    // Set before show(), so a grace timer that fires while the task runs shows the HUD.
    m_taskInProgress = true;
    // The thread holds the HUD, the target and the object until the method has returned and
    // the clean-up has run on the main thread.
    auto hud = self();
    ns::Thread::detachNewThread(
        [hud, method = std::move(method), target = std::move(onTarget),
         object = std::move(withObject)] {
            // A null method just ends the task, which hides the HUD.
            if (method)
                method(target.get(), object);
            // The task thread does not wait; the clean-up runs later on the main thread.
            ns::performOnMainThread([hud] { hud->cleanUp(); }, ns::WaitUntilDone::No);
        },
        "ProgressHUD task");
    show(animated);
}

void ProgressHUD::showAnimated(bool animated, dispatch::Block whileExecutingBlock)
{
    // The shorter overloads use the global queue and no completion.
    showAnimated(animated, std::move(whileExecutingBlock), dispatch::globalQueue(), nullptr);
}

void ProgressHUD::showAnimated(bool animated, dispatch::Block whileExecutingBlock,
                               std::function<void()> completionBlock)
{
    showAnimated(animated, std::move(whileExecutingBlock), dispatch::globalQueue(),
                 std::move(completionBlock));
}

void ProgressHUD::showAnimated(bool animated, dispatch::Block whileExecutingBlock,
                               const dispatch::QueuePtr& onQueue)
{
    showAnimated(animated, std::move(whileExecutingBlock), onQueue, nullptr);
}

void ProgressHUD::showAnimated(bool animated, dispatch::Block whileExecutingBlock,
                               const dispatch::QueuePtr& onQueue,
                               std::function<void()> completionBlock)
{
    ns::assertMainThread();
    m_taskInProgress = true;
    // Replaces any earlier completion; done() runs it once the HUD is hidden.
    m_completionBlock = std::move(completionBlock);
    // The queued block holds the HUD until its clean-up has run on the main queue.
    auto hud = self();
    dispatch::async(onQueue, [hud, block = std::move(whileExecutingBlock)] {
        if (block)
            block();
        // The clean-up is queued on the main queue, where hiding must happen.
        dispatch::async(dispatch::mainQueue(), [hud] { hud->cleanUp(); });
    });
    show(animated);
}

void ProgressHUD::cleanUp()
{
    // Runs on the main thread once the task has returned; the hide uses the latest animation flag.
    m_taskInProgress = false;
    m_indicator.reset(); // the view stays where it is; the HUD only forgets it
    m_targetForExecution.reset();
    m_objectForExecution = ns::Value();
    hide(m_useAnimation);
}

// Properties that change what is shown.

void ProgressHUD::onMain(std::function<void(ProgressHUD&)> change)
{
    // On the main thread the change applies at once, before the setter returns.
    if (ns::isMainThread()) {
        change(*this);
        return;
    }
    // Held weakly: a HUD destroyed before the main thread runs the change simply drops it.
    std::weak_ptr<ProgressHUD> weak = std::static_pointer_cast<ProgressHUD>(
        std::const_pointer_cast<ui::Responder>(weak_from_this().lock()));
    ns::performOnMainThread(
        [weak, change = std::move(change)] {
            if (auto hud = weak.lock())
                change(*hud);
        },
        ns::WaitUntilDone::No);
}

void ProgressHUD::setMode(ProgressHUDMode mode)
{
    onMain([mode](ProgressHUD& hud) {
        hud.m_mode = mode;
        hud.updateIndicators();
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void ProgressHUD::setCustomView(ui::ViewRef view)
{
    onMain([view = std::move(view)](ProgressHUD& hud) {
        hud.m_customView = view;
        hud.updateIndicators();
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void ProgressHUD::setLabelText(std::string text)
{
    onMain([text = std::move(text)](ProgressHUD& hud) {
        hud.m_labelText = text;
        hud.m_label->setText(text);
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void ProgressHUD::setDetailsLabelText(std::string text)
{
    onMain([text = std::move(text)](ProgressHUD& hud) {
        hud.m_detailsLabelText = text;
        hud.m_detailsLabel->setText(text);
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void ProgressHUD::setLabelFont(const ui::Font& font)
{
    onMain([font](ProgressHUD& hud) {
        hud.m_labelFont = font;
        hud.m_label->setFont(font);
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void ProgressHUD::setDetailsLabelFont(const ui::Font& font)
{
    onMain([font](ProgressHUD& hud) {
        hud.m_detailsLabelFont = font;
        hud.m_detailsLabel->setFont(font);
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void ProgressHUD::setProgress(float progress)
{
    onMain([progress](ProgressHUD& hud) {
        hud.m_progress = progress;
        // Only the pie and ring views show progress; in other modes the value is only stored.
        if (auto round = std::dynamic_pointer_cast<RoundProgressView>(hud.m_indicator))
            round->setProgress(progress);
    });
}

void ProgressHUD::updateIndicators()
{
    // An indicator is replaced only when its kind differs, so setting the same mode again keeps
    // the spinner running and the progress view as it is.
    const bool isSpinner =
        std::dynamic_pointer_cast<ui::ActivityIndicatorView>(m_indicator) != nullptr;
    const bool isRound = std::dynamic_pointer_cast<RoundProgressView>(m_indicator) != nullptr;
    // The old indicator leaves the HUD before the new one, if any, is added.
    auto replaceWith = [this](ui::ViewRef indicator) {
        if (m_indicator)
            m_indicator->removeFromSuperview();
        m_indicator = std::move(indicator);
        if (m_indicator)
            addSubview(m_indicator);
    };
    switch (m_mode) {
    case ProgressHUDMode::Indeterminate:
        if (!isSpinner) {
            auto spinner = std::make_shared<ui::ActivityIndicatorView>(
                ui::ActivityIndicatorViewStyle::WhiteLarge);
            spinner->startAnimating();
            replaceWith(spinner);
        }
        break;
    case ProgressHUDMode::Determinate:
    case ProgressHUDMode::AnnularDeterminate:
        if (!isRound)
            replaceWith(std::make_shared<RoundProgressView>());
        // Going back from the ring to the pie keeps the ring.
        if (m_mode == ProgressHUDMode::AnnularDeterminate)
            std::static_pointer_cast<RoundProgressView>(m_indicator)->setAnnular(true);
        break;
    case ProgressHUDMode::CustomView:
        // Compared by pointer; a null custom view leaves no indicator.
        if (m_customView != m_indicator)
            replaceWith(m_customView);
        break;
    // Text mode removes the indicator, so layout gives it no room.
    case ProgressHUDMode::Text: replaceWith(nullptr); break;
    }
}

// Layout and drawing.

void ProgressHUD::layoutSubviews()
{
    // The HUD always covers its superview's bounds.
    if (ui::ViewRef parent = superview())
        setFrame(parent->bounds());
    const ui::Rect own = bounds();
    const double width = own.size.width;
    const double height = own.size.height;
    const double margin = m_margin;
    // E.g. width 320 and margin 20 give 240 points for the widest item.
    const double widest = width - 4 * margin;

    ui::Size indicatorSize = m_indicator ? m_indicator->bounds().size : ui::Size{};
    ui::Size labelSize =
        m_labelText.empty() ? ui::Size{} : cg::sizeWithFont(m_labelText, m_labelFont);
    // A gap goes between indicator and label only when both have height; e.g. 37 + 20 + 4 = 61.
    double panelHeight = indicatorSize.height + labelSize.height;
    if (indicatorSize.height > 0 && labelSize.height > 0)
        panelHeight += kPadding;

    // The details text may wrap into the height left after the rest, the gaps and the margins.
    const double room = height - panelHeight - kPadding - 4 * margin;
    ui::Size detailsSize =
        m_detailsLabelText.empty()
            ? ui::Size{}
            : cg::sizeWithFont(m_detailsLabelText, m_detailsLabelFont, ui::Size{widest, room},
                               m_detailsLabel->lineBreakMode());
    panelHeight += detailsSize.height;
    if (detailsSize.height > 0 && (indicatorSize.height > 0 || labelSize.height > 0))
        panelHeight += kPadding;
    // E.g. 61 + 40 for the margins gives a panel 101 points high with no details.
    panelHeight += 2 * margin;

    // The indicator and label are clamped to the widest width; the details already fit it.
    indicatorSize.width = std::min(indicatorSize.width, widest);
    labelSize.width = std::min(labelSize.width, widest);
    double panelWidth =
        std::max({0.0, indicatorSize.width, labelSize.width, detailsSize.width}) + 2 * margin;

    // The top of the stack: e.g. height 480 and panel 101 give nearest(189.5) = 190, + 20 = 210.
    double y = nearest((height - panelHeight) / 2) + margin + m_yOffset;
    // Each item is centred across the width and shifted by the x offset.
    auto placed = [&](ui::Size size) {
        return ui::Rect(m_xOffset + nearest((width - size.width) / 2), y, size.width, size.height);
    };
    if (m_indicator)
        m_indicator->setFrame(placed(indicatorSize));
    y += indicatorSize.height;
    if (labelSize.height > 0 && indicatorSize.height > 0)
        y += kPadding;
    // The label is placed even when empty, with a zero size.
    m_label->setFrame(placed(labelSize));
    y += labelSize.height;
    if (detailsSize.height > 0 && (indicatorSize.height > 0 || labelSize.height > 0))
        y += kPadding;
    m_detailsLabel->setFrame(placed(detailsSize));

    // Each side becomes square only where the larger side fits inside the bounds less two margins.
    if (m_square) {
        const double side = std::max(panelWidth, panelHeight);
        if (side <= width - 2 * margin)
            panelWidth = side;
        if (side <= height - 2 * margin)
            panelHeight = side;
    }
    // drawRect paints m_size, never less than the least size.
    m_size =
        ui::Size{std::max(panelWidth, m_minSize.width), std::max(panelHeight, m_minSize.height)};
}

void ProgressHUD::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const ui::Rect own = bounds();
    // The radial fade runs from clear at the centre to kDimEdgeAlpha at min(width, height) and
    // keeps its end colour beyond, so the corners stay dark.
    if (m_dimBackground) {
        const cg::Gradient gradient({ui::Color::white(0, 0), ui::Color::white(0, kDimEdgeAlpha)},
                                    {0, 1});
        const ui::Point center{own.size.width / 2, own.size.height / 2};
        const double radius = std::min(own.size.width, own.size.height);
        context->drawRadialGradient(gradient, center, 0, center, radius,
                                    cg::kGradientDrawsAfterEndLocation);
    }
    // White level 0 is black at the opacity unless a colour was set.
    context->setFillColor(m_color ? *m_color : ui::Color::white(0, m_opacity));
    // Placed as in layoutSubviews: centred, rounded, then shifted by the offsets.
    const ui::Rect panel(nearest((own.size.width - m_size.width) / 2) + m_xOffset,
                         nearest((own.size.height - m_size.height) / 2) + m_yOffset, m_size.width,
                         m_size.height);
    context->beginPath();
    context->addPath(cg::Path::roundedRect(panel, kCornerRadius));
    context->fillPath();
}

std::optional<std::string> ProgressHUD::automationText() const
{
    // With neither text the view's own text is used.
    if (m_labelText.empty() && m_detailsLabelText.empty())
        return View::automationText();
    // E.g. "Loading" and no details give "Loading"; both texts are joined by a newline.
    if (m_labelText.empty() || m_detailsLabelText.empty())
        return m_labelText + m_detailsLabelText;
    return m_labelText + "\n" + m_detailsLabelText;
}

// Interface orientation.

void ProgressHUD::didMoveToSuperview()
{
    // Registers once, on the first superview; the flag tells the destructor to unregister.
    if (!m_observesOrientation && superview()) {
        m_observesOrientation = true;
        ui::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
        ns::NotificationCenter::defaultCenter().addObserver(
            self(), std::string(ui::kDeviceOrientationDidChangeNotification), nullptr,
            [weak = std::weak_ptr<ProgressHUD>(self())](const ns::Notification&) {
                // The device turns first and the interface after it: the status bar's new
                // orientation is known once this turn of the main loop is over.
                ns::performOnMainThread(
                    [weak] {
                        if (auto hud = weak.lock())
                            hud->deviceOrientationDidChange();
                    },
                    ns::WaitUntilDone::No);
            });
    }
    // Only a HUD on a window rotates itself; inside other views it just follows the bounds.
    if (std::dynamic_pointer_cast<ui::Window>(superview()))
        setTransformForCurrentOrientation(false);
}

void ProgressHUD::deviceOrientationDidChange()
{
    ui::ViewRef parent = superview();
    if (!parent)
        return;
    // On a window the rotation animates; elsewhere the bounds follow the parent.
    if (std::dynamic_pointer_cast<ui::Window>(parent)) {
        setTransformForCurrentOrientation(true);
    } else {
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
}

void ProgressHUD::setTransformForCurrentOrientation(bool animated)
{
    if (ui::ViewRef parent = superview()) {
        // Takes the parent's bounds before the rotation is chosen.
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
    double radians = 0;
    switch (ui::Application::sharedApplication()->statusBarOrientation()) {
    case ui::InterfaceOrientation::LandscapeRight: radians = std::numbers::pi / 2; break;
    case ui::InterfaceOrientation::LandscapeLeft: radians = -std::numbers::pi / 2; break;
    case ui::InterfaceOrientation::PortraitUpsideDown: radians = std::numbers::pi; break;
    case ui::InterfaceOrientation::Portrait: break;
    }
    // Exact compares hold because radians was set from these same expressions.
    if (radians == std::numbers::pi / 2 || radians == -std::numbers::pi / 2) {
        const ui::Rect own = bounds();
        // In landscape the width and height swap, e.g. 320×480 becomes 480×320, so the rotated HUD
        // still covers the window.
        setBounds(ui::Rect(own.origin, ui::Size{own.size.height, own.size.width}));
    }
    // Kept for the zoom animations, which scale from this rotation.
    m_rotationTransform = ui::AffineTransform::makeRotation(radians);
    // The animated turn holds the HUD weakly and does nothing once it is gone.
    if (animated) {
        std::weak_ptr<ProgressHUD> weak = self();
        ui::View::animateWithDuration(kAnimationDuration, [weak] {
            if (auto hud = weak.lock())
                hud->setTransform(hud->m_rotationTransform);
        });
    } else {
        setTransform(m_rotationTransform);
    }
}
