/*
 * Shows one shared status box over the frontmost normal-level window: a spinner, a progress ring
 * or a success or error image, each with optional text, over an optional dimming mask. The static
 * operations all forward to sharedView(). Its present, update and dismiss methods build their
 * parts on first use, size the box in updatePosition and place it in positionHUD for the
 * status-bar orientation and the keyboard. m_activityCount counts spinner shows and zero-progress
 * shows, so popActivity dismisses only when the last one is popped; image shows arm a one-shot
 * dismiss timer instead. Alpha is the state: 0 hidden, 1 fully shown, and a dismissal tears down
 * its parts only if alpha is still 0 when the fade ends.
 */
#include "framework/StatusHUD.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Timer.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/GeometryValue.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/ShapeLayer.h"
#include "uikit/Transaction.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

// These bundled images are used when neither the instance nor the shared look supplies a success
// or error image.
const char* const kSuccessImage = "StatusHUD.bundle/success.png";
const char* const kErrorImage = "StatusHUD.bundle/error.png";

// The box: 100 points square without a text; a text is measured within 200 × 300 under the
// image (whose middle is 36 points down) or alone.
constexpr double kBoxSide = 100;
constexpr double kCornerRadius = 10;
constexpr ui::Size kTextBounds{200, 300};
constexpr double kTextTopBelowImage = 66;
constexpr double kTextTopAlone = 9;
constexpr double kHeightWithImage = 80;
constexpr double kHeightAlone = 20;
constexpr double kTextPadding = 24;
constexpr double kWideTextLeft = 12;
constexpr double kImageMiddle = 36;
constexpr double kSpinnerMiddle = 40.5;
constexpr double kImageSide = 28;
// The box grows in from 1.3 times its size and shrinks out by 0.8 while the view fades.
constexpr double kAppearScale = 1.3;
constexpr double kDisappearScale = 0.8;
// The box sits a little above the middle of the room the keyboard leaves.
constexpr double kVerticalPlace = 0.45;
// The ring: a polygon of 72 points on a circle.
constexpr double kRingRadius = 14;
constexpr double kRingLineWidth = 6;
// With 72 samples, neighbouring points lie 5 degrees apart.
constexpr int kRingSamples = 72;
constexpr double kBlackMaskAlpha = 0.5;
constexpr double kGradientMaskAlpha = 0.75;
constexpr unsigned kShowOptions =
    ui::kViewAnimationOptionAllowUserInteraction | ui::kViewAnimationOptionBeginFromCurrentState;
// The platform's options value 3.
constexpr unsigned kDismissOptions =
    ui::kViewAnimationOptionLayoutSubviews | ui::kViewAnimationOptionAllowUserInteraction;

// Upside-down portrait counts as portrait here; only these two values swap width and height in
// positionHUD.
bool isLandscape(ui::InterfaceOrientation orientation)
{
    return orientation == ui::InterfaceOrientation::LandscapeRight ||
           orientation == ui::InterfaceOrientation::LandscapeLeft;
}

// Posts on the default centre with no sender object, with userInfo only when one is given.
void post(const char* name, std::optional<ns::Dictionary> userInfo = std::nullopt)
{
    ns::NotificationCenter::defaultCenter().post(ns::Notification(name, nullptr, userInfo));
}

} // namespace

// The process-wide look that every HUD's look accessors read. NoDestructor keeps it alive until
// exit.
StatusHUD::Look& StatusHUD::appearance()
{
    static ns::NoDestructor<Look> look;
    return *look;
}

// Starts at alpha 0, which fullyShown() reads as hidden, and takes no touches itself. The overlay
// button decides whether touches behind the HUD are blocked.
StatusHUD::StatusHUD() : ui::View(ui::Screen::mainScreen()->bounds())
{
    setUserInteractionEnabled(false);
    setBackgroundColor(ui::Color::clearColor());
    setAlpha(0);
    setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
}

// Drops the observers added by registerNotifications and stops any pending auto-dismiss timer.
StatusHUD::~StatusHUD()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_fadeOutTimer)
        m_fadeOutTimer->invalidate();
}

// Class operations.

std::shared_ptr<StatusHUD> StatusHUD::sharedView()
{
    // Lives for the whole run; never destroyed, so that no view is torn down at exit.
    static ns::NoDestructor<std::shared_ptr<StatusHUD>> shared(std::make_shared<StatusHUD>());
    return *shared;
}

