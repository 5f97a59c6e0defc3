#pragma once

// The "registered" screen: the new account's e-mail and password in the login rows under a
// congratulation, shown for 3.5 s; then the presentation that held the account-creation form
// closes by itself (nothing closes when the form is the window's root). Built from the
// interface file "FakeLoginController". Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolViewController.h"

class DLoginTableView;

namespace ns {
class Timer;
} // namespace ns

class FakeLoginController : public ZolViewController {
    UI_CLASS(FakeLoginController)

    static constexpr const char* kNibName = "FakeLoginController";
    /// How long the screen stays before it closes the presentation.
    static constexpr double kShowSeconds = 3.5;

    FakeLoginController();
    explicit FakeLoginController(std::optional<std::string> nibName);
    ~FakeLoginController() override;

    /// The bar shown, title "注册成功", the rows under their header, the closing timer.
    void viewDidLoad() override;
    /// Forgets the questionnaire's confirmation date and closes the form's presentation.
    void goHome();

    const std::shared_ptr<DLoginTableView>& loginView() const { return m_loginView; }

private:
    std::shared_ptr<DLoginTableView> m_loginView;
    std::shared_ptr<ns::Timer> m_timer;
};
