/*
 * Declares a view that holds a style, a progress fraction and two optional tint colours, and that
 * sizes and draws itself through View's sizeThatFits and drawRect overrides.
 */
#pragma once

// A progress bar: a track with the part done filled, from 0 to 1.

#include <optional>

#include "uikit/View.h"

namespace ui {

enum class ProgressViewStyle { Default = 0, Bar = 1 };

class ProgressView : public View {
public:
    static constexpr double kHeight = 2;

    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return m_style; }
    void setProgressViewStyle(ProgressViewStyle style);
    /// Kept within 0 ... 1.
    double progress() const { return m_progress; }
    void setProgress(double progress);
    void setProgress(double progress, bool animated);
    const std::optional<Color>& progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(std::optional<Color> color);
    const std::optional<Color>& trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(std::optional<Color> color);

    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;

    // This is the same name RuntimeClasses.cpp registers ProgressView under, so the class runtime
    // and className() agree.
    std::string className() const override { return "UIProgressView"; }

private:
    ProgressViewStyle m_style;
    // The bar starts empty.
    double m_progress = 0;
    // An empty optional means no tint has been chosen for that part.
    std::optional<Color> m_progressTint;
    std::optional<Color> m_trackTint;
};

} // namespace ui