void StatusHUD::show()
{
    // A progress of -1 means no progress: the spinner shows and the activity count rises.
    showProgress(-1, "", HudMaskNone);
}

void StatusHUD::showWithStatus(std::string_view status)
{
    showProgress(-1, status, HudMaskNone);
}

void StatusHUD::showWithMaskType(HudMaskType maskType)
{
    showProgress(-1, "", maskType);
}

void StatusHUD::showWithStatus(std::string_view status, HudMaskType maskType)
{
    showProgress(-1, status, maskType);
}

void StatusHUD::showProgress(double progress)
{
    showProgress(progress, "", HudMaskNone);
}

void StatusHUD::showProgress(double progress, std::string_view status)
{
    showProgress(progress, status, HudMaskNone);
}

void StatusHUD::showProgress(double progress, std::string_view status, HudMaskType maskType)
{
    // Narrowed to float. Any negative value takes the spinner path in presentProgress, and 0 or
    // more takes the ring path.
    sharedView()->presentProgress(static_cast<float>(progress), std::string(status), maskType);
}

void StatusHUD::showSuccessWithStatus(std::string_view status)
{
    showImage(sharedView()->hudSuccessImage(), status);
}

void StatusHUD::showErrorWithStatus(std::string_view status)
{
    showImage(sharedView()->hudErrorImage(), status);
}

void StatusHUD::showImage(ui::ImageRef image, std::string_view status)
{
    std::string text(status);
    // The length of the text sets how long the image stays before it dismisses itself.
    sharedView()->presentImage(std::move(image), text, displayDurationForString(text));
}

void StatusHUD::setStatus(std::string_view status)
{
    sharedView()->updateStatus(std::string(status));
}

void StatusHUD::popActivity()
{
    std::shared_ptr<StatusHUD> hud = sharedView();
    // At none left already it stays at none, and the HUD still goes.
    if (hud->m_activityCount > 0)
        --hud->m_activityCount;
    // Only the pop that brings the count to 0 dismisses. For example, two spinner shows need two
    // pops.
    if (hud->m_activityCount == 0)
        hud->dismissHUD();
}

void StatusHUD::dismiss()
{
    sharedView()->dismissHUD();
}

bool StatusHUD::isVisible()
{
    // True only at alpha exactly 1, so it answers false during the fade in or out.
    return sharedView()->fullyShown();
}

double StatusHUD::displayDurationForString(std::string_view text)
{
    // Counts UTF-16 units, so a character outside the basic plane counts twice. For example, a
    // 10-unit text stays 10 × 0.06 + 0.3 = 0.9 seconds, and an empty one stays 0.3.
    auto units = static_cast<float>(ns::text::utf16Length(text));
    return units * 0.06 + 0.3;
}

// The look.

ui::Color StatusHUD::hudBackgroundColor()
{
    // Copies the shared look's value only on a read where the instance has none. Once copied,
    // later changes to appearance() no longer reach this HUD. With neither set, the answer is 80%
    // black.
    if (!m_hudBackgroundColor && appearance().hudBackgroundColor)
        m_hudBackgroundColor = appearance().hudBackgroundColor;
    return m_hudBackgroundColor.value_or(ui::Color::white(0, 0.8));
}

ui::Color StatusHUD::hudForegroundColor()
{
    if (!m_hudForegroundColor && appearance().hudForegroundColor)
        m_hudForegroundColor = appearance().hudForegroundColor;
    return m_hudForegroundColor.value_or(ui::Color::whiteColor());
}

ui::Color StatusHUD::hudStatusShadowColor()
{
    if (!m_hudStatusShadowColor && appearance().hudStatusShadowColor)
        m_hudStatusShadowColor = appearance().hudStatusShadowColor;
    return m_hudStatusShadowColor.value_or(ui::Color::blackColor());
}

ui::Font StatusHUD::hudFont()
{
    if (!m_hudFont && appearance().hudFont)
        m_hudFont = appearance().hudFont;
    return m_hudFont.value_or(ui::Font::boldSystemFont(16));
}

// Cached the same way. With no image set anywhere, the bundled file is looked up again on each
// call.
ui::ImageRef StatusHUD::hudSuccessImage()
{
    if (!m_hudSuccessImage && appearance().hudSuccessImage)
        m_hudSuccessImage = appearance().hudSuccessImage;
    return m_hudSuccessImage ? m_hudSuccessImage : ui::Image::named(kSuccessImage);
}

