/*
 * Lays out a navigation bar from a stack of navigation items. The top item supplies the title or
 * title view, the prompt and the bar button items, and the item below it supplies the back
 * button's title. The setters that change the bar's look, as well as layoutSubviews, call
 * relayout. relayout places the background, shadow, prompt, left items or back button, right items
 * and centred title in one pass, then adds or removes item views to match. The bar sets itself as
 * each item's bar so that items can report changes through itemDidChange. The shared appearance
 * seeds a new bar's images and title attributes.
 */
#include "uikit/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "foundation/MainThread.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"

namespace ui {

namespace {

// Used when no tint colour is set; it also colours the back button's chevron and title.
const Color kTint = Color::rgb(0, 122.0 / 255, 1);
const Color kDefaultBackground = Color::white(0.97);
const Color kBlackBackground = Color::white(0.11);
constexpr double kTitleFontSize = 17;
constexpr double kPromptFontSize = 13;
constexpr double kBackButtonX = 8;
constexpr const char* kDefaultBackTitle = "Back";

// One appearance for the whole process, read only when a bar is constructed, so later changes do
// not reach existing bars.
NavigationBar::Appearance& appearanceStorage()
{
    static NavigationBar::Appearance appearance;
    return appearance;
}

// The back button's chevron in the tint, drawn once per scale and tint.
ImageRef chevronImage(const Color& tint)
{
    // Caches a single image, so a new scale or tint redraws it and replaces the old one.
    static ImageRef image;
    static Color imageTint;
    double scale = Screen::mainScreen()->scale();
    if (image && image->scale() == scale && imageTint == tint)
        return image;
    Size size{13, 21};
    auto context = cg::Context::imageContext(size, false, scale);
    // On failure the cache is left as it was and the caller gets no image.
    if (!context)
        return nullptr;
    imageTint = tint;
    context->setStrokeColor(tint);
    context->setLineWidth(3);
    context->setLineCap(cg::Context::LineCap::Round);
    context->setLineJoin(cg::Context::LineJoin::Round);
    context->beginPath();
    context->moveToPoint({10.5, 2});
    context->addLineToPoint({2.5, 10.5});
    context->addLineToPoint({10.5, 19});
    context->strokePath();
    // Drawn in points on a 13 by 21 canvas at the screen's scale.
    image = cg::Image::withBitmap(context->makeBitmap(), scale);
    return image;
}

// The width of the items laid from one edge: margins, spaces and views.
struct Placed {
    ViewRef view;
    double x;
};

} // namespace

NavigationBar::Appearance& NavigationBar::appearance()
{
    return appearanceStorage();
}

void NavigationBar::resetAppearance()
{
    // Affects only bars built afterwards.
    appearanceStorage() = Appearance{};
}

NavigationBar::NavigationBar(const Rect& frame) : View(frame)
{
    const Appearance& defaults = appearanceStorage();
    m_backgroundImage = defaults.backgroundImage;
    m_landscapeBackgroundImage = defaults.landscapeBackgroundImage;
    m_shadowImage = defaults.shadowImage;
    m_titleAttributes = defaults.titleTextAttributes.value_or(TitleTextAttributes{});
    setBackgroundColor(kDefaultBackground);
    m_backgroundView = std::make_shared<ImageView>();
    // Background and shadow views start hidden; relayout shows them when an image or top
    // attachment calls for them.
    m_backgroundView->setHidden(true);
    addSubview(m_backgroundView);
    m_shadowView = std::make_shared<ImageView>();
    m_shadowView->setHidden(true);
    addSubview(m_shadowView);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_titleLabel);
    m_promptLabel = std::make_shared<Label>();
    m_promptLabel->setTextAlignment(TextAlignment::Center);
    m_promptLabel->setFont(Font::systemFont(kPromptFontSize));
    m_promptLabel->setHidden(true);
    addSubview(m_promptLabel);
    setAutoresizingMask(kAutoresizingFlexibleWidth);
    relayout();
}

