/*
 * Builds the toolbar header from a registered interface builder and routes its OK and cancel taps.
 * Loading kNibName runs buildInterface, which lays out the cancel item, the title between flexible
 * spaces and the OK item, and records them in the header. awakeFromNib then points both items at
 * the first Target up the responder chain, looked up again at each tap. aimItemsAt replaces those
 * actions with a fixed weak target. setupIconButton and removeLeftItem rebuild the item list
 * around m_cancelItem and m_okItem, so these fields must keep naming the items that are on the
 * bar.
 */
#include "framework/ZolToolbarHeader.h"

#include <algorithm>
#include <vector>

#include "core/NSString+Zol.h"
#include "framework/UIView+RZ.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Image.h"

namespace {

const char* const kCancelText = "取消";
const char* const kOkText = "确定";
const char* const kKeyboardDoneText = "完成，收起键盘";
const char* const kCancelImage = "lib_toolbar_cancel";
const char* const kOkImage = "lib_toolbar_ok";

ui::Color titleColor()
{
    return ui::Color::white(0.2);
}

// The interface file: the cancel item at the left end, the title between two flexible spaces,
// the OK item at the right end.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>&)
{
    auto header = std::make_shared<ZolToolbarHeader>();
    auto cancel =
        ui::BarButtonItem::withTitle(zol::localize(kCancelText), ui::BarButtonItemStyle::Bordered);
    // The title is a plain item that starts empty; setTitleItem keeps it only weakly, so the
    // toolbar's items are what keep it alive.
    auto title = ui::BarButtonItem::withTitle("", ui::BarButtonItemStyle::Plain);
    title->setTintColor(titleColor());
    auto ok = ui::BarButtonItem::withTitle(zol::localize(kOkText), ui::BarButtonItemStyle::Done);
    header->setItems({cancel, ui::BarButtonItem::flexibleSpace(), title,
                      ui::BarButtonItem::flexibleSpace(), ok});
    header->setCancelItem(cancel);
    header->setOkItem(ok);
    header->setTitleItem(title);
    return ui::Nib::Objects{header};
}

[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(ZolToolbarHeader::kNibName, buildInterface), true);

} // namespace

ZolToolbarHeader::ZolToolbarHeader() = default;

std::shared_ptr<ZolToolbarHeader::Target> ZolToolbarHeader::targetInResponderChain()
{
    // The walk starts at the header itself, so a header that is also a Target would answer its own
    // taps; it ends when nextResponder gives null.
    for (auto responder = shared_from_this(); responder; responder = responder->nextResponder()) {
        if (auto target = std::dynamic_pointer_cast<Target>(responder))
            return target;
    }
    return nullptr;
}

void ZolToolbarHeader::aimAtResponderChain()
{
    // The actions hold the header weakly, so the closures stored in items the header owns do not
    // keep the header alive.
    std::weak_ptr<ZolToolbarHeader> weak =
        std::static_pointer_cast<ZolToolbarHeader>(shared_from_this());
    if (m_okItem)
        m_okItem->setAction([weak](ui::BarButtonItem&) {
            auto header = weak.lock();
            // The target is found at tap time, not when the action is set, so a header placed in
            // another sheet reaches that sheet.
            if (auto target = header ? header->targetInResponderChain() : nullptr)
                target->toolbarOK();
        });
    if (m_cancelItem)
        m_cancelItem->setAction([weak](ui::BarButtonItem&) {
            auto header = weak.lock();
            if (auto target = header ? header->targetInResponderChain() : nullptr)
                target->toolbarCancel();
        });
}

void ZolToolbarHeader::awakeFromNib()
{
    aimAtResponderChain();
    // Clears any title the interface file gave the item.
    if (auto title = titleItem())
        title->setTitle(std::string());
}

void ZolToolbarHeader::setupIconButton()
{
    // The work is done on a copy of the item list; std::erase drops the old cancel and OK items
    // wherever they sit, so the items between them keep their order.
    std::vector<std::shared_ptr<ui::BarButtonItem>> items = this->items();
    std::erase(items, m_cancelItem);
    std::erase(items, m_okItem);
    m_cancelItem =
        ui::BarButtonItem::withImage(ui::Image::named(kCancelImage), ui::BarButtonItemStyle::Plain);
    m_okItem =
        ui::BarButtonItem::withImage(ui::Image::named(kOkImage), ui::BarButtonItemStyle::Plain);
    items.insert(items.begin(), m_cancelItem);
    items.push_back(m_okItem);
    setItems(std::move(items));
    // The new items have no actions yet, so they are aimed at the responder chain again; this also
    // undoes any earlier aimItemsAt.
    aimAtResponderChain();
}

void ZolToolbarHeader::removeLeftItem()
{
    std::vector<std::shared_ptr<ui::BarButtonItem>> items = this->items();
    // m_cancelItem keeps the item after it leaves the bar, so aimItemsAt can still set its action.
    std::erase(items, m_cancelItem);
    setItems(std::move(items));
}

void ZolToolbarHeader::aimItemsAt(const std::weak_ptr<Target>& target)
{
    if (m_okItem)
        m_okItem->setAction([target](ui::BarButtonItem&) {
            if (auto locked = target.lock())
                locked->toolbarOK();
        });
    if (m_cancelItem)
        m_cancelItem->setAction([target](ui::BarButtonItem&) {
            if (auto locked = target.lock())
                locked->toolbarCancel();
        });
}

std::shared_ptr<ZolToolbarHeader>
ZolToolbarHeader::singleButtonToolbarByTarget(const std::weak_ptr<Target>& target)
{
    auto header = rz::instanceFromNib<ZolToolbarHeader>();
    // Null when the interface file yields no header.
    if (!header)
        return nullptr;
    if (header->m_okItem)
        header->m_okItem->setTitle(zol::localize(kKeyboardDoneText));
    // Aiming comes after loading, so it replaces the responder-chain actions awakeFromNib set; the
    // cancel item is aimed too, then taken off the bar.
    header->aimItemsAt(target);
    header->removeLeftItem();
    return header;
}
