#pragma once

// A busy spinner: twelve spokes, 37 points across in the large white style and 20 otherwise.
// While stopped it is hidden unless hidesWhenStopped is turned off.

#include <optional>

#include "uikit/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(
        ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    /// The spokes' colour: white, or grey for the grey style, unless set.
    Color color() const;
    void setColor(std::optional<Color> color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;

    std::string className() const override { return "UIActivityIndicatorView"; }

private:
    ActivityIndicatorViewStyle m_style;
    std::optional<Color> m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
};

} // namespace ui