NavigationBar::~NavigationBar()
{
    // Clears the back reference only on items that point at this bar or at nothing, leaving items
    // already taken by another bar alone.
    for (const auto& item : m_items) {
        if (item->m_bar.lock().get() == this || item->m_bar.expired())
            item->m_bar.reset();
    }
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool)
{
    ns::assertMainThread();
    // Null entries are dropped silently.
    std::erase(items, nullptr);
    // Old items are detached before the new list is attached, so an item in both lists ends up
    // pointing at this bar again.
    for (const auto& item : m_items)
        item->m_bar.reset();
    m_items = std::move(items);
    attachItems();
    relayout();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated)
{
    if (!item)
        return;
    auto items = m_items;
    items.push_back(std::move(item));
    setItems(std::move(items), animated);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool animated)
{
    // The root item is never popped. With one item or none, this returns null and changes nothing.
    if (m_items.size() < 2)
        return nullptr;
    auto items = m_items;
    // Goes through setItems so detaching, attaching and relayout happen as for any other change.
    auto top = items.back();
    items.pop_back();
    setItems(std::move(items), animated);
    return top;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const
{
    return m_items.empty() ? nullptr : m_items.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const
{
    return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
}

void NavigationBar::attachItems()
{
    // Items hold a weak reference back to the shared bar.
    auto self = std::static_pointer_cast<NavigationBar>(sharedView());
    for (const auto& item : m_items)
        item->m_bar = self;
}

void NavigationBar::setBackButtonHandler(std::function<void()> handler)
{
    m_backHandler = std::move(handler);
}

std::shared_ptr<Button> NavigationBar::backButton() const
{
    // The button is kept once made, but it is returned only while it is in this bar.
    return m_backButton && m_backButton->superview().get() == this ? m_backButton : nullptr;
}

void NavigationBar::setDelegate(std::weak_ptr<NavigationBarDelegate> delegate)
{
    m_delegate = std::move(delegate);
    relayout();
}

BarPosition NavigationBar::barPosition()
{
    auto delegate = m_delegate.lock();
    // With no live delegate the position is Any, so the background stays within the bar's bounds.
    return delegate ? delegate->positionForBar(*this) : BarPosition::Any;
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    relayout();
}

void NavigationBar::setTintColor(std::optional<Color> color)
{
    m_tintColor = std::move(color);
    relayout();
}

Size NavigationBar::sizeThatFits(Size size) const
{
    auto top = topItem();
    bool prompted = top && !top->prompt().empty();
    // A zero or negative width asks for the current width. The height grows by the prompt band
    // when the top item has a prompt.
    double width = size.width > 0 ? size.width : bounds().size.width;
    return Size{width, kHeight + (prompted ? kPromptHeight : 0)};
}

void NavigationBar::setBackgroundImage(ImageRef image, BarMetrics metrics)
{
    // Only LandscapePhone has its own slot; every other metric sets the default image.
    if (metrics == BarMetrics::LandscapePhone)
        m_landscapeBackgroundImage = std::move(image);
    else
        m_backgroundImage = std::move(image);
    relayout();
}

ImageRef NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const
{
    return metrics == BarMetrics::LandscapePhone ? m_landscapeBackgroundImage : m_backgroundImage;
}

void NavigationBar::setShadowImage(ImageRef image)
{
    m_shadowImage = std::move(image);
    relayout();
}

void NavigationBar::setTitleTextAttributes(TitleTextAttributes attributes)
{
    m_titleAttributes = std::move(attributes);
    relayout();
}

void NavigationBar::itemDidChange(const NavigationItem& item)
{
    auto top = topItem();
    auto back = backItem();
    // Changes to items deeper in the stack do not affect the bar.
    if (top.get() == &item || back.get() == &item)
        relayout();
}

void NavigationBar::layoutSubviews()
{
    relayout();
}

void NavigationBar::backTapped()
{
    if (m_backHandler) {
        // Called through a copy, so the handler may replace itself with setBackButtonHandler while
        // it runs.
        auto handler = m_backHandler;
        handler();
        return;
    }
    popNavigationItem(true);
}

void NavigationBar::relayout()
{
    // Items are placed at once, not on the next layout pass, so that what a screen sets on its
    // navigation item is on the bar when the next line of code looks.
    Rect b = bounds();
    double width = b.size.width;
    double height = b.size.height;
    Color tint = m_tintColor.value_or(kTint);
    // Any style other than Default counts as dark.
    bool dark = m_barStyle != BarStyle::Default;

    // Background and shadow. Attached to the top, the background reaches up behind the status
    // bar.
    double reach = barPosition() == BarPosition::TopAttached ? Screen::kStatusBarHeight : 0;
    if (m_backgroundImage) {
        Size imageSize = m_backgroundImage->size();
        // The image keeps its own height if taller, and its bottom is aligned with the bar's. For
        // example, a height of 44 and a reach of 20 with a 30-point image give a 64-point frame at
        // y -20.
        double imageHeight = std::max(height + reach, imageSize.height);
        m_backgroundView->setImage(m_backgroundImage);
        m_backgroundView->setBackgroundColor(std::nullopt);
        m_backgroundView->setFrame(Rect(0, height - imageHeight, width, imageHeight));
        m_backgroundView->setHidden(false);
        // The bar's own colour is cleared so only the background view paints.
        setBackgroundColor(std::nullopt);
    } else if (reach > 0) {
        m_backgroundView->setImage(nullptr);
        m_backgroundView->setBackgroundColor(dark ? kBlackBackground : kDefaultBackground);
        m_backgroundView->setFrame(Rect(0, -reach, width, height + reach));
        m_backgroundView->setHidden(false);
        setBackgroundColor(std::nullopt);
    } else {
        m_backgroundView->setImage(nullptr);
        m_backgroundView->setHidden(true);
        setBackgroundColor(dark ? kBlackBackground : kDefaultBackground);
    }
    if (m_shadowImage) {
        m_shadowView->setImage(m_shadowImage);
        // The shadow hangs just below the bar, starting at its bottom edge.
        m_shadowView->setFrame(Rect(0, height, width, m_shadowImage->size().height));
        m_shadowView->setHidden(false);
    } else {
        m_shadowView->setHidden(true);
    }

    std::vector<ViewRef> shown;
    auto top = topItem();
    auto back = backItem();

    // The prompt's band, then the items' band below it.
    double bandTop = 0;
    // The prompt takes up to kPromptHeight from the top, clamped to the bar's height, and the
    // items centre in what remains.
    if (top && !top->prompt().empty()) {
        m_promptLabel->setText(top->prompt());
        m_promptLabel->setTextColor(dark ? Color::whiteColor() : Color::blackColor());
        m_promptLabel->setFrame(Rect(kItemMargin, 0, std::max(0.0, width - 2 * kItemMargin),
                                     std::min(kPromptHeight, height)));
        m_promptLabel->setHidden(false);
        bandTop = std::min(kPromptHeight, height);
    } else {
        m_promptLabel->setHidden(true);
    }
    double bandHeight = height - bandTop;
    // Rounds to whole points; bandTop 0, bandHeight 44 and a 30-point item give y 7.
    auto centreY = [&](double itemHeight) {
        return bandTop + std::round((bandHeight - itemHeight) / 2);
    };
    // Each left and right item gets the bar's own tint, which may be none.
    for (const auto& items : {top ? top->leftBarButtonItems() : NavigationItem::Items(),
                              top ? top->rightBarButtonItems() : NavigationItem::Items()}) {
        for (const auto& item : items)
            item->setBarTintColor(m_tintColor);
    }

    // Left side: the items, or the back button.
    double leftEdge = 0;
    // Left items take precedence over the back button and run left to right from the margin.
    if (top && !top->leftBarButtonItems().empty()) {
        double x = kItemMargin;
        bool first = true;
        for (const auto& item : top->leftBarButtonItems()) {
            // A space adds its width but no spacing and does not count as the first view, so
            // spacing falls only between views.
            if (item->isSpace()) {
                x += item->width();
                continue;
            }
            ViewRef view = item->view();
            if (!view)
                continue;
            if (!first)
                x += kItemSpacing;
            first = false;
            Rect f = view->frame();
            // Only the origin changes; each view keeps its own size.
            view->setFrame(Rect(x, centreY(f.size.height), f.size.width, f.size.height));
            x += f.size.width;
            shown.push_back(view);
        }
        leftEdge = x;
    } else if (top && back && !top->hidesBackButton()) {
        // Created once and reused. Its action reaches the bar through a weak reference so the
        // button does not keep the bar alive.
        if (!m_backButton) {
            m_backButton = std::make_shared<Button>(Rect(), ButtonType::Custom);
            m_backButton->titleLabel()->setFont(Font::systemFont(kTitleFontSize));
            m_backButton->setTitleEdgeInsets(EdgeInsets{0, 6, 0, -6});
            m_backButton->setAccessibilityLabel(kDefaultBackTitle);
            std::weak_ptr<View> weak = sharedView();
            m_backButton->addAction(
                [weak](Control&) {
                    if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock()))
                        bar->backTapped();
                },
                kControlEventTouchUpInside);
        }
        // The title comes from the lower item's back bar button item if that has a title, then
        // from the lower item's own title, then falls back to Back.
        std::string title = back->title();
        if (const auto& backItem = back->backBarButtonItem(); backItem && backItem->title())
            title = *backItem->title();
        if (title.empty())
            title = kDefaultBackTitle;
        m_backButton->setImage(chevronImage(tint), kControlStateNormal);
        m_backButton->setTitleColor(tint, kControlStateNormal);
        m_backButton->setTitleColor(tint.withAlpha(0.2), kControlStateHighlighted);
        m_backButton->setTitle(title, kControlStateNormal);
        Size fitted = m_backButton->sizeThatFits(Size{});
        // The fitted width plus 6 for the shifted title, capped at a third of the bar; a 300-point
        // bar caps it at 100.
        double buttonWidth = std::min(fitted.width + 6, width / 3);
        m_backButton->setFrame(Rect(kBackButtonX, centreY(30), buttonWidth, 30));
        shown.push_back(m_backButton);
        leftEdge = kBackButtonX + buttonWidth;
    }

    // Right side, rightmost item first.
    double rightEdge = width;
    // Laid from the right margin inward, so the first item is the rightmost.
    if (top && !top->rightBarButtonItems().empty()) {
        double x = width - kItemMargin;
        bool first = true;
        for (const auto& item : top->rightBarButtonItems()) {
            if (item->isSpace()) {
                x -= item->width();
                continue;
            }
            ViewRef view = item->view();
            if (!view)
                continue;
            if (!first)
                x -= kItemSpacing;
            first = false;
            Rect f = view->frame();
            // x moves before placing here, because the view's right edge sits at the current x.
            x -= f.size.width;
            view->setFrame(Rect(x, centreY(f.size.height), f.size.width, f.size.height));
            shown.push_back(view);
        }
        rightEdge = x;
    }

    // The title, centred in the bar as far as the items leave room.
    double available = std::max(0.0, rightEdge - leftEdge - 2 * kItemSpacing);
    // Centres on the whole bar, not the gap, then shifts to clear the sides. Taking a spacing of
    // 8, a width of 320, a 100-point title and a leftEdge of 120, the centre 110 moves to 128.
    auto centred = [&](double itemWidth) {
        double x = (width - itemWidth) / 2;
        x = std::max(x, leftEdge + kItemSpacing);
        x = std::min(x, rightEdge - kItemSpacing - itemWidth);
        return std::round(x);
    };
    if (top && top->titleView()) {
        ViewRef titleView = top->titleView();
        Rect f = titleView->frame();
        // Positioned as though no wider than the available room, but the view keeps its own frame
        // size.
        titleView->setFrame(Rect(centred(std::min(f.size.width, available)), centreY(f.size.height),
                                 f.size.width, f.size.height));
        shown.push_back(titleView);
        m_titleLabel->setHidden(true);
    } else {
        m_titleLabel->setText(top ? top->title() : std::string());
        // Unset attributes fall back to the bold system font, a colour matching the style, and a
        // shadow offset of (0, -1).
        m_titleLabel->setFont(
            m_titleAttributes.font.value_or(Font::boldSystemFont(kTitleFontSize)));
        m_titleLabel->setTextColor(
            m_titleAttributes.textColor.value_or(dark ? Color::whiteColor() : Color::blackColor()));
        m_titleLabel->setShadowColor(m_titleAttributes.shadowColor);
        m_titleLabel->setShadowOffset(m_titleAttributes.shadowOffset.value_or(Size{0, -1}));
        Size fitted = m_titleLabel->sizeThatFits(Size{});
        double titleWidth = std::min(fitted.width, available);
        m_titleLabel->setFrame(
            Rect(centred(titleWidth), centreY(fitted.height), titleWidth, fitted.height));
        // Hidden when there is no top item or the title is empty, though it is still laid out.
        m_titleLabel->setHidden(!top || top->title().empty());
    }

    // Views of items no longer shown leave the bar; those shown go on top, in order.
    for (const ViewRef& view : m_itemViews) {
        if (std::find(shown.begin(), shown.end(), view) == shown.end() &&
            view->superview().get() == this)
            view->removeFromSuperview();
    }
    for (const ViewRef& view : shown) {
        // Only views not already in the bar are added; those already there keep their place.
        if (view->superview().get() != this)
            addSubview(view);
    }
    m_itemViews = std::move(shown);
}

} // namespace ui
