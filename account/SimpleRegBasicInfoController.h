#pragma once

// The upgrade's four questions without an account (goal, gender, birthday, regularity), pushed
// over SimpleCreateAccountController. Confirmed with all four answered (no start-date test, no
// disclaimer), it has the form create the account with what the form holds, even nothing: an
// account without e-mail, phone or password, whose details are added later. Main thread only.

#include <memory>

#include "account/BasicInfoController.h"

class SimpleCreateAccountController;

class SimpleRegBasicInfoController : public BasicInfoController {
    UI_CLASS(SimpleRegBasicInfoController)

    SimpleRegBasicInfoController();

    /// The questionnaire's set-up, titled "基本资料补充".
    void viewDidLoad() override;
    std::vector<std::vector<std::string>> subjects() const override;
    /// All four answered: finished; else the unanswered-questions alert.
    void next() override;
    /// Has the form create the account.
    void finished() override;

    /// The form that pushed it (not held).
    std::shared_ptr<SimpleCreateAccountController> regController() const
    {
        return m_regController.lock();
    }
    void setRegController(std::weak_ptr<SimpleCreateAccountController> form)
    {
        m_regController = std::move(form);
    }

protected:
    int questionCount() const override { return 4; }
    int answerCount() const override { return 4; }

private:
    std::weak_ptr<SimpleCreateAccountController> m_regController;
};
