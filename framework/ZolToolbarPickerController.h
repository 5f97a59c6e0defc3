#pragma once

// The slide-up picker sheet: a content view (a picker, a calendar) at the bottom of the sheet's
// view under a toolbar with cancel, a title and OK. It returns no value: OK posts
// "ZolFormViewControllerNotification" (with {"tag"} when the owner numbered the sheet) and the
// owner reads its own picker; OK, cancel and a tap on the background all slide the sheet away,
// remove its view and then post "ToolbarPcikerCancelled". Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/ZolScreenShotController.h"
#include "framework/ZolToolbarHeader.h"

class ZolToolbarPickerController : public ZolScreenShotController, public ZolToolbarHeader::Target {
    UI_CLASS(ZolToolbarPickerController)

    /// Posted with the sheet as object when OK is tapped.
    static constexpr const char* kFormNotification = "ZolFormViewControllerNotification";
    /// Posted with the sheet as object once the sheet has slid away.
    static constexpr const char* kCancelledNotification = "ToolbarPcikerCancelled";
    /// The user-info key of the sheet's tag.
    static constexpr const char* kTagKey = "tag";
    /// The tag of a sheet its owner did not number.
    static constexpr int32_t kNoTag = -1;
    /// The toolbar's height, left free above the sheet's view unless disableToolbar.
    static constexpr double kToolbarHeight = 44;
    /// How far below the view's bottom edge the sheet waits before it slides up.
    static constexpr double kUnderScreenGap = 50;
    static constexpr double kSlideUpDuration = 0.2;
    static constexpr double kSlideDownDuration = 0.3;
    static constexpr double kRelayoutDelay = 0.1;
    static constexpr double kRelayoutDuration = 0.4;

    /// Which toolbar the sheet shows.
    enum class Bar { Icons, None };

    /// A sheet around the content view with the icon toolbar (Bar::Icons, as every sheet of
    /// the app is made) or none, and the tag -1.
    explicit ZolToolbarPickerController(ui::ViewRef contentView, Bar bar = Bar::Icons);
    /// The two ways the app makes a sheet.
    static std::shared_ptr<ZolToolbarPickerController>
    initIconToolBarWithContentView(ui::ViewRef contentView);
    static std::shared_ptr<ZolToolbarPickerController>
    initNoBarWithContentView(ui::ViewRef contentView);

    /// The toolbar's title; for a loaded sheet.
    void setToolbarTitle(std::string_view title);
    bool disableToolbar() const { return m_disableToolbar; }
    /// Whether the sheet's view keeps the full view height; read when the view loads.
    void setDisableToolbar(bool disable) { m_disableToolbar = disable; }
    int32_t tag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }
    bool iconToolbar() const { return m_iconToolbar; }
    bool hideToolbar() const { return m_hideToolbar; }
    const std::shared_ptr<ZolToolbarHeader>& toolbar() const { return m_toolbar; }
    void setToolbar(std::shared_ptr<ZolToolbarHeader> toolbar) { m_toolbar = std::move(toolbar); }

    /// Puts the content at the bottom of the sheet's view and the toolbar right above it.
    void relayout();
    /// Moves the toolbar to its relayout place after 0.1 s over 0.4 s, and the content there at
    /// once (for owners whose content changed its height).
    void relayoutWithAnimation();
    /// Puts the toolbar 50 points below the view's bottom edge and the content under it.
    void putViewUnderScreen();

    void viewDidLoad() override;
    /// Puts the sheet under the screen and slides it up in 0.2 s.
    void viewWillAppear(bool animated) override;
    /// Forgets the toolbar.
    void viewDidUnload() override;

    /// Posts kFormNotification, then closes as toolbarCancel does.
    void toolbarOK() override;
    /// Slides the sheet away in 0.3 s (the background back at alpha 1), then removes its view
    /// and posts kCancelledNotification. A sheet already sliding away ignores it.
    void toolbarCancel() override;
    /// toolbarCancel.
    void backgroundClicked(ui::Control& sender) override;

private:
    double toolbarHeight() const;
    double contentHeight() const;

    bool m_iconToolbar = false;
    bool m_hideToolbar = false;
    bool m_disableToolbar = false;
    int32_t m_tag = kNoTag;
    std::shared_ptr<ZolToolbarHeader> m_toolbar;
    bool m_closing = false;
};