ui::ImageRef StatusHUD::hudErrorImage()
{
    if (!m_hudErrorImage && appearance().hudErrorImage)
        m_hudErrorImage = appearance().hudErrorImage;
    return m_hudErrorImage ? m_hudErrorImage : ui::Image::named(kErrorImage);
}

// Parts, made on first use.

std::shared_ptr<ui::Button> StatusHUD::overlay()
{
    // Covers the screen. While its user interaction is on (masked shows) it catches touches meant
    // for views behind it; while off, they pass through.
    if (!m_overlayView) {
        m_overlayView = ui::Button::buttonWithType(ui::ButtonType::Custom);
        m_overlayView->setFrame(ui::Screen::mainScreen()->bounds());
        m_overlayView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth |
                                           ui::kAutoresizingFlexibleHeight);
        m_overlayView->setBackgroundColor(ui::Color::clearColor());
        std::weak_ptr<StatusHUD> weak = std::static_pointer_cast<StatusHUD>(ui::View::sharedView());
        // Reports only touch-down, as a notification. The weak pointer keeps the button from
        // owning the HUD.
        m_overlayView->addAction(
            [weak](ui::Control&) {
                if (auto hud = weak.lock())
                    hud->overlayViewDidReceiveTouchEvent();
            },
            ui::kControlEventTouchDown);
    }
    return m_overlayView;
}

std::shared_ptr<ui::View> StatusHUD::box()
{
    if (!m_hudView) {
        m_hudView = std::make_shared<ui::View>();
        // The rounded corners clip the label, image and rings. Flexible margins on every side
        // leave the box's size alone when the HUD resizes.
        m_hudView->layer()->setCornerRadius(kCornerRadius);
        m_hudView->setClipsToBounds(true);
        m_hudView->setBackgroundColor(hudBackgroundColor());
        m_hudView->setAutoresizingMask(
            ui::kAutoresizingFlexibleBottomMargin | ui::kAutoresizingFlexibleTopMargin |
            ui::kAutoresizingFlexibleRightMargin | ui::kAutoresizingFlexibleLeftMargin);
        addSubview(m_hudView);
    }
    return m_hudView;
}

std::shared_ptr<ui::Label> StatusHUD::label()
{
    if (!m_stringLabel) {
        m_stringLabel = std::make_shared<ui::Label>();
        m_stringLabel->setBackgroundColor(ui::Color::clearColor());
        m_stringLabel->setAdjustsFontSizeToFitWidth(true);
        m_stringLabel->setTextAlignment(ui::TextAlignment::Center);
        m_stringLabel->setTextColor(hudForegroundColor());
        m_stringLabel->setFont(hudFont());
        m_stringLabel->setShadowColor(hudStatusShadowColor());
        m_stringLabel->setShadowOffset(ui::Size{0, -1});
        m_stringLabel->setNumberOfLines(0);
    }
    // The label outlives a dismissal, but its old box does not. That is why it is re-added to
    // whatever box() now answers; image() and spinner() do the same.
    if (m_stringLabel->superview() != box())
        box()->addSubview(m_stringLabel);
    return m_stringLabel;
}

std::shared_ptr<ui::ImageView> StatusHUD::image()
{
    if (!m_imageView)
        m_imageView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kImageSide, kImageSide));
    if (m_imageView->superview() != box())
        box()->addSubview(m_imageView);
    return m_imageView;
}

std::shared_ptr<ui::ActivityIndicatorView> StatusHUD::spinner()
{
    if (!m_spinnerView) {
        m_spinnerView =
            std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
        m_spinnerView->setColor(hudForegroundColor());
        m_spinnerView->setHidesWhenStopped(true);
        m_spinnerView->setBounds(ui::Rect(0, 0, 37, 37));
    }
    if (m_spinnerView->superview() != box())
        box()->addSubview(m_spinnerView);
    return m_spinnerView;
}

std::shared_ptr<ui::ShapeLayer> StatusHUD::backgroundRing()
{
    if (!m_backgroundRingLayer) {
        // Built at the box's middle on first request. updatePosition then moves it to the image
        // centre on progress shows.
        ui::Rect bounds = box()->bounds();
        m_backgroundRingLayer =
            createRingLayerWithCenter(ui::Point{bounds.size.width / 2, bounds.size.height / 2},
                                      kRingRadius, kRingLineWidth, ui::Color::darkGrayColor());
        // The background ring is always stroked in full, and the white ring in ring() only up to
        // the progress.
        m_backgroundRingLayer->setStrokeEnd(1);
        box()->layer()->addSublayer(m_backgroundRingLayer);
    }
    return m_backgroundRingLayer;
}

