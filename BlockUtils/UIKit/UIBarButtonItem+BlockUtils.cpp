/*
 * Lets a bar button item run a block when tapped. Each runtime initialiser calls the platform
 * initialiser with the item as its own target and bu_handleAction: as the action. It then keeps
 * the handler as a copied associated object on the made item, and bu_handleAction: looks that
 * handler up at each tap and calls it with the sender. The C++ free functions wrap the handler in
 * a block that downcasts the sender and wrap images in ImageObject. They then send the matching
 * runtime initialiser to a freshly made item.
 */
#include "BlockUtils/UIKit/UIBarButtonItem+BlockUtils.h"

#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/ImageObject.h"

namespace blockutils {

namespace {

// The handler association is told apart by this constant's address.
const char kHandlerKey = 0;
// Shared by method registration and every target-action setup, so the action sent always names the
// method registered here.
const rt::Selector kHandleAction("bu_handleAction:");

using ImageRef = std::shared_ptr<ui::ImageObject>;

// Keeps the handler of an item that the platform initialiser made its own target; an
// initialiser that made nothing keeps nothing.
rt::Id keepHandler(const rt::Id& made, const rt::BlockRef& handler)
{
    // A null handler or a nil item stores nothing, so a tap then finds no handler.
    if (made && handler)
        rt::setAssociatedObject(*made, &kHandlerKey, ns::Value(handler),
                                rt::AssociationPolicy::CopyNonatomic);
    return made;
}

const bool kDescribed = rt::describe<ui::BarButtonItem>(
    "UIBarButtonItem", [](rt::ClassBuilder<ui::BarButtonItem>& cls) {
        cls.method(kHandleAction.name(), [](const rt::Id& self, const rt::Id& sender) {
            // Looked up on every tap, so a handler replaced later takes effect; with none stored,
            // the tap does nothing.
            auto handler = rt::getAssociatedObject(*self, &kHandlerKey).asObjectOf<rt::Block>();
            if (handler)
                rt::callBlock(handler, sender);
        });
        cls.method("bu_initWithTitle:style:handler:", [](const rt::Id& self,
                                                         const std::string& title, long style,
                                                         const rt::BlockRef& handler) {
            static const rt::Selector kInit("initWithTitle:style:target:action:");
            // The item is passed as its own target, so taps come back to bu_handleAction: on it.
            return keepHandler(rt::msgSend<rt::Id>(self, kInit, title, style, self, kHandleAction),
                               handler);
        });
        cls.method("bu_initWithImage:style:handler:", [](const rt::Id& self, const ImageRef& image,
                                                         long style, const rt::BlockRef& handler) {
            static const rt::Selector kInit("initWithImage:style:target:action:");
            return keepHandler(rt::msgSend<rt::Id>(self, kInit, image, style, self, kHandleAction),
                               handler);
        });
        cls.method("bu_initWithImage:landscapeImagePhone:style:handler:",
                   [](const rt::Id& self, const ImageRef& image, const ImageRef& landscape,
                      long style, const rt::BlockRef& handler) {
                       static const rt::Selector kInit(
                           "initWithImage:landscapeImagePhone:style:target:action:");
                       return keepHandler(rt::msgSend<rt::Id>(self, kInit, image, landscape, style,
                                                              self, kHandleAction),
                                          handler);
                   });
        cls.method("bu_initWithBarButtonSystemItem:handler:", [](const rt::Id& self,
                                                                 long systemItem,
                                                                 const rt::BlockRef& handler) {
            static const rt::Selector kInit("initWithBarButtonSystemItem:target:action:");
            return keepHandler(rt::msgSend<rt::Id>(self, kInit, systemItem, self, kHandleAction),
                               handler);
        });
    });

rt::BlockRef blockOf(BarButtonHandler handler)
{
    // An empty handler becomes a null block, which keepHandler does not store.
    if (!handler)
        return nullptr;
    return rt::makeBlock([handler = std::move(handler)](const rt::Id& sender) {
        // A sender that is not a BarButtonItem never reaches the handler.
        if (auto* item = dynamic_cast<ui::BarButtonItem*>(sender.get()))
            handler(*item);
    });
}

ImageRef imageObject(ui::ImageRef image)
{
    // A null image stays null rather than being wrapped.
    return image ? std::make_shared<ui::ImageObject>(std::move(image)) : nullptr;
}

// Sends the category's initialiser to a fresh item.
template <class... A>
std::shared_ptr<ui::BarButtonItem> initialise(const char* selector, A&&... arguments)
{
    // A default-constructed item receives the runtime initialiser; the result is null when it is
    // not a BarButtonItem.
    auto made = rt::msgSend<rt::Id>(std::make_shared<ui::BarButtonItem>(), rt::Selector(selector),
                                    std::forward<A>(arguments)...);
    return std::dynamic_pointer_cast<ui::BarButtonItem>(made);
}

} // namespace

std::shared_ptr<ui::BarButtonItem> bu_initWithTitle(std::string title, ui::BarButtonItemStyle style,
                                                    BarButtonHandler handler)
{
    // Enums go across as long to match the runtime method's parameter type.
    return initialise("bu_initWithTitle:style:handler:", std::move(title), static_cast<long>(style),
                      blockOf(std::move(handler)));
}

std::shared_ptr<ui::BarButtonItem>
bu_initWithImage(ui::ImageRef image, ui::BarButtonItemStyle style, BarButtonHandler handler)
{
    return initialise("bu_initWithImage:style:handler:", imageObject(std::move(image)),
                      static_cast<long>(style), blockOf(std::move(handler)));
}

std::shared_ptr<ui::BarButtonItem> bu_initWithImage(ui::ImageRef image,
                                                    ui::ImageRef landscapeImagePhone,
                                                    ui::BarButtonItemStyle style,
                                                    BarButtonHandler handler)
{
    // Each image is wrapped on its own, so either one may be null.
    return initialise("bu_initWithImage:landscapeImagePhone:style:handler:",
                      imageObject(std::move(image)), imageObject(std::move(landscapeImagePhone)),
                      static_cast<long>(style), blockOf(std::move(handler)));
}

std::shared_ptr<ui::BarButtonItem> bu_initWithBarButtonSystemItem(ui::BarButtonSystemItem item,
                                                                  BarButtonHandler handler)
{
    // The system item goes across as long, like the style in the other constructors.
    return initialise("bu_initWithBarButtonSystemItem:handler:", static_cast<long>(item),
                      blockOf(std::move(handler)));
}

} // namespace blockutils
