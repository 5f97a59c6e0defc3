/*
 * Keeps the stack of screens as the controller's own child list, so viewControllers() and
 * childViewControllers() are the same list in the same order. Every push, pop or replacement
 * builds a new stack and hands it to changeStack, which adds the new children, runs the appearance
 * steps when the top changes on screen, takes leaving views out, reorders the children, installs
 * the top view and resets the bar's items. setViewControllers and pushViewController check their
 * input first; the pops go straight to changeStack. The bar exists from construction but joins the
 * view only in loadView, which also sets its back handler and delegate.
 */
#include "uikit/NavigationController.h"

#include <algorithm>
#include <set>

#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace ui {

namespace {

std::string nameOf(const ViewController& controller)
{
    return "<" + controller.className() + ">";
}

} // namespace

NavigationController::NavigationController() : m_bar(std::make_shared<NavigationBar>()) {}

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : NavigationController()
{
    if (!root)
        return;
    if (root->parentViewController() || root->presentingViewController() ||
        dynamic_cast<NavigationController*>(root.get())) {
        throw ns::Exception(kInvalidArgumentException,
                            "Cannot make " + nameOf(*root) + " the root of a navigation stack");
    }
    // The root is attached directly, without changeStack: no appearance steps and no bar update
    // happen here, and loadView's updateBarItems later puts the root's item on the bar. A null
    // root leaves the stack empty.
    attachChild(root);
}

NavigationController::~NavigationController() = default;

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    const Stack& stack = viewControllers();
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    // Follows the presentation chain to its end, so a presented controller that itself presents
    // answers the last one.
    if (auto presented = presentedViewController())
        return presented->topPresentedViewController();
    return topViewController();
}

void NavigationController::setViewControllers(Stack controllers, bool animated)
{
    // Compared by pointer, so listing one instance twice, as in {a, b, a}, throws at the third
    // entry.
    std::set<const ViewController*> seen;
    for (const auto& controller : controllers) {
        if (!controller)
            throw ns::Exception(kInvalidArgumentException, "A navigation stack cannot hold nil");
        if (!seen.insert(controller.get()).second) {
            throw ns::Exception(kInvalidArgumentException,
                                "Pushing the same view controller instance more than once is "
                                "not supported (" +
                                    nameOf(*controller) + ")");
        }
        if (dynamic_cast<NavigationController*>(controller.get()))
            throw ns::Exception(kInvalidArgumentException,
                                "Pushing a navigation controller is not supported");
        // Held elsewhere: in another container, or presented itself. A screen of this stack
        // answers its container's presenter when the stack is presented, which is no obstacle.
        auto parent = controller->parentViewController();
        // A controller whose parent is this one passes, so screens already in the stack may be
        // kept or reordered; a parentless controller with a presenter is presented by someone
        // else.
        if ((parent && parent.get() != this) ||
            (!parent && controller->presentingViewController())) {
            throw ns::Exception(kInvalidArgumentException,
                                nameOf(*controller) + " is already held by another container");
        }
    }
    // Every entry is checked before changeStack runs, so a throw leaves the stack as it was.
    changeStack(std::move(controllers), animated);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                              bool animated)
{
    if (!controller)
        throw ns::Exception(kInvalidArgumentException, "Cannot push nil onto a navigation stack");
    Stack stack = viewControllers();
    // Checks against the current stack only; setViewControllers then checks the whole extended
    // stack again.
    if (std::find(stack.begin(), stack.end(), controller) != stack.end()) {
        throw ns::Exception(kInvalidArgumentException,
                            "Pushing the same view controller instance more than once is not "
                            "supported (" +
                                nameOf(*controller) + ")");
    }
    stack.push_back(std::move(controller));
    setViewControllers(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    Stack stack = viewControllers();
    // The root is never popped: with zero or one screen nothing changes and null is answered.
    if (stack.size() < 2)
        return nullptr;
    auto popped = stack.back();
    stack.pop_back();
    changeStack(std::move(stack), animated);
    return popped;
}

NavigationController::Stack NavigationController::popToRootViewControllerAnimated(bool animated)
{
    Stack stack = viewControllers();
    if (stack.size() < 2)
        return {};
    return popToViewController(stack.front(), animated);
}

NavigationController::Stack
NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller,
                                          bool animated)
{
    Stack stack = viewControllers();
    auto found = std::find(stack.begin(), stack.end(), controller);
    // A null or absent controller throws before anything changes. Example: with {a, b, c}, popping
    // to a answers {b, c} and leaves {a}.
    if (!controller || found == stack.end()) {
        throw ns::Exception(kInvalidArgumentException,
                            "Tried to pop to a view controller that doesn't exist.");
    }
    // Copied before the erase, which would invalidate the range.
    Stack popped(found + 1, stack.end());
    stack.erase(found + 1, stack.end());
    changeStack(std::move(stack), animated);
    return popped;
}

