#pragma once

// A view controller: the object behind one screen. It loads its view on first use (from the
// interface file it was made with, or in code by loadView), hears the view's life cycle in the
// platform's order, carries the navigation item a navigation bar shows for it, and presents
// other controllers modally over the whole window.
//
// Appearance: a controller's view appears and disappears in two steps, will then did. Containers
// drive the steps of the controllers they hold (a window its root, a navigation controller its
// top screen, a presenting controller the one it presents); a controller whose view is simply
// added to a view inside a window, or taken out of it, hears will and did as it moves. Each
// controller passes its steps on to the children that show with it. Steps out of order are
// ignored (no second will-appear before a did-appear), so every controller hears a balanced
// sequence. Transitions without animation complete within the call; animated ones complete
// when kTransitionDuration has passed on the clock service.
//
// Controllers are shared objects (made with std::make_shared); containers hold their children
// strongly and children know their container weakly. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/Responder.h"
#include "uikit/View.h"

namespace ui {

class NavigationController;
class NavigationItem;
class Window;

/// The platform's interface orientations.
enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

/// Sets of orientations (combine with |; the platform's values).
enum InterfaceOrientationMask : unsigned long long {
    kInterfaceOrientationMaskPortrait = 1u << 1,
    kInterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    kInterfaceOrientationMaskLandscapeRight = 1u << 3,
    kInterfaceOrientationMaskLandscapeLeft = 1u << 4,
    kInterfaceOrientationMaskLandscape = (1u << 3) | (1u << 4),
    kInterfaceOrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    kInterfaceOrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

enum class ModalTransitionStyle {
    CoverVertical = 0,
    FlipHorizontal = 1,
    CrossDissolve = 2,
    PartialCurl = 3
};

/// How a presented controller covers the screen (the platform's values). On a pad a form sheet
/// is a panel in the middle over the dimmed presenting screen, which stays on screen; elsewhere
/// every style covers the whole window.
enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3
};

class ViewController : public Responder, public ViewOwner {
public:
    /// How long an animated push, pop, presentation or dismissal takes.
    static constexpr double kTransitionDuration = 0.35;

    /// Where a controller stands in its appearance steps.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    /// A controller that builds its view in code (loadView).
    ViewController();
    /// A controller whose view comes from the interface file `nibName` (none: as above).
    explicit ViewController(std::optional<std::string> nibName);
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view.
    /// The view, loaded first when it is not yet (loadView, then viewDidLoad).
    ViewRef view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded();
    /// Makes `view` the controller's view (an interface file's builder connects it this way).
    void setView(ViewRef view);
    const std::optional<std::string>& nibName() const { return m_nibName; }
    /// The interface file the view will come from, for a controller made by class name before
    /// its view loads (initWithNibName:bundle: after alloc); no effect on a loaded view.
    void setNibName(std::optional<std::string> nibName) { m_nibName = std::move(nibName); }

    // Hooks; the base versions do nothing unless said otherwise.
    /// Makes the view: from the interface file when there is one (whose builder must set the
    /// view), else a plain view the size of the application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    /// Not sent: the platform keeps views loaded through memory warnings.
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    void viewWillLayoutSubviews() override {}
    void viewDidLayoutSubviews() override {}
    /// Sent when the system warns of low memory, to every controller whose view was loaded.
    virtual void didReceiveMemoryWarning() {}

    // Appearance steps, for containers.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    Appearance appearance() const { return m_appearance; }
    /// Appearing or appeared: the controller's view is on screen.
    bool isOnScreen() const;

    // Navigation.
    const std::string& title() const { return m_title; }
    /// Sets the title, and the navigation item's title with it.
    void setTitle(std::string title);
    /// The item a navigation bar shows for this controller (made on first use).
    const std::shared_ptr<NavigationItem>& navigationItem();
    /// The nearest navigation controller among the containers holding this one, or null.
    std::shared_ptr<NavigationController> navigationController() const;
    /// A tab bar would hide while this controller is on top of a navigation stack (the app
    /// reads it; the toolkit has no tab bar of its own).
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const
    {
        return m_children;
    }
    /// Makes `child` a child of this one (taking it from its old container).
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();

