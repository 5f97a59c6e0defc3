#pragma once

// A segmented control: a row of segments, each with a title or an image, at most one of them
// selected. A tap on an enabled segment selects it and sends value-changed; a momentary control
// reports the tap and keeps no selection. Setting the selection from code sends nothing. It is
// drawn in its tint (outline, selected fill) unless background images are set: then each
// segment shows the image of its state (selected, disabled or normal), a divider image of the
// pair of states it separates sits between two segments, and titles take the text attributes
// of their state.

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "uikit/Control.h"

namespace cg {
class Context;
} // namespace cg

namespace ui {

/// The platform's older control styles; every one draws the same way here.
enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;
    static constexpr double kDefaultHeight = 29;

    explicit SegmentedControl(const Rect& frame = Rect());
    /// A control with a segment for each title, sized to fit them.
    explicit SegmentedControl(const std::vector<std::string>& titles);

    int numberOfSegments() const { return int(m_segments.size()); }
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }
    const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color);
    SegmentedControlStyle segmentedControlStyle() const { return m_style; }
    void setSegmentedControlStyle(SegmentedControlStyle style) { m_style = style; }

    /// The background of the segments in `state` (kControlStateNormal, Selected, Highlighted
    /// or Disabled), stretched over each; a state without one shows the normal image.
    void setBackgroundImage(ImageRef image, unsigned state, BarMetrics metrics);
    ImageRef backgroundImage(unsigned state, BarMetrics metrics) const;
    /// The image between a segment in `leftState` and the next in `rightState`; the segments
    /// make room for it. A pair without one uses the normal–normal divider.
    void setDividerImage(ImageRef image, unsigned leftState, unsigned rightState,
                         BarMetrics metrics);
    ImageRef dividerImage(unsigned leftState, unsigned rightState, BarMetrics metrics) const;
    /// How titles are drawn in `state`; a state without its own takes the normal one's fields.
    void setTitleTextAttributes(TitleTextAttributes attributes, unsigned state);
    std::optional<TitleTextAttributes> titleTextAttributes(unsigned state) const;

    void insertSegmentWithTitle(const std::string& title, int index, bool animated);
    void insertSegmentWithImage(ImageRef image, int index, bool animated);
    void removeSegmentAtIndex(int index, bool animated);
    void removeAllSegments();
    void setTitle(const std::string& title, int segment);
    std::optional<std::string> titleForSegmentAtIndex(int segment) const;
    void setImage(ImageRef image, int segment);
    ImageRef imageForSegmentAtIndex(int segment) const;
    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;
    /// 0: the segment shares the width left by the fixed ones.
    void setWidth(double width, int segment);
    double widthForSegmentAtIndex(int segment) const;
    /// The segment's rectangle in the control's bounds.
    Rect rectForSegmentAtIndex(int segment) const;

    using Control::setEnabled;
    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    std::string className() const override { return "UISegmentedControl"; }
    std::string description() const override;

private:
    struct Segment {
        std::optional<std::string> title;
        ImageRef image;
        bool enabled = true;
        double width = 0;
    };
    void insert(Segment segment, int index);
    int segmentAtPoint(Point point) const;
    unsigned segmentState(int segment) const;
    double dividerWidth() const;
    void drawWithImages(cg::Context& context);

    std::vector<Segment> m_segments;
    int m_selected = kNoSegment;
    bool m_momentary = false;
    Color m_tintColor = Color::rgb(0, 0.478, 1);
    SegmentedControlStyle m_style = SegmentedControlStyle::Plain;
    std::map<std::pair<unsigned, BarMetrics>, ImageRef> m_backgrounds;
    std::map<std::tuple<unsigned, unsigned, BarMetrics>, ImageRef> m_dividers;
    std::map<unsigned, TitleTextAttributes> m_titleAttributes;
};

} // namespace ui
