/*
 * Manages one controller's view and its place among other controllers. The view is loaded lazily,
 * from a nib or as a plain view filling the application frame, and is given the controller as its
 * weak owner. Appearance runs as a begin/end state machine that children follow. A parent owns its
 * children strongly while each child keeps only a raw pointer back; presentations live on the
 * topmost ancestor, which owns its presented controller, and the presented controller points back
 * raw. Presenting and dismissing move views in the window, then finish through a pending
 * transition that completes either after kTransitionDuration on the scheduler or when
 * finishTransitionNow forces it.
 */
#include "uikit/ViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Device.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// Thrown when asked to present a null controller or one that is already in use.
constexpr const char* kInvalidArgument = "NSInvalidArgumentException";
/// A form sheet's size when the controller prefers none.
constexpr Size kFormSheetSize{540, 620};
constexpr const char* kInconsistency = "NSInternalInconsistencyException";

// Gives "<ClassName>" for the log and exception messages.
std::string nameOf(const ViewController& controller)
{
    return "<" + controller.className() + ">";
}

// Lays a view out now that it is in place, so that the controller's layout messages come within
// the transition that shows it.
void layOut(const ViewRef& view)
{
    // layoutIfNeeded lays out only marked views, so marking first makes layoutSubviews and the
    // owner's will/did layout hooks run now rather than on a later pass.
    view->setNeedsLayout();
    view->layoutIfNeeded();
}

} // namespace

// A one-shot finish: it runs at most once, whether the scheduler fires first or
// finishTransitionNow forces it.
struct ViewController::PendingTransition {
    std::function<void()> finish;
    bool done = false;

    void complete()
    {
        if (done)
            return;
        done = true;
        // Moving the closure out releases the controllers it captured once it has run, even though
        // the scheduler's copy of `pending` stays alive.
        auto run = std::move(finish);
        finish = nullptr;
        if (run)
            run();
    }
};

ViewController::ViewController() = default;

ViewController::ViewController(std::optional<std::string> nibName) : m_nibName(std::move(nibName))
{}

// Clears every raw or weak back link to this controller (the view's owner, the children's parent,
// the presented controller's presenter) so none is left dangling.
ViewController::~ViewController()
{
    if (m_view)
        m_view->setOwner({});
    for (const auto& child : m_children)
        child->m_parent = nullptr;
    if (m_presented)
        m_presented->m_presenting = nullptr;
}

// Null when there is no parent, or when the parent is not held by a shared_ptr.
std::shared_ptr<ViewController> ViewController::parentViewController() const
{
    return m_parent ? m_parent->sharedController() : nullptr;
}

// Null while the controller is not owned by a shared_ptr, for example during construction.
std::shared_ptr<ViewController> ViewController::sharedController() const
{
    return std::static_pointer_cast<ViewController>(
        std::const_pointer_cast<Responder>(weak_from_this().lock()));
}

ViewRef ViewController::view()
{
    loadViewIfNeeded();
    return m_view;
}

void ViewController::loadViewIfNeeded()
{
    ns::assertMainThread();
    if (m_view)
        return;
    // Kept alive for the load: viewDidLoad may drop the last outside reference.
    auto keep = sharedController();
    // loadView must install a view through setView; if it does not, this throws, naming the nib or
    // an empty name when there is none.
    loadView();
    if (!m_view) {
        throw ns::Exception(kInconsistency, nameOf(*this) + " loaded the \"" +
                                                m_nibName.value_or(std::string()) +
                                                "\" nib but the view outlet was not set.");
    }
    // Memory warnings are observed only once a view exists, and before viewDidLoad runs.
    observeMemoryWarnings();
    viewDidLoad();
}

void ViewController::loadView()
{
    // The nib loads with this controller as its owner; if it leaves m_view unset, loadViewIfNeeded
    // throws.
    if (m_nibName) {
        auto self = sharedController();
        Nib::loadNibNamed(*m_nibName, self);
        return;
    }
    setView(std::make_shared<View>(Screen::mainScreen()->applicationFrame()));
}

void ViewController::setView(ViewRef view)
{
    ns::assertMainThread();
    // Setting the same view again is a no-op; a replaced view loses its owner link.
    if (view == m_view)
        return;
    if (m_view)
        m_view->setOwner({});
    m_view = std::move(view);
    if (m_view) {
        // Before the controller is shared, the view gets no owner, so it would neither route
        // responders nor report moves to it.
        if (auto self = sharedController())
            m_view->setOwner(std::weak_ptr<ViewOwner>(std::static_pointer_cast<ViewOwner>(self)));
    }
}