std::shared_ptr<ui::ShapeLayer> StatusHUD::ring()
{
    if (!m_ringLayer) {
        // The full dark ring goes first, under the white one.
        backgroundRing();
        ui::Rect bounds = box()->bounds();
        m_ringLayer =
            createRingLayerWithCenter(ui::Point{bounds.size.width / 2, bounds.size.height / 2},
                                      kRingRadius, kRingLineWidth, ui::Color::whiteColor());
        box()->layer()->addSublayer(m_ringLayer);
    }
    return m_ringLayer;
}

std::shared_ptr<ui::ShapeLayer> StatusHUD::createRingLayerWithCenter(ui::Point center,
                                                                     double radius,
                                                                     double lineWidth,
                                                                     const ui::Color& color)
{
    // The points are taken relative to the layer, on a circle around (radius, radius).
    cg::Path path;
    // With a radius of 14, the first point, at -90°, is (14, 0): the top middle of the 28-point
    // layer. The next points run clockwise on screen, since y grows downward.
    auto step = static_cast<float>(360.0 / kRingSamples);
    for (int i = 0; i < kRingSamples; ++i) {
        float degrees = -90.0f + static_cast<float>(i) * step;
        float radians = degrees * std::numbers::pi_v<float> / 180.0f;
        auto r = static_cast<float>(radius);
        ui::Point point{r + r * std::cos(radians), r + r * std::sin(radians)};
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Joins the last point back to the first, so a full stroke has no gap.
    path.closeSubpath();

    auto layer = ui::ShapeLayer::layer();
    // The layer's frame is the bounding square of the circle, centred on center.
    layer->setFrame(ui::Rect(center.x - radius, center.y - radius, radius * 2, radius * 2));
    layer->setFillColor(ui::Color::clearColor());
    layer->setStrokeColor(color);
    layer->setLineWidth(lineWidth);
    layer->setLineJoin(cg::Context::LineJoin::Bevel);
    layer->setPath(path);
    return layer;
}

void StatusHUD::cancelRingLayerAnimation()
{
    // Actions are turned off inside the transaction, so the stroke reset and the removals apply at
    // once without animating.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    if (m_hudView)
        m_hudView->layer()->removeAllAnimations();
    // Both rings are dropped rather than hidden, so the next progress show builds them again at
    // the box's size at that time.
    if (m_ringLayer) {
        m_ringLayer->setStrokeEnd(0);
        m_ringLayer->removeFromSuperlayer();
        m_ringLayer.reset();
    }
    if (m_backgroundRingLayer) {
        m_backgroundRingLayer->removeFromSuperlayer();
        m_backgroundRingLayer.reset();
    }
    ui::Transaction::commit();
}

// Showing and dismissing.

bool StatusHUD::fullyShown() const
{
    return alpha() == 1;
}

void StatusHUD::presentProgress(float progress, const std::string& status, HudMaskType maskType)
{
    std::shared_ptr<ui::Button> over = overlay();
    // Attached only once; later shows reuse the window the overlay is already in.
    if (!over->window()) {
        // The frontmost window of the normal level; without one the HUD shows nowhere.
        std::vector<std::shared_ptr<ui::Window>> windows = ui::Window::windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if ((*it)->windowLevel() == ui::Window::kWindowLevelNormal) {
                over->setFrame((*it)->bounds());
                (*it)->addSubview(over);
                break;
            }
        }
    }
    if (!superview()) {
        // The HUD fills the overlay, so its mask drawing covers the same area that blocks touches.
        setFrame(over->bounds());
        over->addSubview(ui::View::sharedView());
    }

    // A new show cancels any auto-dismiss that an earlier image show scheduled.
    setFadeOutTimer(nullptr);
    // Hidden before updatePosition, so the layout reserves the upper area for the spinner or ring.
    image()->setHidden(true);
    m_maskType = maskType;
    m_progress = progress;
    label()->setText(status);
    updatePosition();

    // A progress of 0 or more shows the ring with no image. Only a show at exactly 0 counts as an
    // activity, so later progress updates don't raise the count.
    if (progress >= 0) {
        image()->setImage(nullptr);
        image()->setHidden(false);
        spinner()->stopAnimating();
        ring()->setStrokeEnd(progress);
        if (progress == 0)
            ++m_activityCount;
    } else {
        // Every spinner show counts, and it removes any ring left from a progress show.
        ++m_activityCount;
        cancelRingLayerAnimation();
        spinner()->startAnimating();
    }

    // With a mask, the overlay blocks touches and the whole HUD is the accessibility element.
    // Without one, touches pass through and the box carries the status.
    if (maskType != HudMaskNone) {
        over->setUserInteractionEnabled(true);
        setAccessibilityLabel(status);
        setIsAccessibilityElement(true);
    } else {
        over->setUserInteractionEnabled(false);
        box()->setAccessibilityLabel(status);
        box()->setIsAccessibilityElement(true);
    }

    over->setHidden(false);
    // Placed with no notification, so immediately, with the keyboard height read from the keyboard
    // itself.
    positionHUD(nullptr);

    // Only a hidden or fading HUD animates in and registers for notifications; a show while it is
    // fully shown just updates the contents.
    if (!fullyShown()) {
        registerNotifications();
        std::shared_ptr<ui::View> hudBox = box();
        // The box starts 1.3 times larger, and the animation multiplies by 1/1.3, so it ends at
        // its placed transform. A 100-point box goes from 130 back to 100.
        hudBox->setTransform(hudBox->transform().scale(kAppearScale, kAppearScale));
        ui::View::animateWithDuration(
            kFadeDuration, 0, kShowOptions,
            [this, &hudBox] {
                hudBox->setTransform(hudBox->transform().scale(1 / kAppearScale, 1 / kAppearScale));
                setAlpha(1);
            },
            nullptr);
        setNeedsDisplay();
    }
}

