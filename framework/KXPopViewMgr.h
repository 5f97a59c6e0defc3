#pragma once

// The pop-up manager: shows a KXPopBaseView in an RZ pop-up panel over a dimmed window (the
// application delegate's), one at a time. Type 0 is the built-in prompt to log in or register:
// its buttons push the login screen (status 2, the screen base's back button, no tab bar) or
// the registration screen onto the navigation controller of the screen given, taken from
// KXPopAccountScreens. Any other type hands the tapped button's index to the caller's callback
// ({"KXPopClickIdx": index}). A tap anywhere outside the buttons closes the pop-up and runs
// nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "framework/RZPopUpSubViewControllerDelegate.h"

class KXPopBaseView;
class RZPopUpSubViewController;

namespace ui {
class GestureRecognizer;
class View;
class ViewController;
} // namespace ui

class KXPopViewMgr : public ns::Object,
                     public RZPopUpSubViewControllerDelegate,
                     public std::enable_shared_from_this<KXPopViewMgr> {
public:
    /// The type of the built-in log-in prompt.
    static constexpr uint64_t kLoginPromptType = 0;
    /// The login screen's status when it opens over the tab bar.
    static constexpr int32_t kLoginStatusOverTabBar = 2;
    /// The prompt's title and buttons, looked up with localize.
    static constexpr const char* kLoginPromptTitle = "创建月经周期需要您登录账号";
    static constexpr const char* kLoginButtonTitle = "登录";
    static constexpr const char* kRegisterButtonTitle = "没有账号？立即注册";
    /// The dimming view's colour (0xRRGGBB) and alpha.
    static constexpr int64_t kShadowColor = 0x333333;
    static constexpr double kShadowAlpha = 0.7;

    using Callback = std::function<void(const ns::Dictionary&)>;
    /// Makes the pop-up view from its title and button titles (the "class" of the view).
    using PopViewClass = std::function<std::shared_ptr<KXPopBaseView>(
        std::string_view title, const std::vector<std::string>& buttons)>;

    /// The shared manager, made on first use.
    static std::shared_ptr<KXPopViewMgr> sharedInstance();

    /// showPopViewWithType with no callback.
    void showPopViewWithType(uint64_t type, std::shared_ptr<ui::ViewController> VC);
    /// Closes the pop-up on screen, then shows a new one of the type over `VC`'s window.
    void showPopViewWithType(uint64_t type, std::shared_ptr<ui::ViewController> VC,
                             Callback Callback);
    /// Takes the dimming view and the panel's view out of the window.
    void onCloseButtonClicked() override;
    /// onCloseButtonClicked.
    void handleSingleTap(ui::GestureRecognizer& recognizer);
    /// Does nothing.
    void isLogined() {}

    /// The dimming view over the application window, made on first use.
    const std::shared_ptr<ui::View>& shadowBgView();
    /// How the pop-up view is made; KXPopBaseView's initWithTitle unless set.
    const PopViewClass& clazz();
    void setClazz(PopViewClass clazz) { m_clazz = std::move(clazz); }

    uint64_t popType() const { return m_popType; }
    void setPopType(uint64_t type) { m_popType = type; }
    const std::shared_ptr<ui::ViewController>& superVC() const { return m_superVC; }
    void setSuperVC(std::shared_ptr<ui::ViewController> VC) { m_superVC = std::move(VC); }
    const Callback& allBlock() const { return m_allBlock; }
    void setAllBlock(Callback block) { m_allBlock = std::move(block); }
    /// The last panel shown (kept after it closed).
    const std::shared_ptr<RZPopUpSubViewController>& popVC() const { return m_popVC; }
    void setPopVC(std::shared_ptr<RZPopUpSubViewController> panel) { m_popVC = std::move(panel); }

    std::string className() const override { return "KXPopViewMgr"; }

private:
    /// A button of the pop-up view was tapped.
    void popViewClicked(const ns::Dictionary& info);
    /// Pushes the screen over `m_superVC` with the tab bar hidden.
    void pushOverTabBar(const std::shared_ptr<ui::ViewController>& screen);

    uint64_t m_popType = kLoginPromptType;
    std::shared_ptr<ui::ViewController> m_superVC;
    Callback m_allBlock;
    std::shared_ptr<RZPopUpSubViewController> m_popVC;
    std::shared_ptr<ui::View> m_shadowBgView;
    PopViewClass m_clazz;
};
