/*
 * Adds tap handlers and subview iteration to views. Each tap handler becomes a tap gesture
 * recognizer whose block action, set through bu_initWithHandler with no delay, calls the handler
 * only in the recognized state. Before the recognizer is added to the view, it is told to wait for
 * matching tap recognizers already there. The runtime methods turn blocks into std::function
 * values and forward to the C++ functions.
 */
#include "BlockUtils/UIKit/UIView+BlockUtils.h"

#include "BlockUtils/UIKit/UIGestureRecognizer+BlockUtils.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/RuntimeTypes.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/View.h"

namespace blockutils {

namespace {

std::function<void()> callOf(const rt::BlockRef& block)
{
    // A nil block becomes an empty function, so bu_whenTouches adds no recognizer for it.
    if (!block)
        return nullptr;
    return [block] { rt::callBlock(block); };
}

const bool kDescribed = rt::describe<ui::View>("UIView", [](rt::ClassBuilder<ui::View>& cls) {
    cls.method("bu_whenTouches:tapped:handler:", [](ui::View& self, unsigned long touches,
                                                    unsigned long taps, const rt::BlockRef& block) {
        bu_whenTouches(self, static_cast<unsigned>(touches), static_cast<unsigned>(taps),
                       callOf(block));
    });
    cls.method("bu_whenTapped:", [](ui::View& self, const rt::BlockRef& block) {
        bu_whenTapped(self, callOf(block));
    });
    cls.method("bu_whenDoubleTapped:", [](ui::View& self, const rt::BlockRef& block) {
        bu_whenDoubleTapped(self, callOf(block));
    });
    cls.method("bu_eachSubview:", [](ui::View& self, const rt::BlockRef& block) {
        std::function<void(const std::shared_ptr<ui::View>&)> each;
        if (block)
            each = [block](const std::shared_ptr<ui::View>& subview) {
                rt::callBlock(block, rt::Id(subview));
            };
        bu_eachSubview(self, each);
    });
});

} // namespace

void bu_whenTouches(ui::View& view, unsigned touches, unsigned taps, std::function<void()> handler)
{
    if (!handler)
        return;
    auto recognizer = std::make_shared<ui::TapGestureRecognizer>();
    bu_initWithHandler(*recognizer, rt::makeBlock([handler](const rt::Id&, long state, ui::Point) {
        // Only the recognized state calls the handler; any other state that reaches the action is
        // ignored.
        if (state == static_cast<long>(ui::GestureRecognizer::kRecognized))
            handler();
    }));
    recognizer->setNumberOfTouchesRequired(static_cast<int>(touches));
    recognizer->setNumberOfTapsRequired(static_cast<int>(taps));
    // For each tap recognizer already on the view with the same touch and tap counts, the new one
    // waits for it to fail, so when the earlier one recognizes, the new one does not. Counts of
    // (1,1) and (1,2) differ, so whenTapped and whenDoubleTapped set no dependency between them.
    for (const auto& existing : view.gestureRecognizers()) {
        auto tap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(existing);
        if (tap && tap->numberOfTouchesRequired() == recognizer->numberOfTouchesRequired() &&
            tap->numberOfTapsRequired() == recognizer->numberOfTapsRequired())
            recognizer->requireGestureRecognizerToFail(tap);
    }
    view.addGestureRecognizer(recognizer);
}

void bu_whenTapped(ui::View& view, std::function<void()> handler)
{
    bu_whenTouches(view, 1, 1, std::move(handler));
}

void bu_whenDoubleTapped(ui::View& view, std::function<void()> handler)
{
    bu_whenTouches(view, 1, 2, std::move(handler));
}

void bu_eachSubview(ui::View& view,
                    const std::function<void(const std::shared_ptr<ui::View>&)>& block)
{
    // A nil block is reported to the assertion handler; if that handler returns, nothing is
    // iterated.
    if (!block) {
        rt::assertionFailure(rt::Selector("bu_eachSubview:"), rt::idOf(view),
                             "BlockUtils/UIKit/UIView+BlockUtils", 48,
                             "Invalid parameter not satisfying: block != nil");
        return;
    }
    // auto makes a copy of the list, so subviews that the block adds or removes do not change this
    // loop.
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        block(subview);
}

} // namespace blockutils
