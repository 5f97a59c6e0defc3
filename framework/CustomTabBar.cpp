/*
 * initWithItemCount builds the bar, and the delegate supplies the pictures: tabBarImage turns a
 * tab picture's shape into a mask over a grey or supplied fill and centres the result in an image
 * of the button's size. Selection lives in the buttons themselves: the selected one has
 * setSelected(true) and tag kSelectedTag, the rest tag 0. dimAllButtonsExcept is the only place
 * that changes this, and it also slides or creates the arrow. Touch actions map the sender to its
 * index, select it only for the first tab or when logged in, and forward to the delegate's
 * optional callbacks. Badges, glows and the arrow are found again by tag.
 */
#include "framework/CustomTabBar.h"

#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "framework/CustomTabBarDelegate.h"
#include "framework/Skin.h"
#include "framework/UIImageView+Zol.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

constexpr unsigned kBarAutoresizing =
    ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleWidth |
    ui::kAutoresizingFlexibleRightMargin | ui::kAutoresizingFlexibleTopMargin |
    ui::kAutoresizingFlexibleBottomMargin;
// The divider's place: its left edge one point inside the button's right edge.
constexpr double kDividerInset = 1;
constexpr double kDividerTop = 10;
constexpr double kBadgeOffsetFromCentre = 20;
// The arrow's top is this minus its height, so its bottom edge rests at y 2 and it rises above the
// bar's top.
constexpr double kArrowBottom = 2;
constexpr double kArrowSlideDuration = 0.2;
// The caps of the selected tab's background: its middle stretches over the button.
constexpr ui::EdgeInsets kSelectedCaps{0, 30, 49, 60};
const char* const kDividerImage = "tabbar_devide";
const char* const kBadgeImage = "tab_notify_point";

ui::Color unselectedGrey()
{
    return ui::Color::rgb(150 / 255.0, 150 / 255.0, 150 / 255.0);
}

bool loggedIn()
{
    // Any value other than 1 counts as logged out.
    return Utility::getUD(CustomTabBar::kRegisterOkKey).integerValue() == 1;
}

ui::Size sizeOf(const ui::ImageRef& image)
{
    // A null image yields a zero size, so the glow, badge and arrow frames collapse instead of
    // dereferencing null.
    return image ? image->size() : ui::Size{};
}

} // namespace

CustomTabBar::CustomTabBar() = default;

std::shared_ptr<CustomTabBar>
CustomTabBar::initWithItemCount(size_t itemCount, ui::Size itemSize, int tag,
                                const std::shared_ptr<CustomTabBarDelegate>& delegate)
{
    auto bar = std::make_shared<CustomTabBar>();
    bar->setAutoresizingMask(kBarAutoresizing);
    bar->setTag(tag);
    // Set before build, because build and buttonAtIndex read the delegate.
    bar->m_delegate = delegate;
    bar->build(itemCount, itemSize);
    return bar;
}

void CustomTabBar::build(size_t itemCount, ui::Size itemSize)
{
    auto delegate = m_delegate.lock();
    // The bar's width is count × item width; 4 items of 80 give 320. Without a delegate the
    // background view gets a null image.
    const ui::Rect frame(0, 0, static_cast<double>(itemCount) * itemSize.width, itemSize.height);
    auto background =
        std::make_shared<ui::ImageView>(delegate ? delegate->backgroundImage() : nullptr);
    background->setFrame(frame);
    addSubview(background);
    setFrame(frame);

    // The targets need a shared pointer to the bar, which exists because initWithItemCount creates
    // it with make_shared.
    auto self = std::static_pointer_cast<CustomTabBar>(sharedView());
    double x = 0;
    for (size_t index = 0; index < itemCount; ++index) {
        // The width passed equals itemSize.width, and x advances by the same amount, so buttons
        // tile edge to edge; their height is kButtonHeight whatever itemSize.height is.
        auto button = buttonAtIndex(index, frame.size.width / static_cast<double>(itemCount));
        button->addTarget(self, &CustomTabBar::touchDownAction, ui::kControlEventTouchDown);
        button->addTarget(self, &CustomTabBar::touchUpInsideAction, ui::kControlEventTouchUpInside);
        button->addTarget(self, &CustomTabBar::otherTouchesAction,
                          ui::kControlEventTouchUpOutside | ui::kControlEventTouchDragOutside |
                              ui::kControlEventTouchDragInside);
        m_buttons.push_back(button);
        button->setFrame(ui::Rect(x, kButtonTop, rz::width(*button), rz::height(*button)));
        x += itemSize.width;
        addSubview(button);
        // With an 80-wide first button the divider's left edge lands at x 79, y 10.
        addSubview(zol::imageNamed(kDividerImage,
                                   ui::Point{rz::right(*button) - kDividerInset, kDividerTop}));
    }
}