void ViewController::observeMemoryWarnings()
{
    // Registers once; the weak capture keeps the notification centre from holding the controller
    // alive.
    if (m_observingMemoryWarnings)
        return;
    auto self = sharedController();
    if (!self)
        return;
    m_observingMemoryWarnings = true;
    ns::NotificationCenter::defaultCenter().addObserver(
        self, kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [weak = std::weak_ptr<ViewController>(self)](const ns::Notification&) {
            if (auto controller = weak.lock())
                controller->didReceiveMemoryWarning();
        });
}

// Appearance.

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // A begin already heading in the same direction is ignored: begin(true) twice calls
    // viewWillAppear once, while begin(false) after begin(true) turns Appearing into Disappearing.
    ns::assertMainThread();
    if (isAppearing) {
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        m_appearance = Appearance::Appearing;
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
    }
    // Stored so the matching viewDid* call receives the same flag.
    m_appearanceAnimated = animated;
    auto keep = sharedController();
    if (isAppearing) {
        // Loading first lets viewWillAppear rely on the view.
        loadViewIfNeeded();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // Children hear will-* after their parent, in the same direction and with the same flag.
    willForwardAppearance(isAppearing);
    for (const auto& child : childViewControllersForAppearance())
        child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition()
{
    ns::assertMainThread();
    auto keep = sharedController();
    // Acts only from Appearing or Disappearing: an end without a begin, or a second end, returns
    // before reaching the children.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    for (const auto& child : childViewControllersForAppearance())
        child->endAppearanceTransition();
}

bool ViewController::isOnScreen() const
{
    return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared;
}

// Window roots, children and presented controllers get appearance from their container, not from
// window moves.
bool ViewController::isContained() const
{
    return m_parent || m_presenting || m_isWindowRoot;
}

void ViewController::viewWillMoveToWindow(Window* window)
{
    // A view added straight into a window's tree, outside any container: its controller hears
    // the move as appearance.
    if (isContained())
        return;
    // A null window means the view is leaving, so the controller begins disappearing, never
    // animated.
    beginAppearanceTransition(window != nullptr, false);
}

void ViewController::viewDidMoveToWindow()
{
    if (isContained())
        return;
    endAppearanceTransition();
}

void ViewController::runTransition(bool animated, std::function<void()> finish)
{
    // Any earlier transition completes first, so its appearance ends land before the new ones
    // begin.
    finishTransitionNow();
    auto pending = std::make_shared<PendingTransition>();
    pending->finish = std::move(finish);
    // Without animation, `finish` runs synchronously before this returns.
    if (!animated) {
        pending->complete();
        return;
    }
    m_pendingTransition = pending;
    // The pending transition holds the controllers it finishes: a popped or dismissed
    // controller must live until it has heard its did-disappear.
    AnimationScheduler::schedule(kTransitionDuration, [pending] { pending->complete(); });
}

void ViewController::finishTransitionNow()
{
    // Clearing the member lets a later call find nothing; the scheduled callback still calls
    // complete, but `done` makes it a no-op.
    if (auto pending = std::exchange(m_pendingTransition, nullptr))
        pending->complete();
}

// Navigation.

void ViewController::setTitle(std::string title)
{
    m_title = std::move(title);
    // Also creates the navigation item when none exists yet.
    navigationItem()->setTitle(m_title);
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = std::make_shared<NavigationItem>(m_title);
    return m_navigationItem;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // Walks the raw parent links to the nearest navigation controller above this one, not counting
    // this controller itself.
    for (ViewController* parent = m_parent; parent; parent = parent->m_parent) {
        if (auto* navigation = dynamic_cast<NavigationController*>(parent))
            return std::static_pointer_cast<NavigationController>(navigation->sharedController());
    }
    return nullptr;
}

// Containment.

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    ns::assertMainThread();
    // Null and self are ignored.
    if (!child || child.get() == this)
        return;
    // Re-adding a child to the same parent is a no-op, so m_children holds no duplicates; another
    // parent gives the child up first.
    if (ViewController* old = child->m_parent) {
        if (old == this)
            return;
        old->detachChild(*child);
    }
    attachChild(child);
}