    // Modal presentation.
    /// Shows `controller` over the whole window: the controller presenting it is this one's
    /// outermost container. Refused (with a log line) while that container already presents one
    /// or is not in a window. `completion` runs when the transition has ended.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = nullptr);
    /// Takes away what this controller (or its outermost container) presents, with everything
    /// presented above it; a controller that presents nothing asks the one presenting it to
    /// take it away. `completion` runs when the transition has ended (at once when there is
    /// nothing to take away).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    /// The older names of the same two calls, without completions.
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
    {
        presentViewController(std::move(controller), animated);
    }
    void dismissModalViewControllerAnimated(bool animated)
    {
        dismissViewControllerAnimated(animated);
    }
    /// What this controller or its outermost container presents, or null.
    std::shared_ptr<ViewController> presentedViewController() const;
    /// The controller presenting this one (or its outermost container), or null.
    std::shared_ptr<ViewController> presentingViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style)
    {
        m_modalPresentationStyle = style;
    }
    /// Whether this controller shows as a form sheet over its presenter (see
    /// ModalPresentationStyle), so that the presenter stays seen.
    bool isPresentedAsSheet() const { return m_presentedAsSheet; }
    /// The size the controller's content would like (a form sheet takes it when set); zero
    /// unless set. Controllers that know their content's size override it.
    virtual Size preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(Size size) { m_preferredContentSize = size; }

    // Orientation and status bar.
    virtual unsigned long long supportedInterfaceOrientations() const
    {
        return kInterfaceOrientationMaskAllButUpsideDown;
    }
    virtual bool shouldAutorotate() const { return true; }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
    {
        return orientation == InterfaceOrientation::Portrait;
    }
    /// The interface is about to turn to `orientation` over `duration` seconds (it turns when
    /// the controller seen in the key window allows the device's new orientation). The base
    /// passes it on to the children that show with this controller.
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation,
                                                  double duration);
    /// The turn has ended; the base passes it on as above.
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation);
    /// The orientation of the interface (the status bar's).
    InterfaceOrientation interfaceOrientation() const;
    virtual bool prefersStatusBarHidden() const { return false; }
    /// Asks the window to show or hide the status bar by what its visible controller prefers.
    void setNeedsStatusBarAppearanceUpdate();
    /// How far from the view's top its content is covered by the status bar and a navigation
    /// bar (the platform's top layout guide); 0 for a controller outside any container, window
    /// or presentation, whose view was only added to another view.
    double topLayoutGuideLength() const;

    // Responder chain: after the view comes the controller, then the view's superview.
    std::shared_ptr<Responder> nextResponder() const override;
    std::shared_ptr<Responder> ownerResponder() override;
    void viewWillMoveToWindow(Window* window) override;
    void viewDidMoveToWindow() override;

    std::string className() const override { return "UIViewController"; }

    /// The controller whose view is seen of this one: the last of the controllers presented
    /// one over another from it, or itself.
    std::shared_ptr<ViewController> topPresentedViewController();

protected:
    /// The children whose appearance follows this controller's: all of them by default.
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const
    {
        return m_children;
    }
    /// Called between this controller's own will-step and its children's (a container puts
    /// the child's view in place here).
    virtual void willForwardAppearance(bool isAppearing) { (void)isAppearing; }
    /// Runs `finish` now, or after kTransitionDuration when animated; a transition of this
    /// controller still running is finished first.
    void runTransition(bool animated, std::function<void()> finish);
    /// Completes a running transition of this controller at once.
    void finishTransitionNow();
    /// This controller as a shared pointer (null while it is still being made).
    std::shared_ptr<ViewController> sharedController() const;
    /// Takes a child out, without touching its view.
    void detachChild(const ViewController& child);
    /// Adopts `child` while this controller may still be being made (no shared pointer yet).
    void attachChild(const std::shared_ptr<ViewController>& child);

private:
    friend class Window;
    struct PendingTransition;

    /// The outermost container: the controller that presents for this one.
    std::shared_ptr<ViewController> presentationContext();
    /// Held by a container, a presentation or a window: appearance is driven, not observed.
    bool isContained() const;
    void observeMemoryWarnings();

    std::optional<std::string> m_nibName;
    ViewRef m_view;
    std::string m_title;
    std::shared_ptr<NavigationItem> m_navigationItem;
    bool m_hidesBottomBarWhenPushed = false;
    ModalTransitionStyle m_modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
    Size m_preferredContentSize;
    bool m_presentedAsSheet = false;
    // Behind a form sheet: dims the presenting screen and takes the touches meant for it.
    ViewRef m_sheetDimmingView;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    // Back references are plain pointers, as a view's to its superview: the container holds
    // this controller strongly and clears them when it lets go or ends, and a container may
    // take its children while it is still being made.
    ViewController* m_parent = nullptr;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    bool m_isWindowRoot = false;
    bool m_observingMemoryWarnings = false;
    std::shared_ptr<PendingTransition> m_pendingTransition;
};

} // namespace ui
