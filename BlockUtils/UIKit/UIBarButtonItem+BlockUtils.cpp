#include "BlockUtils/UIKit/UIBarButtonItem+BlockUtils.h"

#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"

namespace blockutils {

namespace {

const char kHandlerKey = 0;
const rt::Selector kHandleAction("bu_handleAction:");

const bool kDescribed = rt::describe<ui::BarButtonItem>(
    "UIBarButtonItem", [](rt::ClassBuilder<ui::BarButtonItem>& cls) {
        cls.method(kHandleAction.name(), [](const rt::Id& self, const rt::Id& sender) {
            auto handler = rt::getAssociatedObject(*self, &kHandlerKey).asObjectOf<rt::Block>();
            if (handler)
                rt::callBlock(handler, sender);
        });
    });

// The item becomes its own target, keeping the handler.
std::shared_ptr<ui::BarButtonItem> withHandler(std::shared_ptr<ui::BarButtonItem> item,
                                               BarButtonHandler handler)
{
    if (!item)
        return nullptr;
    if (handler) {
        auto block = rt::makeBlock([handler](const rt::Id& sender) {
            if (auto* item = dynamic_cast<ui::BarButtonItem*>(sender.get()))
                handler(*item);
        });
        rt::setAssociatedObject(*item, &kHandlerKey, ns::Value(block),
                                rt::AssociationPolicy::CopyNonatomic);
    }
    item->setTarget(std::weak_ptr<ns::Object>(item));
    item->setAction(kHandleAction);
    return item;
}

} // namespace

std::shared_ptr<ui::BarButtonItem> bu_initWithTitle(std::string title, ui::BarButtonItemStyle style,
                                                    BarButtonHandler handler)
{
    return withHandler(ui::BarButtonItem::withTitle(std::move(title), style), std::move(handler));
}

std::shared_ptr<ui::BarButtonItem>
bu_initWithImage(ui::ImageRef image, ui::BarButtonItemStyle style, BarButtonHandler handler)
{
    return withHandler(ui::BarButtonItem::withImage(std::move(image), style), std::move(handler));
}

std::shared_ptr<ui::BarButtonItem> bu_initWithBarButtonSystemItem(ui::BarButtonSystemItem item,
                                                                  BarButtonHandler handler)
{
    return withHandler(ui::BarButtonItem::withSystemItem(item), std::move(handler));
}

} // namespace blockutils