std::shared_ptr<ui::Button> CustomTabBar::buttonAtIndex(size_t index, double width)
{
    auto button = std::make_shared<ui::Button>(ui::Rect(0, kButtonTop, width, kButtonHeight));
    auto delegate = m_delegate.lock();
    // Without a delegate the button has no images at all.
    if (!delegate)
        return button;
    const ui::ImageRef image = delegate->imageFor(*this, index);
    const ui::Size size = button->frame().size;
    const ui::ImageRef plain = tabBarImage(image, size, nullptr);
    const ui::ImageRef selected = tabBarImage(image, size, delegate->selectedItemBackgroundImage());
    auto skin = Skin::selected();
    // A glossy skin shows the grey recoloured picture when unselected; any other skin, or none,
    // shows the delegate's picture unchanged.
    button->setImage(skin && skin->tabbarGlossy() ? plain : image, ui::kControlStateNormal);
    button->setImage(selected, ui::kControlStateSelected);
    if (const ui::ImageRef selectedBackground = delegate->selectedItemImage())
        button->setBackgroundImage(selectedBackground->resizableImage(kSelectedCaps),
                                   ui::kControlStateSelected);
    button->setAdjustsImageWhenHighlighted(false);
    return button;
}

ui::ImageRef CustomTabBar::tabBarImage(const ui::ImageRef& image, ui::Size size,
                                       const ui::ImageRef& backgroundImage)
{
    // The fill has the picture's point size, the shape is the picture in black on white, and the
    // shape's mask is applied to the fill's bitmap; any failed step returns null.
    if (!image)
        return nullptr;
    const ui::ImageRef fill = tabBarBackgroundImageWithSize(image->size(), backgroundImage);
    const ui::ImageRef shape = blackFilledImageWithWhiteBackgroundUsing(image);
    if (!fill || !shape)
        return nullptr;
    const cg::BitmapRef mask = cg::Bitmap::imageMask(*shape->bitmap());
    const ui::ImageRef masked = cg::Image::withBitmap(fill->bitmap()->withMask(*mask),
                                                      image->scale(), image->orientation());
    if (!masked)
        return nullptr;

    cg::beginImageContextWithOptions(size, false, 0);
    ui::ImageRef result;
    if (cg::Context* context = cg::currentContext()) {
        const ui::Size shown = image->size();
        // Centred in the button size: 80 × 49 with a 30 × 30 picture draws at (25, 9.5).
        masked->drawInRect(*context,
                           ui::Rect(size.width / 2 - shown.width / 2,
                                    size.height / 2 - shown.height / 2, shown.width, shown.height));
        result = cg::imageFromCurrentImageContext();
    }
    // The context is ended on every path that began it, including when no current context was
    // found.
    cg::endImageContext();
    return result;
}

ui::ImageRef CustomTabBar::blackFilledImageWithWhiteBackgroundUsing(const ui::ImageRef& image)
{
    if (!image || !image->bitmap())
        return nullptr;
    const cg::Bitmap& pixels = *image->bitmap();
    auto context = cg::Context::bitmapContext(pixels.width(), pixels.height(), true);
    if (!context)
        return nullptr;
    const ui::Rect whole(0, 0, pixels.width(), pixels.height());
    context->setFillColor(ui::Color::rgb(1, 1, 1, 1));
    context->fillRect(whole);
    // White everywhere, then black only where the picture's mask lets the second fill through.
    context->clipToMask(whole, pixels);
    context->setFillColor(ui::Color::rgb(0, 0, 0, 1));
    context->fillRect(whole);
    return cg::Image::withBitmap(context->makeBitmap(), image->scale(), image->orientation());
}