void StatusHUD::presentImage(ui::ImageRef picture, const std::string& status, double duration)
{
    // Set to -1 first, so updatePosition skips the rings that cancelRingLayerAnimation removes.
    m_progress = -1;
    cancelRingLayerAnimation();
    // A HUD that is not fully shown first goes through a spinner show, which fades it in and
    // raises the activity count. The spinner is stopped below.
    if (!fullyShown())
        presentProgress(-1, std::string(), HudMaskNone);

    image()->setImage(std::move(picture));
    image()->setHidden(false);
    label()->setText(status);
    updatePosition();
    spinner()->stopAnimating();
    if (m_maskType != HudMaskNone)
        setAccessibilityLabel(status);
    else
        box()->setAccessibilityLabel(status);

    std::weak_ptr<StatusHUD> weak = std::static_pointer_cast<StatusHUD>(ui::View::sharedView());
    auto timer =
        ns::Timer::timerWithTimeInterval(duration, ns::Timer::Repeats::No, [weak](ns::Timer&) {
            if (auto hud = weak.lock())
                hud->dismissHUD();
        });
    // Added in the common modes, so it fires in any of the run loop's common modes.
    ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes);
    // Invalidates the previous timer, so only the latest image show's dismiss stays scheduled.
    setFadeOutTimer(timer);
}

void StatusHUD::setFadeOutTimer(std::shared_ptr<ns::Timer> timer)
{
    if (m_fadeOutTimer)
        m_fadeOutTimer->invalidate();
    m_fadeOutTimer = std::move(timer);
}

void StatusHUD::updateStatus(const std::string& status)
{
    label()->setText(status);
    updatePosition();
}

void StatusHUD::dismissHUD()
{
    std::optional<ns::Dictionary> userInfo;
    // The status goes into both disappear notifications only when the label exists and has text.
    // The completion captures this userInfo by value.
    if (m_stringLabel && !m_stringLabel->text().empty())
        userInfo = ns::Dictionary{{kStatusUserInfoKey, m_stringLabel->text()}};
    post(kWillDisappearNotification, userInfo);
    // Dismissal clears all activity at once, whatever the count was.
    m_activityCount = 0;

    std::shared_ptr<ui::View> hudBox = box();
    std::weak_ptr<StatusHUD> weak = std::static_pointer_cast<StatusHUD>(ui::View::sharedView());
    ui::View::animateWithDuration(
        kFadeDuration, 0, kDismissOptions,
        [this, &hudBox] {
            // Shrinks the box to 0.8 of its current transform while the whole HUD fades.
            hudBox->setTransform(hudBox->transform().scale(kDisappearScale, kDisappearScale));
            setAlpha(0);
        },
        [weak, userInfo](bool) {
            auto hud = weak.lock();
            // A show in between made it visible again: it stays.
            if (!hud || hud->alpha() != 0)
                return;
            // The teardown drops the observers, rings, box and overlay. The next show rebuilds
            // them through the accessors that build on first use.
            ns::NotificationCenter::defaultCenter().removeObserver(hud.get());
            hud->cancelRingLayerAnimation();
            if (hud->m_hudView) {
                hud->m_hudView->removeFromSuperview();
                hud->m_hudView.reset();
            }
            if (hud->m_overlayView) {
                hud->m_overlayView->removeFromSuperview();
                hud->m_overlayView.reset();
            }
            post(kDidDisappearNotification, userInfo);
        });
}

