#pragma once

// The cycle clock at the top of the home screen, the part both skins share: one day of the
// current cycle per point on a circle (day 0 at the top, clockwise), an arrow at today, today's
// date with the cycle day and the phase in the middle, the phase legend below, and, for a user
// without an account, a login button in place of the texts and the arrow. Each skin's clock
// (ClockView, CosmeticsClockView) adds how the days look. The home screen makes the clock of the
// class its skin names (clockWithClassName) and replaces it whole whenever the record changes:
// a clock reads the stored cycle record when it is built. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/Date.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class BaseClockView : public ui::View {
    UI_CLASS(BaseClockView)

    /// The day types of the clock's days.
    enum class DayType { Period, Ovulation, Safe };

    /// The radius of the circle the days' centres lie on, and the clock's centre in its own
    /// coordinates.
    static constexpr double kRadius = 105;
    static constexpr double kCenterX = 160;
    static constexpr double kCenterY = 130;

    /// An empty view: initWithFrame builds the clock.
    BaseClockView();

    /// A new clock of the class registered under `className` ("ClockView",
    /// "CosmeticsClockView"), built with initWithFrame; null when no clock class has that name.
    static std::shared_ptr<BaseClockView> clockWithClassName(std::string_view className,
                                                             const ui::Rect& frame);

    /// Builds the clock in `frame` from the stored cycle record. Without usable clock data (no
    /// record, no segments, or segments that add up to no day) it builds nothing more than the
    /// clear view; a skin may still add its face.
    virtual void initWithFrame(const ui::Rect& frame);
    /// Older initialisers, kept for callers of the clock's first form: they build what
    /// initWithFrame(frame) builds, whatever the other arguments say (the clock reads the
    /// stored record), the first with the centre (160, 130).
    void initWithFrame(const ui::Rect& frame, int32_t cycle, int32_t period,
                       std::optional<ns::Date> andStartDate, int32_t andShifting);
    void initWithFrame(const ui::Rect& frame, int32_t cycle, int32_t period,
                       std::optional<ns::Date> andStartDate, int32_t andShifting, double centerX,
                       double centerY);

    /// For each day of the cycle, the top-left corner of the square that bounds its dot
    /// (empty while the clock has no days).
    std::vector<ui::Point> circleArray() const;
    /// The radius of one day's dot: 2 × radius × 3.14 ÷ cycleLength ÷ 3 (0 without days).
    double clockRadius() const;
    /// The image turned a quarter turn clockwise, in a new image; null for no image. The
    /// direction is not read: every turn is the same.
    static ui::ImageRef rotateImage(const ui::ImageRef& image, int32_t rotationDirection);

    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    double centerX() const { return m_centerX; }
    void setCenterX(double centerX) { m_centerX = centerX; }
    double centerY() const { return m_centerY; }
    void setCenterY(double centerY) { m_centerY = centerY; }
    /// The number of days on the clock: the sum of the record's four segments (0 without clock
    /// data).
    int64_t cycleLength() const { return m_cycleLength; }

    const std::shared_ptr<ui::ImageView>& arrowView() const { return m_arrowView; }
    const std::shared_ptr<ui::Label>& upperLabel() const { return m_upperLabel; }
    const std::shared_ptr<ui::Label>& lowerLabel() const { return m_lowerLabel; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return m_dateLabel; }
    const std::shared_ptr<ui::Button>& loginButton() const { return m_loginButton; }
    void setLoginButton(std::shared_ptr<ui::Button> button) { m_loginButton = std::move(button); }
    /// Runs when the login button is tapped.
    const std::function<void()>& loginButtonBlock() const { return m_loginButtonBlock; }
    void setLoginButtonBlock(std::function<void()> block) { m_loginButtonBlock = std::move(block); }
    /// The login button's action: runs loginButtonBlock when one is set.
    void loginButtonClicked();

protected:
    /// What the clock reads of the stored record.
    struct ClockRecord {
        /// Period days, safe days before the ovulation window, window days, safe days after.
        std::array<int64_t, 4> segments{};
        /// Today's 0-based day in the cycle (-1 in the default record; 0 when missing).
        int64_t currentIndex = 0;
        int64_t cycleLength() const;
        DayType dayType(int64_t day) const;
    };

    /// The centre of the day's dot (day 0 at the top, clockwise); circleArray's entry is this
    /// less clockRadius in both coordinates.
    ui::Point dayCentre(int64_t day) const;
    /// The stored record's clock data; none without a record or without a day on its clock.
    static std::optional<ClockRecord> loadClockRecord();
    /// Turns the arrow (when there is one) by `degrees` clockwise about its centre.
    void turnArrow(double degrees);
    /// The top of the legend and of the classic separator line: lower on a tall screen.
    static double legendTop();

private:
    void buildLoginButton();

    double m_radius = kRadius;
    double m_centerX = kCenterX;
    double m_centerY = kCenterY;
    int64_t m_cycleLength = 0;
    std::shared_ptr<ui::ImageView> m_arrowView;
    std::shared_ptr<ui::Label> m_upperLabel;
    std::shared_ptr<ui::Label> m_lowerLabel;
    std::shared_ptr<ui::Label> m_dateLabel;
    std::shared_ptr<ui::Button> m_loginButton;
    std::function<void()> m_loginButtonBlock;
};
