#pragma once

// The small account panel the home screen shows over a shadowed window when an account holds no
// e-mail address: it asks for the address and stores it on the server at once
// ("/user_register/modify_email_clean/"), then runs the block the home screen gave. Its fill-in
// layout (currentType 2, the one the home screen uses) asks only for the e-mail; any other type
// lays out the account-creation panel (e-mail, password twice and a log-in link), whose
// passwords are not sent. The layout is fixed when the view first loads. Made by class name;
// the home screen shows its view in a pop-up container. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "framework/ZolToolbarHeader.h"
#include "home/TinyRegControllerInterface.h"
#include "uikit/ViewController.h"

namespace ui {
class Button;
class Label;
class TextField;
} // namespace ui

class TinyRegController : public ui::ViewController,
                          public TinyRegControllerInterface,
                          public ZolToolbarHeader::Target {
    UI_CLASS(TinyRegController)

    /// The layout that asks only for the e-mail.
    static constexpr int32_t kFillInType = 2;
    /// The panel's size on a 320-point-wide screen (it scales with the screen's width).
    static constexpr double kWidth = 222;
    static constexpr double kHeight = 206;

    TinyRegController();

    int32_t currentType() const { return m_currentType; }
    void setCurrentType(int32_t type) override { m_currentType = type; }
    const std::function<void()>& onSubmitSucceed() const { return m_onSubmitSucceed; }
    void setOnSubmitSucceed(std::function<void()> block) override
    {
        m_onSubmitSucceed = std::move(block);
    }

    /// Builds both layouts' views, then lays out the one of currentType.
    void viewDidLoad() override;
    /// Lays out the fill-in panel (type 2) or the account-creation panel (any other type).
    void adjustTinyRegView(int32_t type);
    /// Title and note, centred together in the panel.
    void reposTitleLabel();
    void addPwdSubviews();
    void removePwdSubviews();
    /// A new field (0, top, 143, 29), 12 points from the panel's right edge, with a line border
    /// and the keyboard bar.
    std::shared_ptr<ui::TextField> genTextFieldWith(int32_t top);
    /// All three fields give up the keyboard.
    void toolbarOK() override;
    /// Sends the e-mail as typed once it reads as an address.
    void submit();
    void onCloseButtonClicked() {}

    const std::shared_ptr<ui::Label>& createAcountLabel() const { return m_createAcountLabel; }
    const std::shared_ptr<ui::Label>& requiredLabel() const { return m_requiredLabel; }
    const std::shared_ptr<ui::Button>& goLoginButton() const { return m_goLoginButton; }
    const std::shared_ptr<ui::Label>& emailLabel() const { return m_emailLabel; }
    const std::shared_ptr<ui::Label>& pwdLabel() const { return m_pwdLabel; }
    const std::shared_ptr<ui::Label>& confirmPwdLabel() const { return m_confirmPwdLabel; }
    const std::shared_ptr<ui::TextField>& emailField() const { return m_emailField; }
    const std::shared_ptr<ui::TextField>& pwdField() const { return m_pwdField; }
    const std::shared_ptr<ui::TextField>& confirmPwdField() const { return m_confirmPwdField; }
    const std::shared_ptr<ui::Button>& submitButton() const { return m_submitButton; }
    const std::shared_ptr<ui::Label>& fillEmaillabel() const { return m_fillEmaillabel; }

private:
    std::shared_ptr<TinyRegController> self() const;
    void replied(const std::string& email, const ns::Value& body);

    int32_t m_currentType = 0;
    std::function<void()> m_onSubmitSucceed;
    std::shared_ptr<ui::Label> m_createAcountLabel;
    std::shared_ptr<ui::Label> m_requiredLabel;
    std::shared_ptr<ui::Button> m_goLoginButton;
    std::shared_ptr<ui::Label> m_emailLabel;
    std::shared_ptr<ui::Label> m_pwdLabel;
    std::shared_ptr<ui::Label> m_confirmPwdLabel;
    std::shared_ptr<ui::TextField> m_emailField;
    std::shared_ptr<ui::TextField> m_pwdField;
    std::shared_ptr<ui::TextField> m_confirmPwdField;
    std::shared_ptr<ui::Button> m_submitButton;
    std::shared_ptr<ui::Label> m_fillEmaillabel;
};