// Layout and placement.

void StatusHUD::updatePosition()
{
    std::shared_ptr<ui::View> hudBox = box();
    std::shared_ptr<ui::Label> text = label();
    std::shared_ptr<ui::ImageView> picture = image();
    double width = kBoxSide;
    double height = kBoxSide;
    ui::Rect textArea;
    bool hasText = !text->text().empty();
    // The upper area (image, spinner or ring) is kept while the image view shows an image or
    // stands hidden for the spinner.
    bool upperAreaUsed = picture->image() || picture->isHidden();

    if (hasText) {
        ui::Size size =
            cg::sizeWithFont(text->text(), text->font(), kTextBounds, cg::LineBreakMode::WordWrap);
        // Example: a text measured 150 × 40 under an image gives height 80 + 40 = 120 and width
        // ceil(75) × 2 = 150. Alone, a 60 × 20 text gives height 20 + 20 = 40 and keeps width 100.
        height = upperAreaUsed ? kHeightWithImage + size.height : kHeightAlone + size.height;
        if (size.width > width)
            width = std::ceil(size.width / 2) * 2;
        double top = upperAreaUsed ? kTextTopBelowImage : kTextTopAlone;
        // A box taller than 100 places the text 12 points in at its own width, so 150 becomes 174
        // in all. Otherwise the text spans the padded width from x 0, so 100 becomes 124.
        if (height > kBoxSide) {
            textArea = ui::Rect(kWideTextLeft, top, width, size.height);
            width += kTextPadding;
        } else {
            width += kTextPadding;
            textArea = ui::Rect(0, top, width, size.height);
        }
    }

    hudBox->setBounds(ui::Rect(0, 0, width, height));
    ui::Point imageCenter =
        hasText ? ui::Point{width / 2, kImageMiddle} : ui::Point{width / 2, height / 2};
    picture->setCenter(imageCenter);
    text->setHidden(!hasText);
    text->setFrame(textArea);
    // The spinner sits half a point past the rounded-up middle, at 40.5 points down when there is
    // text.
    spinner()->setCenter(hasText
                             ? ui::Point{std::ceil(width / 2) + 0.5, kSpinnerMiddle}
                             : ui::Point{std::ceil(width / 2) + 0.5, std::ceil(height / 2) + 0.5});
    // Rings are moved only on progress shows; at -1 none are asked for, so none are built here.
    if (m_progress != -1) {
        ring()->setPosition(imageCenter);
        backgroundRing()->setPosition(imageCenter);
    }
}