void ViewController::attachChild(const std::shared_ptr<ViewController>& child)
{
    // Containment alone sends no appearance messages.
    m_children.push_back(child);
    child->m_parent = this;
}

void ViewController::removeFromParentViewController()
{
    if (m_parent)
        m_parent->detachChild(*this);
}

void ViewController::detachChild(const ViewController& child)
{
    auto found = std::find_if(m_children.begin(), m_children.end(),
                              [&child](const auto& each) { return each.get() == &child; });
    if (found == m_children.end())
        return;
    // Copied out because erasing may drop the child's last owner before m_parent is cleared.
    auto keep = *found;
    m_children.erase(found);
    keep->m_parent = nullptr;
}

// Presentation.

std::shared_ptr<ViewController> ViewController::presentationContext()
{
    // Presentations are stored on the topmost ancestor, so a child's presented and presenting
    // queries answer for the whole tree.
    ViewController* context = this;
    while (context->m_parent)
        context = context->m_parent;
    return context->sharedController();
}

std::shared_ptr<ViewController> ViewController::topPresentedViewController()
{
    auto top = sharedController();
    // Follows presented links to the last controller in the stack.
    while (top && top->m_presented)
        top = top->m_presented;
    return top;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    auto context = const_cast<ViewController*>(this)->presentationContext();
    return context ? context->m_presented : nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    auto context = const_cast<ViewController*>(this)->presentationContext();
    return context && context->m_presenting ? context->m_presenting->sharedController() : nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           bool animated, std::function<void()> completion)
{
    ns::assertMainThread();
    if (!controller)
        throw ns::Exception(kInvalidArgument, "Application tried to present a nil modal view "
                                              "controller on target " +
                                                  nameOf(*this) + ".");
    auto presenter = presentationContext();
    if (!presenter)
        return;
    // The controller may not be the context itself, nor already have a parent, a presenter or a
    // window-root role.
    if (controller == presenter || controller->isContained()) {
        throw ns::Exception(kInvalidArgument, "Application tried to present modally an active "
                                              "controller " +
                                                  nameOf(*controller) + ".");
    }
    presenter->finishTransitionNow();
    // A context presents one controller at a time; a second attempt logs and returns without
    // running `completion`.
    if (presenter->m_presented) {
        ns::log("Warning: Attempt to present " + nameOf(*controller) + " on " + nameOf(*presenter) +
                " which is already presenting " + nameOf(*presenter->m_presented));
        return;
    }
    std::shared_ptr<Window> window = presenter->m_view ? presenter->m_view->window() : nullptr;
    // The presenter's view must already be in a window; otherwise this logs and returns.
    if (!window) {
        ns::log("Warning: Attempt to present " + nameOf(*controller) + " on " + nameOf(*presenter) +
                " whose view is not in the window hierarchy!");
        return;
    }
    presenter->m_presented = controller;
    controller->m_presenting = presenter.get();
    controller->loadViewIfNeeded();
    // A form sheet applies only on the pad idiom; on other devices it fills the window.
    bool sheet = controller->m_modalPresentationStyle == ModalPresentationStyle::FormSheet &&
                 Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    controller->m_presentedAsSheet = sheet;
    bool onScreen = presenter->isOnScreen();
    // Appearance calls are made only when the presenter is on screen; under a sheet the presenter
    // does not disappear.
    if (onScreen) {
        // Under a form sheet the presenting screen stays on screen.
        if (!sheet)
            presenter->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    ViewRef view = controller->m_view;
    Rect area = window->bounds();
    if (sheet) {
        auto dimming = std::make_shared<View>(area);
        dimming->setBackgroundColor(Color::blackColor().withAlpha(0.4));
        dimming->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
        window->addSubview(dimming);
        controller->m_sheetDimmingView = dimming;
        Size preferred = controller->preferredContentSize();
        // With no preferred size, a 768x1024 window gets 540x620 at origin (114, 202); in a
        // 320-wide window the width clamps to 320.
        Size size = preferred.width > 0 && preferred.height > 0 ? preferred : kFormSheetSize;
        size = Size{std::min(size.width, area.size.width), std::min(size.height, area.size.height)};
        view->setFrame(Rect(std::round(area.midX() - size.width / 2),
                            std::round(area.midY() - size.height / 2), size.width, size.height));
        // Flexible margins keep the sheet centred as the window resizes.
        view->setAutoresizingMask(
            kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin |
            kAutoresizingFlexibleTopMargin | kAutoresizingFlexibleBottomMargin);
    } else {
        view->setFrame(area);
        view->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    }
    // Added after the dimming view, so it sits above it.
    window->addSubview(view);
    layOut(view);
    // The presented controller's did-appear runs before the presenter's did-disappear, and
    // `completion` runs last.
    presenter->runTransition(animated, [presenter, controller, onScreen, sheet, completion] {
        if (onScreen) {
            controller->endAppearanceTransition();
            if (!sheet)
                presenter->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    ns::assertMainThread();
    // Called on a presenter, this dismisses what it presents; called on a presented controller, it
    // asks that controller's presenter.
    auto context = presentationContext();
    std::shared_ptr<ViewController> presenter;
    if (context && context->m_presented)
        presenter = context;
    else if (context && context->m_presenting)
        presenter = context->m_presenting->sharedController();
    if (!presenter) {
        // With nothing to dismiss, `completion` runs at once.
        if (completion)
            completion();
        return;
    }
    presenter->finishTransitionNow();
    std::vector<std::shared_ptr<ViewController>> chain;
    // Collects the whole stack above the presenter, finishing each pending transition on the way.
    for (auto each = presenter->m_presented; each; each = each->m_presented) {
        each->finishTransitionNow();
        chain.push_back(each);
    }
    auto top = chain.back();
    // Only the topmost controller and the presenter get appearance calls; controllers in between
    // hear none.
    bool onScreen = top->isOnScreen();
    if (onScreen) {
        top->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    // The views leave while the controllers are still presented, so that they hear no second
    // appearance step from their move out of the window.
    for (auto each = chain.rbegin(); each != chain.rend(); ++each) {
        // Topmost first, removing each view and any sheet dimming view.
        if ((*each)->m_view)
            (*each)->m_view->removeFromSuperview();
        if (auto dimming = std::exchange((*each)->m_sheetDimmingView, nullptr))
            dimming->removeFromSuperview();
        (*each)->m_presentedAsSheet = false;
    }
    // The presenter drops its strong link here; `chain` and the closure below keep the controllers
    // alive until the transition ends.
    presenter->m_presented.reset();
    for (const auto& each : chain) {
        each->m_presenting = nullptr;
        each->m_presented.reset();
    }
    if (presenter->m_view && onScreen)
        layOut(presenter->m_view);
    presenter->runTransition(animated, [presenter, top, onScreen, completion] {
        if (onScreen) {
            // The presenter's did-appear comes before the dismissed controller's did-disappear.
            presenter->endAppearanceTransition();
            top->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

// Rotation.

void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation,
                                                      double duration)
{
    // The base only forwards rotation to the appearance children.
    for (const auto& child : childViewControllersForAppearance())
        child->willRotateToInterfaceOrientation(orientation, duration);
}

void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    for (const auto& child : childViewControllersForAppearance())
        child->didRotateFromInterfaceOrientation(fromOrientation);
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    // Read from the application's status bar, not from this view.
    return Application::sharedApplication()->statusBarOrientation();
}

// Status bar and layout guide.

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    ns::assertMainThread();
    std::shared_ptr<Window> window = m_view ? m_view->window() : nullptr;
    // Falls back to the key window when the view is in none.
    if (!window)
        window = Window::keyWindow();
    if (window)
        window->updateStatusBarAppearance();
}

double ViewController::topLayoutGuideLength() const
{
    // A view merely added to another view lies where its superview puts it: the bars are that
    // view's controller's to keep clear of.
    if (!isContained())
        return 0;
    std::shared_ptr<Window> window = m_view ? m_view->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    // The status bar height unless the window hides it, plus the navigation bar's fitting height
    // when the direct parent is a navigation controller showing its bar.
    double length = window && window->isStatusBarHidden() ? 0 : Screen::kStatusBarHeight;
    auto* navigation = dynamic_cast<const NavigationController*>(m_parent);
    if (navigation && !navigation->isNavigationBarHidden())
        length += navigation->navigationBar()->sizeThatFits(Size{}).height;
    return length;
}

// Responder chain.

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    if (m_view) {
        // A view's superview comes first; only a view without one passes on to the parent
        // controller.
        if (auto superview = m_view->superview())
            return superview;
    }
    return parentViewController();
}

std::shared_ptr<Responder> ViewController::ownerResponder()
{
    return sharedController();
}

} // namespace ui