void NavigationController::changeStack(Stack stack, bool animated)
{
    ns::assertMainThread();
    // A pending transition ends first, so its end steps are heard before this change's begin
    // steps.
    finishTransitionNow();
    Stack old = viewControllers();
    auto oldTop = old.empty() ? nullptr : old.back();
    auto newTop = stack.empty() ? nullptr : stack.back();
    bool topChanged = oldTop != newTop;
    bool onScreen = isViewLoaded() && isOnScreen();
    bool showing = topChanged && onScreen;
    // Appearance steps and animation happen only when the top changes while on screen. Example:
    // replacing {a, b} with {c, b} keeps b on top, so a leaves silently and c is added without
    // hearing anything.
    animated = animated && showing;

    // New screens join before the top one loads, so that its viewDidLoad finds its container.
    for (const auto& controller : stack) {
        if (std::find(old.begin(), old.end(), controller) == old.end())
            addChildViewController(controller);
    }
    // Loaded before willShow and will-appear, so both see a loaded view.
    if (showing && newTop)
        newTop->loadViewIfNeeded();
    auto delegate = m_delegate.lock();
    if (showing && newTop && delegate)
        delegate->willShowViewController(*this, *newTop, animated);
    if (showing) {
        if (oldTop)
            oldTop->beginAppearanceTransition(false, animated);
        if (newTop)
            newTop->beginAppearanceTransition(true, animated);
    }
    // Screens leaving the stack keep their container until their views are out, so that their
    // move out of the window is not taken for an appearance step of their own.
    Stack removed;
    for (const auto& controller : old) {
        if (std::find(stack.begin(), stack.end(), controller) == stack.end())
            removed.push_back(controller);
    }
    // Only views sitting in this container are taken out; unloaded screens are not loaded for
    // this.
    for (const auto& controller : removed) {
        if (isViewLoaded() && controller->isViewLoaded() &&
            controller->view()->superview() == view())
            controller->view()->removeFromSuperview();
    }
    for (const auto& controller : removed)
        detachChild(*controller);
    // The children list follows the stack's order.
    for (const auto& controller : stack) {
        // Detaching and reattaching every screen, kept ones included, makes the child list, and so
        // viewControllers(), match the new stack's order.
        detachChild(*controller);
        attachChild(controller);
    }
    // When not showing, the top view is placed later by willForwardAppearance as the controller
    // appears.
    if (showing) {
        installTopView();
        if (newTop) {
            // Laid out within the transition, after will-appear, as the platform does.
            newTop->view()->setNeedsLayout();
            newTop->view()->layoutIfNeeded();
        }
    }
    // Runs on every change, shown or not, so the bar always mirrors the stack.
    updateBarItems();
    // The transition holds the screens it finishes: a popped screen lives until it has heard
    // its did-disappear.
    std::weak_ptr<ViewController> weakSelf = sharedController();
    runTransition(animated, [weakSelf, oldTop, newTop, showing, removed, animated] {
        if (!showing)
            return;
        if (oldTop)
            oldTop->endAppearanceTransition();
        if (newTop)
            newTop->endAppearanceTransition();
        // If the controller is gone the end steps still run but didShow is skipped.
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        auto delegate = self ? self->m_delegate.lock() : nullptr;
        if (delegate && newTop)
            delegate->didShowViewController(*self, *newTop, animated);
    });
}

