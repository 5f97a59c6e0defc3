/*
 * A button control that keeps per-state titles, colours and images in a map keyed by control-state
 * bits and shows them through three subviews of its own: a background image view, an image view
 * and a title label. Each setter stores its value and calls refreshContent, which resolves the
 * current state's values through lookup and pushes them into the subviews. Layout then places the
 * image and title side by side within the content rect, following the control's alignments.
 * Archiving writes the per-state table as an array of dictionaries, with colours stored under keys
 * of their own, and decoding rebuilds the table in the same form.
 */
#include "uikit/Button.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Value.h"
#include "uikit/ImageObject.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace ui {

namespace {

// A decoded button starts as a custom one; initWithCoder gives it its own type.
[[maybe_unused]] const bool g_codingRegistered =
    (ns::registerCodingClass<Button>("UIButton", {"UIControl", "UIView"}), true);

// Keys for the archived states array and its per-state dictionaries; the colour keys get the state
// number appended, so state 5's title colour is stored under "UITitleColor5".
constexpr const char* kStatesKey = "UIButtonStates";
constexpr const char* kStateKey = "state";
constexpr const char* kTitleKey = "title";
constexpr const char* kImageKey = "image";
constexpr const char* kBackgroundImageKey = "backgroundImage";
constexpr const char* kTitleColorKey = "UITitleColor";
constexpr const char* kTitleShadowColorKey = "UITitleShadowColor";

// One override for every Button in the process, made on first use as a function-local static and
// replaced by setPointInsideOverride.
Button::PointInsideOverride& pointInsideOverride()
{
    static Button::PointInsideOverride override;
    return override;
}

// Places a length within an area by the alignment; Fill takes the whole area.
double alignStart(double areaStart, double areaLength, double length, int alignment)
{
    // Alignment numbers: 1 puts the length at the start, 2 at the end, 3 (fill) at the start with
    // the caller widening it, and any other value centres it. For example, an area from 0 to 100
    // with a length of 40 starts at 30 when centred.
    switch (alignment) {
    case 1: return areaStart;                       // left / top
    case 2: return areaStart + areaLength - length; // right / bottom
    case 3: return areaStart;                       // fill
    default: return areaStart + (areaLength - length) / 2;
    }
}

} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type)
{
    return std::make_shared<Button>(Rect(), type);
}

// Subviews are added background, image, title, so the title is drawn in front; all stay hidden
// until refreshContent finds something to show. Custom buttons default to white titles. Other
// types default to a blue title, with the same colour at 0.2 alpha when highlighted.
Button::Button(const Rect& frame, ButtonType type) : Control(frame), m_type(type)
{
    m_backgroundView = std::make_shared<ImageView>();
    m_backgroundView->setHidden(true);
    m_imageView = std::make_shared<ImageView>();
    m_imageView->setHidden(true);
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setHidden(true);
    m_titleLabel->setFont(Font::systemFont(15));
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    m_titleLabel->setTextAlignment(TextAlignment::Left);
    addSubview(m_backgroundView);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    Color normal = type == ButtonType::Custom ? Color::whiteColor() : Color::rgb(0, 0.478, 1);
    m_values[kControlStateNormal].titleColor = normal;
    if (type != ButtonType::Custom)
        m_values[kControlStateHighlighted].titleColor = normal.withAlpha(0.2);
    refreshContent();
}

// For state highlighted|selected the order is the combined entry, the combined entry again
// (disabled is not set), highlighted, selected, then normal. The first entry whose field holds a
// value wins. An entry that exists but lacks this field is skipped, and when nothing matches the
// result is empty.
template <class Get>
auto Button::lookup(unsigned state, Get get) const -> decltype(get(StateValues{}))
{
    // The state's own value, then the single states it combines, then the normal value.
    unsigned order[] = {
        state, (state & kControlStateDisabled) ? unsigned(kControlStateDisabled) : state,
        (state & kControlStateHighlighted) ? unsigned(kControlStateHighlighted) : state,
        (state & kControlStateSelected) ? unsigned(kControlStateSelected) : state,
        kControlStateNormal};
    for (unsigned each : order) {
        auto found = m_values.find(each);
        if (found == m_values.end())
            continue;
        if (auto value = get(found->second))
            return value;
    }
    return {};
}