void StatusHUD::positionHUD(const ns::Notification* notification)
{
    const std::shared_ptr<ui::Application>& application = ui::Application::sharedApplication();
    ui::InterfaceOrientation orientation = application->statusBarOrientation();
    bool landscape = isLandscape(orientation);
    double keyboardHeight = 0;
    double duration = 0;
    // From a notification, the keyboard height comes from its begin frame and only for the show
    // notifications. Hide notifications leave it at 0, which returns the box to its full-screen
    // place. In landscape the frame's width is used.
    if (notification) {
        if (const std::optional<ns::Dictionary>& info = notification->userInfo()) {
            ui::Rect begin =
                ui::GeometryValue::rectValue(info->get(ui::kKeyboardFrameBeginUserInfoKey));
            duration = info->get(ui::kKeyboardAnimationDurationUserInfoKey).doubleValue();
            const std::string& name = notification->name();
            if (name == ui::kKeyboardWillShowNotification ||
                name == ui::kKeyboardDidShowNotification)
                keyboardHeight = landscape ? begin.size.width : begin.size.height;
        }
    } else {
        keyboardHeight = visibleKeyboardHeight();
    }

    ui::Size screen = ui::Screen::mainScreen()->bounds().size;
    double screenWidth = screen.width;
    double screenHeight = screen.height;
    ui::Rect statusBar = application->statusBarFrame();
    double statusBarHeight = statusBar.size.height;
    if (landscape) {
        std::swap(screenWidth, screenHeight);
        statusBarHeight = statusBar.size.width;
    }
    double activeHeight = screenHeight;
    // Example: portrait 320 × 480 with no keyboard gives y = floor(480 × 0.45) = 216. With a
    // 216-point keyboard and a 20-point status bar, it gives floor((480 + 40 − 216) × 0.45) = 136.
    if (keyboardHeight > 0)
        activeHeight += statusBarHeight * 2;
    activeHeight -= keyboardHeight;
    double y = std::floor(activeHeight * kVerticalPlace);
    double x = screenWidth / 2;

    ui::Point center{x, y};
    double angle = 0;
    // Maps the portrait point into the rotated screen and turns the box to match. For example,
    // upside down measures y from the bottom edge.
    switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown:
        center = ui::Point{x, screenHeight - y};
        angle = std::numbers::pi;
        break;
    case ui::InterfaceOrientation::LandscapeRight:
        center = ui::Point{screenHeight - y, x};
        angle = std::numbers::pi / 2;
        break;
    case ui::InterfaceOrientation::LandscapeLeft:
        center = ui::Point{y, x};
        angle = -std::numbers::pi / 2;
        break;
    case ui::InterfaceOrientation::Portrait: break;
    }

    // From notifications the move follows the keyboard's animation duration; otherwise it happens
    // immediately.
    if (notification) {
        ui::View::animateWithDuration(
            duration, 0, ui::kViewAnimationOptionAllowUserInteraction,
            [this, center, angle] { moveToPoint(center, angle); }, nullptr);
    } else {
        moveToPoint(center, angle);
    }
}

void StatusHUD::moveToPoint(ui::Point point, double rotateAngle)
{
    std::shared_ptr<ui::View> hudBox = box();
    // Replaces the whole transform, so any scale left by the appear or disappear animation is
    // cleared here.
    hudBox->setTransform(ui::AffineTransform::makeRotation(rotateAngle));
    hudBox->setCenter(point);
}

double StatusHUD::visibleKeyboardHeight() const
{
    ui::Keyboard& keyboard = ui::Keyboard::shared();
    // The height of the keyboard's host view while the keyboard is visible, else 0.
    return keyboard.isVisible() ? keyboard.hostView()->bounds().size.height : 0;
}

void StatusHUD::registerNotifications()
{
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    // Removed first, so repeated calls don't register each name twice.
    center.removeObserver(this);
    auto self = std::static_pointer_cast<StatusHUD>(ui::View::sharedView());
    std::weak_ptr<StatusHUD> weak = self;
    for (const char* name : {ui::kApplicationDidChangeStatusBarOrientationNotification,
                             ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                             ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification}) {
        // Registered with self, so removeObserver(this) finds it. The callback holds only a weak
        // pointer.
        center.addObserver(self, std::string(name), nullptr, [weak](const ns::Notification& note) {
            if (auto hud = weak.lock())
                hud->positionHUD(&note);
        });
    }
}

void StatusHUD::overlayViewDidReceiveTouchEvent()
{
    post(kDidReceiveTouchEventNotification);
}

// Draws the mask over the whole HUD: 50% black, or a radial gradient from clear at the middle to
// 75% black at the length of the shorter side and beyond. HudMaskNone draws nothing and leaves the
// view clear.
void StatusHUD::drawRect(const ui::Rect&)
{
    // Without a current context, nothing is drawn.
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    ui::Rect area = bounds();
    if (m_maskType == HudMaskBlack) {
        context->setFillColor(ui::Color::white(0, kBlackMaskAlpha));
        context->fillRect(area);
    } else if (m_maskType == HudMaskGradient) {
        cg::Gradient gradient({ui::Color::white(0, 0), ui::Color::white(0, kGradientMaskAlpha)},
                              {0, 1});
        ui::Point middle{area.midX(), area.midY()};
        double radius = std::min(area.size.width, area.size.height);
        context->drawRadialGradient(gradient, middle, 0, middle, radius,
                                    cg::kGradientDrawsAfterEndLocation);
    }
}