void NavigationController::loadView()
{
    auto container = std::make_shared<View>(Screen::mainScreen()->bounds());
    container->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setView(container);
    std::weak_ptr<ViewController> weak = sharedController();
    // The handler holds the controller weakly; the controller owns the bar, so a strong capture
    // would keep both alive.
    m_bar->setBackButtonHandler([weak] {
        if (auto navigation = std::static_pointer_cast<NavigationController>(weak.lock()))
            navigation->popViewControllerAnimated(true);
    });
    container->addSubview(m_bar);
    // Makes this controller the bar's delegate, so the bar's barPosition asks positionForBar.
    m_bar->setDelegate(std::weak_ptr<NavigationBarDelegate>(
        std::static_pointer_cast<NavigationController>(sharedController())));
    placeBar();
    updateBarItems();
}

void NavigationController::placeBar()
{
    if (!isViewLoaded())
        return;
    double width = view()->bounds().size.width;
    // The bar sits just under the status bar, full width, with the height it asks for, taller by
    // kPromptHeight when the top item has a prompt.
    m_bar->setFrame(
        Rect(0, Screen::kStatusBarHeight, width, m_bar->sizeThatFits(Size{width, 0}).height));
    // A hidden bar keeps its frame; the animated argument of setNavigationBarHidden is unnamed, so
    // hiding is immediate.
    m_bar->setHidden(m_barHidden);
}

void NavigationController::setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate)
{
    m_delegate = std::move(delegate);
    // Relayout makes the bar ask its position again under the new delegate.
    m_bar->setNeedsLayout();
}

BarPosition NavigationController::positionForBar(View& bar)
{
    auto positioning = std::dynamic_pointer_cast<BarPositioningDelegate>(m_delegate.lock());
    return positioning ? positioning->positionForBar(bar) : BarPosition::TopAttached;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    placeBar();
}

void NavigationController::updateBarItems()
{
    std::vector<std::shared_ptr<NavigationItem>> items;
    // One item per screen in stack order, so the bar's top item is the top screen's and its back
    // item the one below.
    for (const auto& controller : viewControllers())
        items.push_back(controller->navigationItem());
    m_bar->setItems(std::move(items));
}

void NavigationController::installTopView()
{
    if (!isViewLoaded())
        return;
    ViewRef container = view();
    auto top = topViewController();
    ViewRef topView = top ? top->view() : nullptr;
    // Loading the top's view may push another screen (a root that opens one as it loads): the
    // screen on top after loading is the one to show.
    while (top != topViewController()) {
        top = topViewController();
        topView = top ? top->view() : nullptr;
    }
    // Only the top screen's view is in the container, under the bar.
    for (const auto& controller : viewControllers()) {
        if (controller == top || !controller->isViewLoaded())
            continue;
        ViewRef other = controller->view();
        if (other->superview() == container)
            other->removeFromSuperview();
    }
    if (!topView)
        return;
    topView->setFrame(container->bounds());
    topView->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    // Inserted under the bar so the bar draws above it, and only when not already there, which
    // leaves the subview order alone otherwise.
    if (topView->superview() != container) {
        container->insertSubviewBelow(topView, m_bar.get());
        topView->setNeedsLayout();
    }
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::childViewControllersForAppearance() const
{
    // Only the top screen hears the controller's appearance steps; screens below hear nothing.
    if (auto top = topViewController())
        return {top};
    return {};
}

void NavigationController::willForwardAppearance(bool isAppearing)
{
    // Places the top view when the controller appears, covering stack changes made while it was
    // off screen.
    if (isAppearing)
        installTopView();
}

} // namespace ui
