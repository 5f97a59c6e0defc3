#pragma once

// The new user's questionnaire: goal, gender and birthday, then the period questions and the
// cycle's regularity. Confirmed, it writes her first current-cycle record from the answers,
// uploads it as a new cycle through the registration service and hands over to the tab shell
// with the introduction cover ("RegisterInfoSavedNotification"). No account is made here. Made
// with init and pushed by the welcome screen (by class name) or by the home screen's
// registration screen. It has no back item. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/BasicInfoController.h"
#include "home/LoginRegisterServiceDelegate.h"

class CreateAccoutController;
class LoginRegisterService;

class RegBasicInfoController : public BasicInfoController, public LoginRegisterServiceDelegate {
    UI_CLASS(RegBasicInfoController)

    /// The usage event of a confirmation.
    static constexpr const char* kConfirmEvent = "RegisterConfirm";

    RegBasicInfoController();
    ~RegBasicInfoController() override;

    /// Forgets the old cycle dictionary, shows the bar, makes the service, then the
    /// questionnaire's set-up without a back item.
    void viewDidLoad() override;
    /// Eight questions in two sections.
    std::vector<std::vector<std::string>> subjects() const override;
    /// The answers become the stored current cycle, which is uploaded.
    void finished() override;

    /// The upload succeeded: the tab shell takes over.
    void requestRegisterSucceed() override;
    /// "网络联结失败，请检查网络设置"; the answers stay.
    void requestFailed() override;

    const std::shared_ptr<LoginRegisterService>& loginRegisterService() const
    {
        return m_loginRegisterService;
    }
    /// Never set.
    const std::shared_ptr<CreateAccoutController>& createAccountController() const
    {
        return m_createAccountController;
    }

protected:
    int questionCount() const override { return 8; }
    int answerCount() const override { return 9; }

private:
    std::shared_ptr<CreateAccoutController> m_createAccountController;
    std::shared_ptr<LoginRegisterService> m_loginRegisterService;
};