ui::ImageRef CustomTabBar::tabBarBackgroundImageWithSize(ui::Size size,
                                                         const ui::ImageRef& backgroundImage)
{
    cg::beginImageContextWithOptions(size, false, 0);
    ui::ImageRef result;
    if (cg::Context* context = cg::currentContext()) {
        if (!backgroundImage) {
            context->setFillColor(unselectedGrey());
            context->fillRect(ui::Rect(ui::Point{}, size));
        } else if (const cg::BitmapRef& pixels = backgroundImage->bitmap()) {
            // Placed by its pixel size, not its point size, as the tab images always were.
            const double width = pixels->width();
            const double height = pixels->height();
            // A 30 × 30 point target with a 60 × 60 pixel background draws at (−15, −15), spilling
            // past the edges.
            backgroundImage->drawInRect(
                *context,
                ui::Rect((size.width - width) / 2, (size.height - height) / 2, width, height));
        }
        result = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return result;
}

void CustomTabBar::selectItemAtIndex(size_t index)
{
    if (index < m_buttons.size())
        dimAllButtonsExcept(m_buttons[index]);
}

void CustomTabBar::dimAllButtonsExcept(const std::shared_ptr<ui::Button>& selected)
{
    for (const auto& button : m_buttons) {
        // Compared by pointer identity, not by contents.
        if (button == selected)
            continue;
        button->setSelected(false);
        button->setHighlighted(false);
        button->setTag(0);
    }
    selected->setSelected(true);
    selected->setHighlighted(false);
    selected->setTag(kSelectedTag);

    // A button not in the bar gives the tab count, for which horizontalLocationFor answers 0.
    const size_t index = indexOf(*selected);
    // The first selection creates the arrow in place; later ones slide the existing arrow over 0.2
    // seconds.
    if (ui::ViewRef arrow = viewWithTag(kArrowTag)) {
        const double x = horizontalLocationFor(index);
        ui::View::animateWithDuration(kArrowSlideDuration, [arrow, x] { rz::setLeft(*arrow, x); });
    } else {
        addTabBarArrowAtIndex(index);
    }
}

// Each call adds another glow view, and removeGlowAtIndex removes only the first one it finds.
void CustomTabBar::glowItemAtIndex(size_t index)
{
    if (index >= m_buttons.size())
        return;
    ui::Button& button = *m_buttons[index];
    auto delegate = m_delegate.lock();
    const ui::ImageRef glow = delegate ? delegate->glowImage() : nullptr;
    const ui::Size size = sizeOf(glow);
    auto view = std::make_shared<ui::ImageView>(glow);
    // Centred across the button; y is the button's top in the bar plus its height less the glow's
    // height, e.g. 4 + 49 − 10 = 43.
    view->setFrame(ui::Rect(rz::width(button) / 2 - size.width / 2,
                            rz::top(button) + rz::height(button) - size.height, size.width,
                            size.height));
    view->setTag(kGlowTag);
    button.addSubview(view);
}

void CustomTabBar::removeGlowAtIndex(size_t index)
{
    if (index >= m_buttons.size())
        return;
    // Iterates a copy, because removeFromSuperview changes the subview list.
    for (const ui::ViewRef& subview : std::vector<ui::ViewRef>(m_buttons[index]->subviews())) {
        if (subview->tag() == kGlowTag) {
            subview->removeFromSuperview();
            return;
        }
    }
}

void CustomTabBar::showBadgeAtIndex(size_t index)
{
    if (index >= m_buttons.size())
        return;
    ui::Button& button = *m_buttons[index];
    const ui::ImageRef dot = ui::Image::named(kBadgeImage);
    auto badge = std::make_shared<ui::ImageView>(dot);
    badge->setFrame(
        ui::Rect(ui::Point{rz::width(button) / 2 + kBadgeOffsetFromCentre, 0}, sizeOf(dot)));
    badge->setTag(kBadgeTag);
    button.addSubview(badge);
}

void CustomTabBar::removeBadgeAtIndex(size_t index)
{
    if (index >= m_buttons.size())
        return;
    for (const ui::ViewRef& subview : std::vector<ui::ViewRef>(m_buttons[index]->subviews())) {
        if (subview->tag() == kBadgeTag)
            subview->removeFromSuperview();
    }
}

double CustomTabBar::horizontalLocationFor(size_t index) const
{
    if (index >= m_buttons.size())
        return 0;
    auto delegate = m_delegate.lock();
    const double arrowWidth = sizeOf(delegate ? delegate->tabBarArrowImage() : nullptr).width;
    const ui::Button& button = *m_buttons[index];
    // Left 80, width 80 and a 20-wide arrow give 80 + 40 − 10 = 110.
    return rz::left(button) + rz::width(button) / 2 - arrowWidth / 2;
}

void CustomTabBar::addTabBarArrowAtIndex(size_t index)
{
    auto delegate = m_delegate.lock();
    const ui::ImageRef image = delegate ? delegate->tabBarArrowImage() : nullptr;
    const ui::Size size = sizeOf(image);
    auto arrow = std::make_shared<ui::ImageView>(image);
    arrow->setTag(kArrowTag);
    arrow->setFrame(ui::Rect(horizontalLocationFor(index), kArrowBottom - size.height, size.width,
                             size.height));
    addSubview(arrow);
}

void CustomTabBar::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double)
{
    std::shared_ptr<ui::Window> window = this->window();
    // Falls back to the key window when the bar is not yet in one.
    if (!window)
        window = ui::Window::keyWindow();
    if (!window || m_buttons.empty())
        return;
    const bool landscape = orientation == ui::InterfaceOrientation::LandscapeRight ||
                           orientation == ui::InterfaceOrientation::LandscapeLeft;
    // Landscape takes the window's height as the span: 3 buttons across 480 start at x 0, 160 and
    // 320.
    const double across = landscape ? rz::height(*window) : rz::width(*window);
    const double count = static_cast<double>(m_buttons.size());
    for (size_t index = 0; index < m_buttons.size(); ++index) {
        ui::Button& button = *m_buttons[index];
        // Only origins move; sizes are kept, and y becomes 0 rather than kButtonTop.
        rz::setOrigin(button, ui::Point{static_cast<double>(index) * across / count, 0});
    }
    for (const auto& button : m_buttons) {
        // Re-running the selection moves the arrow under the selected button's new place; with no
        // selected button the arrow stays put.
        if (button->tag() == kSelectedTag) {
            dimAllButtonsExcept(button);
            break;
        }
    }
}

