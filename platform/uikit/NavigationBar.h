#pragma once

// A navigation bar: the bar at the top of a navigation controller's screens. It shows a stack
// of navigation items: the top item's title (or title view) in the middle, its left and right
// bar button items at the sides, and, when the top item has no left items, a back button named
// after the item below it, and the top item's prompt, when it has one, in a band above them
// (sizeThatFits makes room for it). Its background is a plain colour (light, or dark in the
// black style) or a background image; an image taller than the bar reaches up behind the status
// bar, and so does the background of a bar attached to the top (BarPosition::TopAttached: a
// navigation controller's bar, unless its delegate says otherwise). Its tint colours the back
// button and the items that have none of their own. A shadow image, when set, lies under the
// bar. The appearance settings apply to every bar made after they were set. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "uikit/BarPositioningDelegate.h"
#include "uikit/View.h"

namespace ui {

class Button;
class ImageView;
class Label;
class NavigationItem;

/// What a navigation bar asks of its owner.
class NavigationBarDelegate : public BarPositioningDelegate {};

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    /// The band a prompt takes above the bar's items.
    static constexpr double kPromptHeight = 30;
    /// The distance of the first left item (and the last right item) from the bar's edge.
    static constexpr double kItemMargin = 16;
    /// The gap between neighbouring items.
    static constexpr double kItemSpacing = 8;

    /// What every bar made afterwards starts with.
    struct Appearance {
        ImageRef backgroundImage;
        ImageRef landscapeBackgroundImage;
        ImageRef shadowImage;
        std::optional<TitleTextAttributes> titleTextAttributes;
    };
    static Appearance& appearance();
    /// Forgets the appearance settings (test isolation).
    static void resetAppearance();

    explicit NavigationBar(const Rect& frame = Rect(0, 0, 320, kHeight));
    ~NavigationBar() override;

    // The stack of items.
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    /// Takes the top item off (never the last one) and answers it, or null.
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const;
    /// The item below the top one, or null.
    std::shared_ptr<NavigationItem> backItem() const;

    /// Runs when the back button is tapped (a navigation controller pops its top screen); a bar
    /// without a handler pops its top item.
    void setBackButtonHandler(std::function<void()> handler);
    /// The back button while it shows, else null.
    std::shared_ptr<Button> backButton() const;
    /// The label showing the title (hidden while a title view shows).
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }

    /// Held weakly; asked where the bar sits.
    void setDelegate(std::weak_ptr<NavigationBarDelegate> delegate);
    std::shared_ptr<NavigationBarDelegate> delegate() const { return m_delegate.lock(); }
    /// What the delegate answers (Any without a delegate).
    BarPosition barPosition();

    // Look.
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    /// The colour of the back button and of items without a tint of their own; the platform's
    /// blue unless set.
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    void setBackgroundImage(ImageRef image, BarMetrics metrics);
    ImageRef backgroundImageForBarMetrics(BarMetrics metrics) const;
    const ImageRef& shadowImage() const { return m_shadowImage; }
    void setShadowImage(ImageRef image);
    const TitleTextAttributes& titleTextAttributes() const { return m_titleAttributes; }
    void setTitleTextAttributes(TitleTextAttributes attributes);

    void layoutSubviews() override;
    /// The width given (the bar's own when 0) and the bar's height, with the prompt's band when
    /// the top item has a prompt.
    Size sizeThatFits(Size size) const override;
    std::string className() const override { return "UINavigationBar"; }

private:
    friend class NavigationItem;
    void itemDidChange(const NavigationItem& item);
    void attachItems();
    void relayout();
    void backTapped();

    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::function<void()> m_backHandler;
    std::weak_ptr<NavigationBarDelegate> m_delegate;
    BarStyle m_barStyle = BarStyle::Default;
    std::optional<Color> m_tintColor;
    std::shared_ptr<Label> m_promptLabel;
    ImageRef m_backgroundImage;
    ImageRef m_landscapeBackgroundImage;
    ImageRef m_shadowImage;
    TitleTextAttributes m_titleAttributes;
    std::shared_ptr<ImageView> m_backgroundView;
    std::shared_ptr<ImageView> m_shadowView;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Button> m_backButton;
    // The item views placed by the last layout, to take away what the next one no longer shows.
    std::vector<ViewRef> m_itemViews;
};

} // namespace ui
