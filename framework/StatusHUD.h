#pragma once

// A process-wide heads-up display for the news screens: a rounded dark box in the middle of the
// screen with a spinner, a progress ring, or a success or error image, and an optional status
// text under it. It is driven through class operations on one shared instance, laid into the
// frontmost window of the normal level. A mask can dim the screen behind it and block touches.
// It keeps clear of the keyboard and follows the status bar's orientation. An image message
// dismisses itself after a time that grows with its text; every dismissal is announced by
// notification. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ns {
class Notification;
class Timer;
} // namespace ns

namespace ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class ShapeLayer;
} // namespace ui

/// What the HUD does behind its box. Any other value blocks touches and draws nothing.
enum HudMaskType : uint64_t {
    HudMaskNone = 1,     ///< touches pass through to the app; nothing drawn
    HudMaskClear = 2,    ///< touches blocked; nothing drawn
    HudMaskBlack = 3,    ///< touches blocked; the screen dimmed with black at alpha 0.5
    HudMaskGradient = 4, ///< touches blocked; a radial dimming, clear in the middle
};

class StatusHUD : public ui::View {
    UI_CLASS(StatusHUD)

    static constexpr const char* kDidReceiveTouchEventNotification =
        "StatusHUDDidReceiveTouchEventNotification";
    static constexpr const char* kWillDisappearNotification = "StatusHUDWillDisappearNotification";
    static constexpr const char* kDidDisappearNotification = "StatusHUDDidDisappearNotification";
    /// The user-info key of the disappearance notifications: the status text shown.
    static constexpr const char* kStatusUserInfoKey = "StatusHUDStatusUserInfoKey";
    /// How long appearing and disappearing take.
    static constexpr double kFadeDuration = 0.15;

    /// Class-wide look values (the appearance proxy): an instance without a value of its own
    /// takes the class-wide one and keeps it; without either, the default applies.
    struct Look {
        std::optional<ui::Color> hudBackgroundColor;
        std::optional<ui::Color> hudForegroundColor;
        std::optional<ui::Color> hudStatusShadowColor;
        std::optional<ui::Font> hudFont;
        ui::ImageRef hudSuccessImage;
        ui::ImageRef hudErrorImage;
    };
    static Look& appearance();

    /// A transparent HUD the size of the main screen that takes no touches. The app uses the
    /// shared one.
    StatusHUD();
    ~StatusHUD() override;

    // Class operations, on the shared instance. Operations without a mask use HudMaskNone;
    // operations without a progress show the spinner.
    static std::shared_ptr<StatusHUD> sharedView();
    static void show();
    static void showWithStatus(std::string_view status);
    static void showWithMaskType(HudMaskType maskType);
    static void showWithStatus(std::string_view status, HudMaskType maskType);
    /// A ring filled clockwise from the top over the fraction (0 to 1).
    static void showProgress(double progress);
    static void showProgress(double progress, std::string_view status);
    static void showProgress(double progress, std::string_view status, HudMaskType maskType);
    static void showSuccessWithStatus(std::string_view status);
    static void showErrorWithStatus(std::string_view status);
    /// The image and text, dismissed after displayDurationForString of the text.
    static void showImage(ui::ImageRef image, std::string_view status);
    /// Replaces the text and lays the box out again.
    static void setStatus(std::string_view status);
    /// One show fewer; at none left (or none to begin with) the HUD is dismissed.
    static void popActivity();
    /// Fades the HUD out, announcing it before and after.
    static void dismiss();
    /// The HUD is fully shown (alpha exactly 1).
    static bool isVisible();

    /// 0.3 s + 0.06 s per UTF-16 unit of the text, without upper bound.
    static double displayDurationForString(std::string_view text);

