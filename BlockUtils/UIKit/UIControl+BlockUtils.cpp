#include "BlockUtils/UIKit/UIControl+BlockUtils.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/UIKit/BUControlWrapper.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "uikit/Control.h"

namespace blockutils {

namespace {

constexpr const char* kSourceFile = "BlockUtils/UIKit/UIControl+BlockUtils";
const char kHandlerTableKey = 0;

const rt::Selector& addSelector()
{
    static const rt::Selector selector("bu_addEventHandler:forControlEvents:");
    return selector;
}

const rt::Selector& invokeSelector()
{
    static const rt::Selector selector("invoke:");
    return selector;
}

// The control's handlers: per event mask, the wrappers added for it. Owning them here keeps
// them alive as long as the control, since the control holds its targets weakly.
class HandlerTable : public ns::Object {
public:
    std::map<uint64_t, std::vector<std::shared_ptr<BUControlWrapper>>> wrappersByMask;

    std::string className() const override { return "BUControlHandlerTable"; }
};

// The table associated with the control, made and associated empty on first use.
HandlerTable& handlerTable(ui::Control& control)
{
    auto table = rt::getAssociatedObject(control, &kHandlerTableKey).asObjectOf<HandlerTable>();
    if (!table) {
        table = std::make_shared<HandlerTable>();
        rt::setAssociatedObject(control, &kHandlerTableKey, ns::Value(table),
                                rt::AssociationPolicy::RetainNonatomic);
    }
    // The association keeps the table for the control's life.
    return *table;
}

ui::Control& controlOf(const rt::Id& self)
{
    return dynamic_cast<ui::Control&>(*self);
}

const bool kDescribed =
    rt::describe<ui::Control>("UIControl", [](rt::ClassBuilder<ui::Control>& control) {
        control.method(addSelector().name(), [](const rt::Id& self, const rt::BlockRef& handler,
                                                uint64_t events) {
            ControlEventHandler call;
            if (handler)
                call = [handler](const rt::Id& sender) { rt::callBlock(handler, sender); };
            bu_addEventHandler(controlOf(self), std::move(call), events);
        });
        control.method("bu_removeEventHandlersForControlEvents:",
                       [](const rt::Id& self, uint64_t events) {
                           bu_removeEventHandlersForControlEvents(controlOf(self), events);
                       });
        control.method("bu_hasEventHandlersForControlEvents:",
                       [](const rt::Id& self, uint64_t events) {
                           return bu_hasEventHandlersForControlEvents(controlOf(self), events);
                       });
    });

} // namespace

void bu_addEventHandler(ui::Control& control, ControlEventHandler handler,
                        uint64_t forControlEvents)
{
    if (!handler) {
        rt::assertionFailure(addSelector(), rt::idOf(control), kSourceFile, 53,
                             "Invalid parameter not satisfying: handler");
        // A handler that returns instead of raising: there is nothing to call, so nothing is
        // registered (a wrapper without a block would only answer the query falsely).
        return;
    }
    auto wrapper = std::make_shared<BUControlWrapper>(std::move(handler), forControlEvents);
    handlerTable(control).wrappersByMask[forControlEvents].push_back(wrapper);
    control.addTarget(wrapper, invokeSelector(), static_cast<unsigned>(forControlEvents));
}

void bu_removeEventHandlersForControlEvents(ui::Control& control, uint64_t controlEvents)
{
    auto& wrappersByMask = handlerTable(control).wrappersByMask;
    auto found = wrappersByMask.find(controlEvents);
    if (found == wrappersByMask.end())
        return;
    for (const auto& wrapper : found->second)
        control.removeTarget(wrapper.get(), rt::Selector(), static_cast<unsigned>(controlEvents));
    wrappersByMask.erase(found);
}

bool bu_hasEventHandlersForControlEvents(ui::Control& control, uint64_t controlEvents)
{
    const auto& wrappersByMask = handlerTable(control).wrappersByMask;
    auto found = wrappersByMask.find(controlEvents);
    return found != wrappersByMask.end() && !found->second.empty();
}

} // namespace blockutils
