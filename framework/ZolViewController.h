#pragma once

// The base of the app's screens. Without code of their own, screens get a navigation bar
// painted from the skin in force, a skin background behind everything they add, a title label
// in the skin's colour, bar buttons in the app's look, short messages and busy spinners in a
// progress HUD, a one-button alert, a gate that runs a block only while the network is
// reachable, and controllerInstance, which builds a screen from an interface file of its own
// class name when there is one. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/Nib.h"
#include "uikit/ViewController.h"

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
} // namespace ui

class ProgressHUD;

class ZolViewController : public ui::ViewController {
    UI_CLASS(ZolViewController)

    /// What a bar button sends to its screen on a tap.
    using Action = std::function<void(ZolViewController& screen)>;

    ZolViewController();
    /// A screen whose view comes from the interface file `nibName`.
    explicit ZolViewController(std::optional<std::string> nibName);

    /// A new, not yet loaded screen of class T: made with the interface file named after T (its
    /// UI_CLASS name) when that file exists, else built in code. T takes the file's name in a
    /// constructor of one argument, as ZolViewController does.
    template <class T> static std::shared_ptr<T> controllerInstance()
    {
        static_assert(std::is_base_of_v<ZolViewController, T>);
        const std::string name = ui::ClassRegistry::nameOf<T>();
        if (!name.empty() && ui::Nib::exists(name))
            return std::make_shared<T>(std::optional<std::string>(name));
        return std::make_shared<T>();
    }

    /// A new, not yet loaded screen of the class registered under `className`, for screens
    /// opened by name: from the interface file of that name when there is one, else as the
    /// class's own constructor makes it. Null when no class of that name is registered or its
    /// instances are no view controllers.
    static std::shared_ptr<ui::ViewController> controllerInstance(std::string_view className);

    /// An action calling the screen's method `method` (the screen must be a T).
    template <class T> static Action action(void (T::*method)())
    {
        return [method](ZolViewController& screen) {
            if (auto* typed = dynamic_cast<T*>(&screen))
                (typed->*method)();
        };
    }

    // Life cycle.
    void didReceiveMemoryWarning() override;
    /// Paints the navigation bar from the skin, then puts a new skin background at the back of
    /// the view (replacing the one an earlier run put there).
    void viewDidLoad() override;
    /// Keeps the content below the top bar.
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    bool prefersStatusBarHidden() const override { return false; }

    /// Where the back button of setupBackBarButtonItem goes; screens that show one override it.
    virtual void backToPreScreen() {}

    // Navigation bar.
    /// A bold 20-point title in the skin's navigation text colour, as the title view.
    void setNavigationTitle(std::string_view title);
    /// The skin's "home_screen_back" image as the left item, sending backToPreScreen.
    void setupBackBarButtonItem();
    /// A titled button on the skin image `backgroundImage` ("_long" appended for a text 36
    /// points wide or more); an empty text gives barItemWithFrontImage of that name.
    std::shared_ptr<ui::BarButtonItem>
    barItemWithText(std::string_view text, std::string_view backgroundImage, Action action);
    /// The same on "bar_button_background".
    std::shared_ptr<ui::BarButtonItem> barItemWithText(std::string_view text, Action action);
    /// A button of the platform image's size with it as its background.
    std::shared_ptr<ui::BarButtonItem> barItemWithImage(std::string_view imageName, Action action);
    /// A button the size of the skin's "bar_button_background" showing the skin image, with
    /// that background only while pressed.
    std::shared_ptr<ui::BarButtonItem> barItemWithFrontImage(std::string_view imageName,
                                                             Action action);
    /// The button of barItemWithFrontImage, without an action.
    static std::shared_ptr<ui::Button> frontImageButton(std::string_view imageName);
    /// A 55 × 30 button of the colour with corners of radius 3 and the text as title.
    std::shared_ptr<ui::BarButtonItem> barItemWithText(std::string_view text, Action action,
                                                       const ui::Color& color);

    // Messages and spinners in a HUD.
    /// A text-only HUD on the view with the main and details texts, removed after the delay.
    void showHUDWithMsg(std::string_view msg, std::string_view detail, double withDelay,
                        ui::View* andView);
    /// The text as the main text, on the navigation controller's view; without a navigation
    /// controller nothing shows. A text too wide for the main label's one line wraps in the
    /// details label, in the same font.
    void showMessage(std::string_view text, double withDelay);
    void showMessage(std::string_view text, double withDelay, ui::View* andView);
    /// The text as wrapped details text, on the navigation controller's view; without a
    /// navigation controller nothing shows.
    void showLongMessage(std::string_view text, double withDelay);
    void showLongMessage(std::string_view text, double withDelay, ui::View* andView);
    /// The text as details text in the system font of the size, 20 points above the centre.
    void showMessage(std::string_view text, double withDelay, ui::View* andView,
                     int32_t withFontSize);
    /// A spinner with the text under it (none when empty) on the navigation controller's view,
    /// until dismissHud.
    void showMessageWithSpinner(std::string_view text);
    /// A spinner without text on the navigation controller's view, or on the screen's own view
    /// without a navigation controller, until dismissHud. Returns it (null with no view to show
    /// it on), so that whoever asked for it can end it alone with dismissSpinner.
    std::shared_ptr<ProgressHUD> showEmptySpinnner();
    /// The main text of the topmost HUD on the navigation controller's view.
    void modifyHudMessage(std::string_view text);
    /// On the navigation controller's view, then on the screen's view: hides the topmost HUD,
    /// whatever it shows (it stays in the view tree, hidden), and removes every spinner. Other
    /// timed messages keep their delays.
    void dismissHud();
    /// Ends the spinner alone (hidden and removed at once); any message shown meanwhile keeps its
    /// own delay. Nothing happens to a spinner already gone.
    static void dismissSpinner(const std::shared_ptr<ProgressHUD>& spinner);
    /// On the navigation controller's view, then on the screen's view: ends every spinner and
    /// leaves the messages to their own delays, for a reply that has only waiting to end.
    void dismissSpinners();
    /// Brings the topmost HUD of the screen's view, then of the navigation controller's view,
    /// to the front of that view.
    void enfrontHUD();

    /// An alert without title with the message and one button localize("知道了").
    void alertWithMsg(std::string_view message);
    /// Runs the block when the network is reachable; else shows the text for 2 seconds and
    /// drops the block.
    void networkReachable(const std::function<void()>& block, std::string_view orAlertWithMsg);

    /// The skin background view; null until the first viewDidLoad.
    const std::shared_ptr<ui::ImageView>& background() const { return m_background; }
    void setBackground(std::shared_ptr<ui::ImageView> background)
    {
        m_background = std::move(background);
    }

private:
    /// The navigation controller's view, or null without one.
    ui::ViewRef navigationView() const;
    /// Makes the item's button send the action to this screen while it lives.
    std::shared_ptr<ui::BarButtonItem> itemWithButton(const std::shared_ptr<ui::Button>& button,
                                                      Action action);
    void paintNavigationBar();

    std::shared_ptr<ui::ImageView> m_background;
};