size_t CustomTabBar::indexOf(const ui::Control& button) const
{
    for (size_t index = 0; index < m_buttons.size(); ++index) {
        if (m_buttons[index].get() == &button)
            return index;
    }
    return m_buttons.size();
}

size_t CustomTabBar::selectTouched(const ui::Control& sender)
{
    const size_t index = indexOf(sender);
    // The delegate is still told the index below even when a logged-out user touches a later tab
    // and nothing is selected.
    if (index < m_buttons.size() && (index == 0 || loggedIn()))
        dimAllButtonsExcept(m_buttons[index]);
    return index;
}

void CustomTabBar::touchDownAction(ui::Control& sender)
{
    const size_t index = selectTouched(sender);
    auto delegate = m_delegate.lock();
    if (index < m_buttons.size() && delegate &&
        delegate->implements(CustomTabBarDelegate::Optional::TouchDownFromUserActionAtItem))
        delegate->touchDownFromUserActionAtItemAtIndex(index);
}

void CustomTabBar::touchUpInsideAction(ui::Control& sender)
{
    const size_t index = selectTouched(sender);
    auto delegate = m_delegate.lock();
    if (index < m_buttons.size() && delegate &&
        delegate->implements(CustomTabBarDelegate::Optional::TouchUpInsideItem))
        delegate->touchUpInsideItemAtIndex(index);
}

void CustomTabBar::otherTouchesAction(ui::Control& sender)
{
    // Drags and touch-ups outside only re-run the selection; the delegate is not told.
    selectTouched(sender);
}
