#pragma once

// The login prompt of a user without an account: on a transparent full-window view, a small white
// panel that says the earlier data will be kept, with two green buttons, "创建账号" and "登录".
// The home screen lays it on its grey veil over the whole window and gives it the blocks the
// buttons run. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class TwoButtonAboveView : public ui::View {
    UI_CLASS(TwoButtonAboveView)

    using Block = std::function<void()>;

    /// The panel and the buttons' size.
    static constexpr double kPanelWidth = 198;
    static constexpr double kPanelHeight = 179;
    static constexpr double kButtonWidth = 170;
    static constexpr double kButtonHeight = 38;

    /// An empty view: the frame constructor builds the prompt.
    TwoButtonAboveView();
    /// initWithFrame: the panel centred in the frame, the text and the two buttons in it.
    explicit TwoButtonAboveView(const ui::Rect& frame);

    /// The buttons' actions: run loginClicked, regClicked (nothing without one).
    void onLoginClicked();
    void onRegClicked();
    /// A 170 × 38 green button with rounded corners and the title, centred horizontally in the
    /// view, its top at `withTop`. The sub-title is not shown.
    std::shared_ptr<ui::Button> genButtonWithTitle(std::string_view title,
                                                   std::string_view subTitle, double withTop);

    const std::shared_ptr<ui::Button>& regButton() const { return m_regButton; }
    const std::shared_ptr<ui::Button>& loginButton() const { return m_loginButton; }
    const std::shared_ptr<ui::Label>& info() const { return m_info; }
    const std::shared_ptr<ui::View>& centralBackground() const { return m_centralBackground; }
    const Block& loginClicked() const { return m_loginClicked; }
    void setLoginClicked(Block block) { m_loginClicked = std::move(block); }
    const Block& regClicked() const { return m_regClicked; }
    void setRegClicked(Block block) { m_regClicked = std::move(block); }

private:
    std::shared_ptr<ui::Button> m_regButton;
    std::shared_ptr<ui::Button> m_loginButton;
    std::shared_ptr<ui::Label> m_info;
    std::shared_ptr<ui::View> m_centralBackground;
    Block m_loginClicked;
    Block m_regClicked;
};