// Like each setter here, this creates or overwrites the entry for exactly `state`. Passing nullopt
// empties that field, so lookup falls back to the next state in its order.
void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    m_values[state].title = std::move(title);
    refreshContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(state, [](const StateValues& v) { return v.title; });
}

void Button::setAttributedTitle(std::optional<cg::AttributedString> title, unsigned state)
{
    m_values[state].attributedTitle = std::move(title);
    refreshContent();
}

std::optional<cg::AttributedString> Button::attributedTitleForState(unsigned state) const
{
    return lookup(state, [](const StateValues& v) { return v.attributedTitle; });
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    m_values[state].titleColor = std::move(color);
    refreshContent();
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    return lookup(state, [](const StateValues& v) { return v.titleColor; });
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state)
{
    m_values[state].titleShadowColor = std::move(color);
    refreshContent();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const
{
    return lookup(state, [](const StateValues& v) { return v.titleShadowColor; });
}

void Button::setImage(ImageRef image, unsigned state)
{
    m_values[state].image = std::move(image);
    refreshContent();
}

ImageRef Button::imageForState(unsigned state) const
{
    return lookup(state, [](const StateValues& v) { return v.image; });
}

void Button::setBackgroundImage(ImageRef image, unsigned state)
{
    m_values[state].backgroundImage = std::move(image);
    refreshContent();
}

ImageRef Button::backgroundImageForState(unsigned state) const
{
    return lookup(state, [](const StateValues& v) { return v.backgroundImage; });
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::setReversesTitleShadowWhenHighlighted(bool reverses)
{
    m_reversesTitleShadow = reverses;
    refreshContent();
}

void Button::stateDidChange()
{
    refreshContent();
}

// An attributed title takes precedence over the plain one, and the label hides whenever its
// resolved text is empty. A title colour missing from every state falls back to white. The shadow
// offset is negated while highlighted only when reversal is on.
void Button::refreshContent()
{
    m_titleLabel->setTextColor(currentTitleColor().value_or(Color::whiteColor()));
    if (auto attributed = currentAttributedTitle()) {
        m_titleLabel->setHidden(attributed->string().empty());
        m_titleLabel->setAttributedText(std::move(attributed));
    } else {
        std::optional<std::string> title = currentTitle();
        m_titleLabel->setText(title.value_or(""));
        m_titleLabel->setHidden(!title || title->empty());
    }
    m_titleLabel->setShadowColor(titleShadowColorForState(state()));
    Size offset = m_titleLabel->shadowOffset();
    if (m_reversesTitleShadow && isHighlighted())
        offset = Size{-offset.width, -offset.height};
    m_titleLabel->setShadowOffset(offset);
    ImageRef image = currentImage();
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    ImageRef background = currentBackgroundImage();
    m_backgroundView->setImage(background);
    m_backgroundView->setHidden(!background);
    setNeedsLayout();
}

// A hidden title counts as zero size; otherwise the label is measured with no size limit.
Size Button::titleSize() const
{
    if (m_titleLabel->isHidden())
        return Size{};
    return m_titleLabel->sizeThatFits(Size{});
}

Size Button::imageSize() const
{
    ImageRef image = m_imageView->image();
    return image ? image->size() : Size{};
}

Rect Button::backgroundRectForBounds(const Rect& bounds) const
{
    return bounds;
}

Rect Button::contentRectForBounds(const Rect& bounds) const
{
    return bounds.insetBy(m_contentInsets);
}

// Example: an area 100 wide, an image 20 wide and a title 50 wide, centred, give a total of 70, so
// x = 15. Aligned right, the pair ends at the area's edge. With fill, the image sits at the left
// edge and takes the area's full height when vertically filled.
Rect Button::imageRectForContentRect(const Rect& contentRect) const
{
    Size image = imageSize();
    if (image.width <= 0 || image.height <= 0)
        return Rect(contentRect.origin, Size{});
    Rect area = contentRect.insetBy(m_imageInsets);
    image.width = std::min(image.width, area.size.width);
    image.height = std::min(image.height, area.size.height);
    // The image is aligned together with the title, but counting only as much of the title as
    // fits beside it in the image's own area (as the title counts the image in its area): insets
    // that carve out a rectangle just the image's size put the image there, not a title's width
    // to its left.
    double title = std::min(titleSize().width, area.size.width - image.width);
    double total = image.width + title;
    int horizontal = int(contentHorizontalAlignment());
    int vertical = int(contentVerticalAlignment());
    double x = horizontal == 2 ? area.origin.x + area.size.width - total
                               : alignStart(area.origin.x, area.size.width, total, horizontal);
    double height = vertical == 3 ? area.size.height : image.height;
    double y = alignStart(area.origin.y, area.size.height, height, vertical);
    return Rect(x, y, image.width, height);
}

// This mirrors imageRectForContentRect. With the same example (total 70, centred) the title starts
// at 15 + 20 = 35 and is 50 wide. With horizontal fill the title stretches over all the width the
// image leaves.
Rect Button::titleRectForContentRect(const Rect& contentRect) const
{
    Rect area = contentRect.insetBy(m_titleInsets);
    Size image = imageSize();
    image.width = std::min(image.width, area.size.width);
    // A title of several lines wraps within the width the image leaves it.
    Size title = m_titleLabel->isHidden()
                     ? Size{}
                     : m_titleLabel->sizeThatFits(
                           Size{std::max(0.0, area.size.width - image.width), area.size.height});
    if (title.width <= 0)
        return Rect(contentRect.origin, Size{});
    title.width = std::min(title.width, std::max(0.0, area.size.width - image.width));
    double total = image.width + title.width;
    int horizontal = int(contentHorizontalAlignment());
    int vertical = int(contentVerticalAlignment());
    double x;
    if (horizontal == 2)
        x = area.origin.x + area.size.width - title.width;
    else if (horizontal == 3) {
        x = area.origin.x + image.width;
        title.width = std::max(0.0, area.size.width - image.width);
    } else
        x = alignStart(area.origin.x, area.size.width, total, horizontal) + image.width;
    double height = vertical == 3 ? area.size.height : std::min(title.height, area.size.height);
    double y = alignStart(area.origin.y, area.size.height, height, vertical);
    return Rect(x, y, title.width, height);
}

// Background, image and title frames are all recomputed from the current bounds on every layout
// pass.
void Button::layoutSubviews()
{
    Rect b = bounds();
    Rect content = contentRectForBounds(b);
    m_backgroundView->setFrame(backgroundRectForBounds(b));
    m_imageView->setFrame(imageRectForContentRect(content));
    m_titleLabel->setFrame(titleRectForContentRect(content));
    // The background stays behind, the title in front, whatever the app added in between.
    sendSubviewToBack(m_backgroundView.get());
}

// The proposed size is ignored. Example: a 50×20 title, a 20×20 image and content insets of 5 on
// every side give 80×30. That is then raised to at least the background image's size and rounded
// up to whole points.
Size Button::sizeThatFits(Size) const
{
    Size title = titleSize();
    Size image = imageSize();
    double width = title.width + image.width + m_contentInsets.left + m_contentInsets.right;
    double height =
        std::max(title.height, image.height) + m_contentInsets.top + m_contentInsets.bottom;
    if (ImageRef background = currentBackgroundImage()) {
        width = std::max(width, background->size().width);
        height = std::max(height, background->size().height);
    }
    return Size{std::ceil(width), std::ceil(height)};
}

// An override that returns nullopt leaves the decision to Control's usual hit test.
bool Button::pointInside(Point point, const Event* event) const
{
    if (const auto& override = pointInsideOverride()) {
        if (std::optional<bool> answer = override(*this, point, event))
            return *answer;
    }
    return Control::pointInside(point, event);
}

// The button's three own subviews are left out of the archive, since the constructor creates them
// again on decoding.
std::vector<ViewRef> Button::subviewsForCoding() const
{
    std::vector<ViewRef> own;
    for (const ViewRef& subview : subviews()) {
        if (subview != m_backgroundView && subview != m_imageView && subview != m_titleLabel)
            own.push_back(subview);
    }
    return own;
}

// Enabled is stored negated as "UIDisabled". Images go through ImageObject values so they fit
// inside the dictionaries.
void Button::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    Control::encodeWithCoder(coder);
    coder.encodeInt(static_cast<int>(m_type), "UIButtonType");
    coder.encodeBool(!isEnabled(), "UIDisabled");
    coder.encodeBool(isSelected(), "UISelected");
    coder.encodeObject(ns::Value(m_titleLabel->font().fontName()), "UIFontName");
    coder.encodeDouble(m_titleLabel->font().pointSize(), "UIFontPointSize");
    // Each state's colours go under keys of their own, named with the state.
    ns::Array states;
    for (const auto& [state, values] : m_values) {
        ns::Dictionary entry{{kStateKey, static_cast<int64_t>(state)}};
        if (values.title)
            entry.set(kTitleKey, ns::Value(*values.title));
        if (values.image)
            entry.set(kImageKey, ImageObject::valueWithImage(values.image));
        if (values.backgroundImage)
            entry.set(kBackgroundImageKey, ImageObject::valueWithImage(values.backgroundImage));
        states.push_back(ns::Value(entry));
        std::string suffix = std::to_string(state);
        encodeColor(coder, values.titleColor, kTitleColorKey + suffix);
        encodeColor(coder, values.titleShadowColor, kTitleShadowColorKey + suffix);
    }
    coder.encodeObject(ns::Value(states), kStatesKey);
}

// An out-of-range stored type keeps the type the constructor was given.
void Button::initWithCoder(ns::KeyedUnarchiver& coder)
{
    Control::initWithCoder(coder);
    int type = coder.decodeIntForKey("UIButtonType");
    if (type >= 0 && type <= static_cast<int>(ButtonType::ContactAdd))
        m_type = static_cast<ButtonType>(type);
    if (coder.containsValueForKey("UIFontName")) {
        m_titleLabel->setFont(Font::withName(coder.decodeObjectForKey("UIFontName").stringValue(),
                                             coder.decodeDoubleForKey("UIFontPointSize")));
    }
    // Clearing drops the constructor's default title colours, so only the archived states remain.
    m_values.clear();
    ns::Value states = coder.decodeObjectForKey(kStatesKey);
    if (const ns::Array* list = states.ifArray()) {
        for (size_t i = 0; i < list->size(); ++i) {
            const ns::Dictionary* entry = (*list)[i].ifDictionary();
            if (!entry)
                continue;
            // If two entries name the same state, they share one StateValues, and the later entry
            // overwrites the fields it carries.
            unsigned state = static_cast<unsigned>(entry->get(kStateKey).integerValue());
            StateValues& values = m_values[state];
            ns::Value title = entry->get(kTitleKey);
            if (const std::string* text = title.ifString())
                values.title = *text;
            values.image = ImageObject::imageValue(entry->get(kImageKey));
            values.backgroundImage = ImageObject::imageValue(entry->get(kBackgroundImageKey));
            std::string suffix = std::to_string(state);
            values.titleColor = decodeColor(coder, kTitleColorKey + suffix);
            values.titleShadowColor = decodeColor(coder, kTitleShadowColorKey + suffix);
        }
    }
    // Enabled and selected are restored after the table so that the final refreshContent shows the
    // decoded state's values.
    setEnabled(!coder.decodeBoolForKey("UIDisabled"));
    setSelected(coder.decodeBoolForKey("UISelected"));
    refreshContent();
}

void Button::setPointInsideOverride(PointInsideOverride override)
{
    pointInsideOverride() = std::move(override);
}

// An attributed title's plain string is preferred, then the plain title, then View's own text.
std::optional<std::string> Button::automationText() const
{
    if (auto attributed = currentAttributedTitle())
        return attributed->string();
    if (auto title = currentTitle())
        return title;
    return View::automationText();
}

std::string Button::description() const
{
    std::string text = View::description();
    // The closing '>' of View's description is removed so the title can be added inside it and the
    // bracket put back.
    text.pop_back();
    if (auto title = currentTitle())
        text += "; title = '" + *title + "'";
    return text + ">";
}

} // namespace ui
