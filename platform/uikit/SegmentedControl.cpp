/*
 * Implements the segmented control declared in the header. Segments live in m_segments, and
 * m_selected indexes one of them or holds kNoSegment; insert and remove shift that index so it
 * keeps naming the same segment. rectForSegmentAtIndex is the single source of layout, and hit
 * testing and both draw paths use it. drawRect picks one of two renderers: drawWithImages when a
 * normal or selected background image is set, otherwise a tint-coloured outline and fill. Every
 * mutator calls setNeedsDisplay, so drawing always reflects current state.
 */
#include "uikit/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "uikit/Event.h"

namespace ui {

namespace {

// The default title font is built once, on first use, and shared by every control.
const Font& segmentFont()
{
    static const Font font = Font::systemFont(13);
    return font;
}

} // namespace

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame)
{
    setContentMode(ContentMode::Redraw);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : Control(Rect())
{
    setContentMode(ContentMode::Redraw);
    for (const std::string& title : titles)
        insert(Segment{title, nullptr, true, 0}, numberOfSegments());
    // Sizing happens after all titles are inserted, because sizeThatFits depends on the widest
    // segment. The frame's origin is left at zero.
    Size fitted = sizeThatFits(Size{});
    setFrame(Rect(Point{}, fitted));
}

void SegmentedControl::insert(Segment segment, int index)
{
    // Out-of-range indexes are clamped rather than rejected, so a negative index prepends and a
    // large one appends.
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, std::move(segment));
    // Keeps the same segment selected. For example, with 2 selected, inserting at 1 or 2 makes it
    // 3. kNoSegment (-1) is never at or above an index of 0 or more, so "no selection" stays
    // unchanged.
    if (m_selected >= index)
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Any out-of-range index, negative or too large, clears the selection. No actions are sent
    // from here.
    m_selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(const Color& color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

void SegmentedControl::setBackgroundImage(ImageRef image, unsigned state, BarMetrics metrics)
{
    // A null image removes the entry, so lookups for that state fall back again.
    if (image)
        m_backgrounds[{state, metrics}] = std::move(image);
    else
        m_backgrounds.erase({state, metrics});
    setNeedsDisplay();
}

ImageRef SegmentedControl::backgroundImage(unsigned state, BarMetrics metrics) const
{
    auto found = m_backgrounds.find({state, metrics});
    return found == m_backgrounds.end() ? nullptr : found->second;
}

void SegmentedControl::setDividerImage(ImageRef image, unsigned leftState, unsigned rightState,
                                       BarMetrics metrics)
{
    if (image)
        m_dividers[{leftState, rightState, metrics}] = std::move(image);
    else
        m_dividers.erase({leftState, rightState, metrics});
    setNeedsDisplay();
}

ImageRef SegmentedControl::dividerImage(unsigned leftState, unsigned rightState,
                                        BarMetrics metrics) const
{
    auto found = m_dividers.find({leftState, rightState, metrics});
    return found == m_dividers.end() ? nullptr : found->second;
}

void SegmentedControl::setTitleTextAttributes(TitleTextAttributes attributes, unsigned state)
{
    m_titleAttributes[state] = std::move(attributes);
    setNeedsDisplay();
}

std::optional<TitleTextAttributes> SegmentedControl::titleTextAttributes(unsigned state) const
{
    auto found = m_titleAttributes.find(state);
    if (found == m_titleAttributes.end())
        return std::nullopt;
    return found->second;
}

// Disabled wins over selected: a selected segment in a disabled control, or a disabled selected
// segment, reports kControlStateDisabled. Highlighted is never returned.
unsigned SegmentedControl::segmentState(int segment) const
{
    if (!isEnabled() || !isEnabledForSegmentAtIndex(segment))
        return kControlStateDisabled;
    return segment == m_selected ? unsigned(kControlStateSelected) : unsigned(kControlStateNormal);
}

// One width serves every divider, in both layout and drawing. It is the normal–normal image's
// width if set, else the width of the first map entry in key order. With no divider images at all,
// segments abut.
double SegmentedControl::dividerWidth() const
{
    if (m_dividers.empty())
        return 0;
    ImageRef normal = dividerImage(kControlStateNormal, kControlStateNormal, BarMetrics::Default);
    return (normal ? normal : m_dividers.begin()->second)->size().width;
}

// The animated flag is ignored here and in the other insert and remove calls.
void SegmentedControl::insertSegmentWithTitle(const std::string& title, int index, bool)
{
    insert(Segment{title, nullptr, true, 0}, index);
}

void SegmentedControl::insertSegmentWithImage(ImageRef image, int index, bool)
{
    insert(Segment{std::nullopt, std::move(image), true, 0}, index);
}

void SegmentedControl::removeSegmentAtIndex(int index, bool)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments.erase(m_segments.begin() + index);
    // Removing the selected segment clears the selection, and removing one before it shifts the
    // index down. For example, with 3 selected, removing 1 leaves 2.
    if (m_selected == index)
        m_selected = kNoSegment;
    else if (m_selected > index)
        --m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selected = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTitle(const std::string& title, int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    // Title and image are exclusive: setting one clears the other. setImage does the same in
    // reverse.
    m_segments[size_t(segment)].title = title;
    m_segments[size_t(segment)].image = nullptr;
    setNeedsDisplay();
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(int segment) const
{
    if (segment < 0 || segment >= numberOfSegments())
        return std::nullopt;
    return m_segments[size_t(segment)].title;
}

void SegmentedControl::setImage(ImageRef image, int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    m_segments[size_t(segment)].image = std::move(image);
    m_segments[size_t(segment)].title.reset();
    setNeedsDisplay();
}

ImageRef SegmentedControl::imageForSegmentAtIndex(int segment) const
{
    if (segment < 0 || segment >= numberOfSegments())
        return nullptr;
    return m_segments[size_t(segment)].image;
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    m_segments[size_t(segment)].enabled = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const
{
    return segment >= 0 && segment < numberOfSegments() && m_segments[size_t(segment)].enabled;
}

void SegmentedControl::setWidth(double width, int segment)
{
    if (segment < 0 || segment >= numberOfSegments())
        return;
    // Negative widths become 0, which makes the segment flexible rather than invisible.
    m_segments[size_t(segment)].width = std::max(0.0, width);
    setNeedsDisplay();
}

double SegmentedControl::widthForSegmentAtIndex(int segment) const
{
    if (segment < 0 || segment >= numberOfSegments())
        return 0;
    return m_segments[size_t(segment)].width;
}

Rect SegmentedControl::rectForSegmentAtIndex(int segment) const
{
    if (segment < 0 || segment >= numberOfSegments())
        return Rect();
    Rect b = bounds();
    double divider = dividerWidth();
    // Divider gaps and fixed widths are reserved first, and what remains is split evenly among the
    // flexible (width 0) segments. For example, with bounds width 300, three segments, divider 1
    // and one segment fixed at 100: fixed = 2 + 100 = 102, and each flexible segment gets (300 −
    // 102) / 2 = 99.
    double fixed = divider * (numberOfSegments() - 1);
    int flexible = 0;
    for (const Segment& each : m_segments) {
        fixed += each.width;
        flexible += each.width == 0;
    }
    // If fixed widths exceed the bounds, flexible segments get 0 and the row runs past the bounds.
    // With no flexible segments, share is unused.
    double share = flexible ? std::max(0.0, b.size.width - fixed) / flexible : 0;
    double x = b.origin.x;
    // Each preceding segment contributes its width plus one divider gap. In the example above,
    // segment 2 starts at 99 + 1 + 100 + 1 = 201.
    for (int i = 0; i < segment; ++i)
        x += (m_segments[size_t(i)].width > 0 ? m_segments[size_t(i)].width : share) + divider;
    double width =
        m_segments[size_t(segment)].width > 0 ? m_segments[size_t(segment)].width : share;
    return Rect(x, b.origin.y, width, b.size.height);
}

// Recomputes each rectangle in turn and returns the first that contains the point. A point that no
// rectangle contains, such as one inside a divider gap, yields kNoSegment.
int SegmentedControl::segmentAtPoint(Point point) const
{
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (rectForSegmentAtIndex(i).contains(point))
            return i;
    }
    return kNoSegment;
}

// The proposed size is ignored. Every segment is given the width of the widest content, rounded up
// plus 20 of padding. For example, a widest title of 41.3 with three segments and divider 1 gives
// 62 × 3 + 2 = 188. With no segments the width is 0; the height is always kDefaultHeight.
Size SegmentedControl::sizeThatFits(Size) const
{
    Font font = segmentFont();
    if (auto normal = titleTextAttributes(kControlStateNormal); normal && normal->font)
        font = *normal->font;
    double widest = 0;
    for (const Segment& segment : m_segments) {
        double width = segment.image ? segment.image->size().width
                                     : cg::sizeWithFont(segment.title.value_or(""), font).width;
        widest = std::max(widest, std::ceil(width) + 20);
    }
    double dividers = numberOfSegments() > 1 ? dividerWidth() * (numberOfSegments() - 1) : 0;
    return Size{widest * numberOfSegments() + dividers, kDefaultHeight};
}

void SegmentedControl::drawWithImages(cg::Context& context)
{
    // A state without its own background uses the normal one, so a selected-only background still
    // leaves normal segments bare.
    auto backgroundFor = [this](unsigned state) {
        ImageRef image = backgroundImage(state, BarMetrics::Default);
        return image ? image : backgroundImage(kControlStateNormal, BarMetrics::Default);
    };
    // The normal attributes are the per-field fallback for every other state.
    TitleTextAttributes normal =
        titleTextAttributes(kControlStateNormal).value_or(TitleTextAttributes{});
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect area = rectForSegmentAtIndex(i);
        const Segment& segment = m_segments[size_t(i)];
        unsigned state = segmentState(i);
        if (ImageRef background = backgroundFor(state))
            background->drawInRect(context, area);
        if (segment.image) {
            Size size = segment.image->size();
            segment.image->drawInRect(context,
                                      Rect(area.midX() - size.width / 2,
                                           area.midY() - size.height / 2, size.width, size.height));
        } else if (segment.title) {
            TitleTextAttributes own = titleTextAttributes(state).value_or(TitleTextAttributes{});
            // Each field resolves separately: the state's own value, then the normal state's, then
            // the built-in default (system font, tint colour, no shadow offset).
            Font font = own.font.value_or(normal.font.value_or(segmentFont()));
            Color ink = own.textColor.value_or(normal.textColor.value_or(m_tintColor));
            auto shadow = own.shadowColor ? own.shadowColor : normal.shadowColor;
            Size size = cg::sizeWithFont(*segment.title, font);
            // Saving and restoring keeps this segment's fill colour and shadow from leaking into
            // later backgrounds and dividers.
            context.saveGState();
            context.setFillColor(ink);
            if (shadow)
                context.setShadow(own.shadowOffset.value_or(normal.shadowOffset.value_or(Size{})),
                                  0, shadow);
            // The text box is inset 4 on each side and vertically centred. Long titles are
            // truncated at the tail.
            cg::drawText(context, *segment.title,
                         Rect(area.minX() + 4, area.midY() - size.height / 2,
                              std::max(0.0, area.size.width - 8), size.height),
                         font, LineBreakMode::TruncateTail, TextAlignment::Center);
            context.restoreGState();
        }
        // Dividers sit in the gap to the left of each segment after the first. The gap is exactly
        // dividerWidth wide because rectForSegmentAtIndex reserved it.
        if (i == 0)
            continue;
        unsigned left = segmentState(i - 1);
        // Looks up the image for this exact (left, right) state pair. If there is none, the
        // normal–normal divider is drawn, and if that is absent too, the gap stays empty.
        ImageRef divider = dividerImage(left, state, BarMetrics::Default);
        if (!divider)
            divider = dividerImage(kControlStateNormal, kControlStateNormal, BarMetrics::Default);
        if (divider) {
            double width = dividerWidth();
            divider->drawInRect(context,
                                Rect(area.minX() - width, area.minY(), width, area.size.height));
        }
    }
}

void SegmentedControl::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    // Only a normal or selected background switches to image drawing. Disabled or highlighted
    // backgrounds alone leave the tint style.
    if (backgroundImage(kControlStateNormal, BarMetrics::Default) ||
        backgroundImage(kControlStateSelected, BarMetrics::Default)) {
        drawWithImages(*context);
        return;
    }
    // Insetting by half a point puts the 1-point outline stroke inside the bounds.
    Rect outline = bounds().inset(0.5, 0.5);
    // The alpha is set without saving state, so it dims everything drawn for the rest of this
    // call, outline included.
    if (!isEnabled())
        context->setAlpha(0.5);
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect area = rectForSegmentAtIndex(i);
        const Segment& segment = m_segments[size_t(i)];
        bool selected = i == m_selected;
        if (selected) {
            context->saveGState();
            context->beginPath();
            // Clipping to the rounded outline makes the first and last segments' fill follow the
            // corners.
            context->addPath(cg::Path::roundedRect(outline, 4));
            context->clip();
            context->setFillColor(m_tintColor);
            context->fillRect(area);
            context->restoreGState();
        }
        Color ink = selected ? Color::whiteColor() : m_tintColor;
        if (!segment.enabled)
            ink = ink.withAlpha(0.4);
        // Image segments are drawn at natural size, centred, without the ink colour. Only titles
        // are tinted or faded.
        if (segment.image) {
            Size size = segment.image->size();
            segment.image->drawInRect(*context,
                                      Rect(area.midX() - size.width / 2,
                                           area.midY() - size.height / 2, size.width, size.height));
        } else if (segment.title) {
            context->setFillColor(ink);
            // In this style the title text attributes are not consulted; titles always use the
            // default font.
            Size size = cg::sizeWithFont(*segment.title, segmentFont());
            cg::drawText(*context, *segment.title,
                         Rect(area.minX() + 4, area.midY() - size.height / 2,
                              std::max(0.0, area.size.width - 8), size.height),
                         segmentFont(), LineBreakMode::TruncateTail, TextAlignment::Center);
        }
        // Each separator is a 1-wide tint line at the left edge of every segment after the first.
        if (i > 0) {
            context->setFillColor(m_tintColor);
            context->fillRect(Rect(area.minX(), area.minY(), 1, area.size.height));
        }
    }
    // The outline is stroked last so it sits over the selected fill and the separators.
    context->setStrokeColor(m_tintColor);
    context->setLineWidth(1);
    context->beginPath();
    context->addPath(cg::Path::roundedRect(outline, 4));
    context->strokePath();
}

void SegmentedControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Only the first touch counts. The location and inside test are taken before the base class
    // handles the touch.
    Point location = touches.empty() ? Point{} : touches.front()->locationInView(this);
    bool inside = !touches.empty() && pointInside(location, &event);
    Control::touchesEnded(touches, event);
    if (!inside)
        return;
    int segment = segmentAtPoint(location);
    // Taps on no segment, or on a disabled segment, change nothing and send nothing.
    if (segment == kNoSegment || !m_segments[size_t(segment)].enabled)
        return;
    // Re-tapping the selected segment is silent unless momentary, where every tap reports.
    if (segment == m_selected && !m_momentary)
        return;
    // Keeps the control referenced while the value-changed actions run.
    ViewRef keep = sharedView();
    setSelectedSegmentIndex(segment);
    sendActionsForControlEvents(kControlEventValueChanged);
    // A momentary control's handlers see the tapped index during the send, and the selection is
    // cleared afterwards.
    if (m_momentary)
        setSelectedSegmentIndex(kNoSegment);
}

std::string SegmentedControl::description() const
{
    std::string text = View::description();
    // Drops the closing character of the base description so segment titles and the selection go
    // inside it. For example, it ends "; segments = 'A', 'B'; selected = 1>". Image segments
    // appear as ''.
    text.pop_back();
    for (int i = 0; i < numberOfSegments(); ++i) {
        text += i == 0 ? "; segments = '" : "', '";
        text += m_segments[size_t(i)].title.value_or("");
    }
    if (numberOfSegments() > 0)
        text += "'";
    return text + "; selected = " + std::to_string(m_selected) + ">";
}

} // namespace ui
