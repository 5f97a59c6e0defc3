#pragma once

// A segmented control: a row of segments, each with a title or an image, at most one of them
// selected. A tap on an enabled segment selects it and sends value-changed; a momentary control
// reports the tap and keeps no selection. Setting the selection from code sends nothing.

#include <optional>
#include <string>
#include <vector>

#include "uikit/Control.h"

namespace ui {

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

    std::vector<Segment> m_segments;
    int m_selected = kNoSegment;
    bool m_momentary = false;
    Color m_tintColor = Color::rgb(0, 0.478, 1);
};

} // namespace ui
