#pragma once

// The toolbar of the slide-up picker sheet, from the interface file "ZolToolbarHeader": a
// cancel item at the left end, a title in the middle and an OK item at the right. Alone, with
// the OK item only, it is the bar over the keyboard of text fields
// (singleButtonToolbarByTarget). Main thread only.

#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/Nib.h"
#include "uikit/Toolbar.h"

namespace ui {
class BarButtonItem;
} // namespace ui

class ZolToolbarHeader : public ui::Toolbar, public ui::NibAwakable {
    UI_CLASS(ZolToolbarHeader)

    /// What the OK and cancel items act on.
    class Target {
    public:
        virtual ~Target() = default;
        virtual void toolbarOK() = 0;
        virtual void toolbarCancel() {}
    };

    /// The interface file of the header.
    static constexpr const char* kNibName = "ZolToolbarHeader";

    ZolToolbarHeader();

    /// Sends OK and cancel to the first Target up the responder chain (the sheet whose view
    /// holds the header, until someone aims them) and empties the title.
    void awakeFromNib() override;
    /// Puts the icon items "lib_toolbar_cancel" first and "lib_toolbar_ok" last in place of the
    /// text items; the items between keep their order.
    void setupIconButton();
    /// Takes the cancel item out of the toolbar.
    void removeLeftItem();
    /// Aims the OK and cancel items at the target while it lives.
    void aimItemsAt(const std::weak_ptr<Target>& target);
    /// A header from the interface file with only its OK item, titled localize("完成，收起键盘")
    /// and aimed at the target.
    static std::shared_ptr<ZolToolbarHeader>
    singleButtonToolbarByTarget(const std::weak_ptr<Target>& target);

    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return m_cancelItem; }
    void setCancelItem(std::shared_ptr<ui::BarButtonItem> item) { m_cancelItem = std::move(item); }
    const std::shared_ptr<ui::BarButtonItem>& okItem() const { return m_okItem; }
    void setOkItem(std::shared_ptr<ui::BarButtonItem> item) { m_okItem = std::move(item); }
    /// The title item (held by the toolbar's items, not by the header).
    std::shared_ptr<ui::BarButtonItem> titleItem() const { return m_titleItem.lock(); }
    void setTitleItem(const std::shared_ptr<ui::BarButtonItem>& item) { m_titleItem = item; }

private:
    /// Sends OK and cancel to targetInResponderChain() at each tap.
    void aimAtResponderChain();
    /// The first Target from the header up the responder chain, or null.
    std::shared_ptr<Target> targetInResponderChain();

    std::shared_ptr<ui::BarButtonItem> m_cancelItem;
    std::shared_ptr<ui::BarButtonItem> m_okItem;
    std::weak_ptr<ui::BarButtonItem> m_titleItem;
};
