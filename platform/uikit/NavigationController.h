#pragma once

// A navigation controller: a stack of screens, the top one shown under a navigation bar. Pushing
// a screen shows it on top (its navigation item goes on the bar, whose back button pops it
// again); popping returns to the one below. The top screen's view fills the controller's view,
// under the bar (the screen's top layout guide says how much the bars cover). While the
// controller is on screen every change of its top screen runs the appearance steps: the new
// screen's view loads, the old top hears will-disappear, the new one will-appear, then the old
// one did-disappear and the new one did-appear, after kTransitionDuration when animated.
// Screens in the middle of the stack that are popped at once hear nothing. Main thread only.

#include <memory>
#include <vector>

#include "uikit/NavigationBar.h"
#include "uikit/ViewController.h"

namespace ui {

class NavigationController;

/// Hears the top screen change; both are optional. A delegate that also is a
/// BarPositioningDelegate says where the controller's bar sits.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    /// Before the new top screen appears.
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated)
    {
        (void)animated;
    }
    /// When it has appeared (after the transition).
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated)
    {
        (void)animated;
    }
};

class NavigationController : public ViewController, public NavigationBarDelegate {
public:
    using Stack = std::vector<std::shared_ptr<ViewController>>;

    /// The raised exception's name for a push or pop that cannot be done.
    static constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";

    NavigationController();
    /// A stack holding `root`.
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const Stack& viewControllers() const { return childViewControllers(); }
    /// Replaces the stack; a new top screen comes on as a push would show it. Raises
    /// kInvalidArgumentException for a controller held by another container, a navigation
    /// controller, or one listed twice.
    void setViewControllers(Stack controllers, bool animated);
    /// Pushes `controller` on top. Raises kInvalidArgumentException for null, for a controller
    /// already in a stack or held elsewhere, and for a navigation controller.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    /// Pops the top screen and answers it; null when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    /// Pops everything above the root; answers the popped screens, lowest first.
    Stack popToRootViewControllerAnimated(bool animated);
    /// Pops everything above `controller`; raises kInvalidArgumentException when it is not in
    /// the stack.
    Stack popToViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    /// What is seen: a controller presented over this one, else the top screen.
    std::shared_ptr<ViewController> visibleViewController() const;

    /// Held weakly.
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate);
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    /// The bar's position: what the delegate answers when it is a BarPositioningDelegate, else
    /// attached to the top.
    BarPosition positionForBar(View& bar) override;

    const std::shared_ptr<NavigationBar>& navigationBar() const { return m_bar; }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    std::string className() const override { return "UINavigationController"; }

protected:
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;
    void willForwardAppearance(bool isAppearing) override;

private:
    void changeStack(Stack stack, bool animated);
    void installTopView();
    void placeBar();
    void updateBarItems();

    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden = false;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
};

} // namespace ui
