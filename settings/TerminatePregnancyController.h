#pragma once

// The end-of-pregnancy form, "这次月经情况": the period form's four questions (is today a period
// day, period length, cycle length, the start day of this or the last period), then, on the
// finish item, a chain of three uploads: the pregnancy cycle is closed on the server (state 110),
// pregnancy mode is switched off and the preferences are sent, and a new cycle starts from the
// answers. The server's new cycle becomes the stored record, the form goes and
// "PregnancyIsOverNotification" tells the home screen and the settings. A failure alerts and
// leaves the form open; finishing again resumes at the step that failed, so no step that
// succeeded is sent twice. The new period may not start before the end of the last period before
// the pregnancy, unless the form has free limits (then it cannot be left unfinished and any day
// up to today will do: the home screen's way to enter a first cycle).
//
// Made by class name ("TerminatePregnancyController", default constructor) by the home screen,
// the settings screen and the plug-ins grid, and presented as the root of a navigation
// controller. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/UploadSettingService.h"
#include "home/MenstruationFormController.h"
#include "home/TerminatePregnancyControllerInterface.h"

class TerminatePregnancyController : public MenstruationFormController,
                                     public UploadSettingDelegate,
                                     public TerminatePregnancyControllerInterface {
    UI_CLASS(TerminatePregnancyController)

    /// The state that closes the pregnancy cycle.
    static constexpr int32_t kClosePregnancyState = 110;
    static constexpr const char* kPregnancyIsOverNotification = "PregnancyIsOverNotification";
    static constexpr const char* kTitle = "这次月经情况";
    /// The number of questions the incomplete-answers alert names.
    static constexpr int kQuestionCount = 4;

    /// The uploads still to send, in order; a failed one is where finishing again resumes.
    enum class Step { ClosePregnancy, UploadPreferences, NewCycle };

    TerminatePregnancyController();
    /// The period form, then the closing and preference services, all with spinners on the
    /// cycle uploads.
    explicit TerminatePregnancyController(std::optional<std::string> nibName);
    ~TerminatePregnancyController() override;

    /// The striped background, the title, the finish item, and the back item unless the form
    /// has free limits.
    void viewDidLoad() override;
    /// showDatePickerIfNeed, which the system never sends.
    void showStartDatePicker();
    /// The start-day calendar: from the earlier answers' earliest day (not before the end of the
    /// last period before the pregnancy, not after the latest day) to the latest, or from
    /// 1 January 1970 to today with free limits.
    void showDatePickerIfNeed() override;
    /// The finish item: asks for every answer, else sends the next step of the chain.
    void finished();
    /// The back item: the form goes.
    void backToPreScreen() override;

    /// The closing: pregnancy mode off and the preferences sent; the new cycle: stored, the form
    /// gone and the end announced. Other services' successes are ignored.
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    /// The preferences arrived: the new cycle is sent.
    void uploadSettingSucceed() override;
    /// A cycle upload failed: "联网失败，请检查网络设置"; the form stays.
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    /// The preference upload failed: the same alert.
    void uploadService(UploadSettingService* service, const ns::Error& error) override;

    // Fields.
    bool bFreeLimits() const { return m_bFreeLimits; }
    void setBFreeLimits(bool freeLimits) override { m_bFreeLimits = freeLimits; }
    const std::shared_ptr<UploadMenstruationService>& terminatePregnancyService() const
    {
        return m_terminatePregnancyService;
    }
    const std::shared_ptr<UploadSettingService>& uploadSettingService() const
    {
        return m_uploadSettingService;
    }
    /// The next upload finishing sends.
    Step nextStep() const { return m_nextStep; }

private:
    class SettingRelay;

    void closePregnancy();
    void uploadPreferences();
    void startNewCycle();
    void alertFailure();

    bool m_bFreeLimits = false;
    std::shared_ptr<SettingRelay> m_settingRelay;
    std::shared_ptr<UploadMenstruationService> m_terminatePregnancyService;
    std::shared_ptr<UploadSettingService> m_uploadSettingService;
    Step m_nextStep = Step::ClosePregnancy;
};