    // The look (see Look).
    ui::Color hudBackgroundColor();
    void setHudBackgroundColor(std::optional<ui::Color> color) { m_hudBackgroundColor = color; }
    ui::Color hudForegroundColor();
    void setHudForegroundColor(std::optional<ui::Color> color) { m_hudForegroundColor = color; }
    ui::Color hudStatusShadowColor();
    void setHudStatusShadowColor(std::optional<ui::Color> color) { m_hudStatusShadowColor = color; }
    ui::Font hudFont();
    void setHudFont(std::optional<ui::Font> font) { m_hudFont = std::move(font); }
    ui::ImageRef hudSuccessImage();
    void setHudSuccessImage(ui::ImageRef image) { m_hudSuccessImage = std::move(image); }
    ui::ImageRef hudErrorImage();
    void setHudErrorImage(ui::ImageRef image) { m_hudErrorImage = std::move(image); }

    // What it holds now (null where nothing is made yet), for those who look.
    HudMaskType maskType() const { return m_maskType; }
    double progress() const { return m_progress; }
    uint64_t activityCount() const { return m_activityCount; }
    const std::shared_ptr<ui::Button>& overlayView() const { return m_overlayView; }
    const std::shared_ptr<ui::View>& hudView() const { return m_hudView; }
    const std::shared_ptr<ui::Label>& stringLabel() const { return m_stringLabel; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<ui::ActivityIndicatorView>& spinnerView() const { return m_spinnerView; }
    const std::shared_ptr<ui::ShapeLayer>& ringLayer() const { return m_ringLayer; }
    const std::shared_ptr<ui::ShapeLayer>& backgroundRingLayer() const
    {
        return m_backgroundRingLayer;
    }
    /// The keyboard's height while it shows, else 0.
    double visibleKeyboardHeight() const;

    /// The mask behind the box.
    void drawRect(const ui::Rect& rect) override;

private:
    void presentProgress(float progress, const std::string& status, HudMaskType maskType);
    void presentImage(ui::ImageRef image, const std::string& status, double duration);
    void dismissHUD();
    void updateStatus(const std::string& status);
    bool fullyShown() const;

    void updatePosition();
    /// Places the box for the keyboard (from the notification, or as it stands) and the
    /// status bar's orientation; animated along with a keyboard notification.
    void positionHUD(const ns::Notification* notification);
    void moveToPoint(ui::Point point, double rotateAngle);
    void registerNotifications();
    void overlayViewDidReceiveTouchEvent();
    void setFadeOutTimer(std::shared_ptr<ns::Timer> timer);
    void cancelRingLayerAnimation();
    std::shared_ptr<ui::ShapeLayer> createRingLayerWithCenter(ui::Point center, double radius,
                                                              double lineWidth,
                                                              const ui::Color& color);

    // Made on first use.
    std::shared_ptr<ui::Button> overlay();
    std::shared_ptr<ui::View> box();
    std::shared_ptr<ui::Label> label();
    std::shared_ptr<ui::ImageView> image();
    std::shared_ptr<ui::ActivityIndicatorView> spinner();
    std::shared_ptr<ui::ShapeLayer> ring();
    std::shared_ptr<ui::ShapeLayer> backgroundRing();

    std::shared_ptr<ui::Button> m_overlayView;
    std::shared_ptr<ui::View> m_hudView;
    HudMaskType m_maskType = HudMaskNone;
    std::shared_ptr<ns::Timer> m_fadeOutTimer;
    std::shared_ptr<ui::Label> m_stringLabel;
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::ActivityIndicatorView> m_spinnerView;
    std::optional<ui::Color> m_hudBackgroundColor;
    std::optional<ui::Color> m_hudForegroundColor;
    std::optional<ui::Color> m_hudStatusShadowColor;
    std::optional<ui::Font> m_hudFont;
    ui::ImageRef m_hudSuccessImage;
    ui::ImageRef m_hudErrorImage;
    double m_progress = -1;
    uint64_t m_activityCount = 0;
    std::shared_ptr<ui::ShapeLayer> m_backgroundRingLayer;
    std::shared_ptr<ui::ShapeLayer> m_ringLayer;
};
