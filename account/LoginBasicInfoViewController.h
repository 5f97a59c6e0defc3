#pragma once

// The questionnaire of a logged-in user upgrading from an old version: the six questions of
// BasicInfoController; confirmed, the answers go to the server as a new cycle, then the
// preferences follow, the version is recorded and the tab shell takes over
// ("LoginFinishedNotification"). Nothing is stored on the device before the server's reply. The
// launch makes it the window's root, made with init. Main thread only.

#include <memory>

#include "account/BasicInfoController.h"
#include "core/UploadSettingService.h"

class LoginBasicInfoViewController : public BasicInfoController, public UploadSettingDelegate {
    UI_CLASS(LoginBasicInfoViewController)

    LoginBasicInfoViewController();

    /// Makes the preference service, then the questionnaire's set-up.
    void viewDidLoad() override;
    /// 20 when today is past the period ("不在"), else 0.
    int32_t theState() const;
    /// Uploads the answers as a new cycle.
    void finished() override;
    /// Before the preferences go; nothing here.
    virtual void setupAnswer() {}
    /// The tab shell takes over.
    void setupNextStep();
    /// Whether the period's end (start + period days) lies 1 to 3 calendar days before now.
    bool needQuestionare2() const;

    /// The cycle went: the preferences follow and the reply becomes the stored record.
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void uploadService(UploadSettingService* service, const ns::Error& error) override;
    /// The preferences went: the version is recorded and the tab shell takes over.
    void uploadSettingSucceed() override;

    const std::shared_ptr<UploadSettingService>& uploadSettingSerivce() const
    {
        return m_uploadSettingSerivce;
    }

private:
    void uploadFailed();

    std::shared_ptr<UploadSettingService> m_uploadSettingSerivce;
};
