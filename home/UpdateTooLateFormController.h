#pragma once

// The overdue-period interview: when an overdue period came after all, the user answers the
// period questionnaire again for her latest period and confirms it in a dialog; the form then
// closes the overdue cycle on the server (state 100 on the current-cycle path), and once that
// is done uploads the answered period as a new cycle (state 0 while it still runs, else 20),
// stores the reply, clears "unstable_cover", refreshes the home screen and dismisses everything
// the home screen presents. The late-period prompt and cover make it by name
// ("UpdateTooLateFormController") and present it as the root of a navigation controller.
//
// It also holds the state of the month-by-month review of the overdue cycle and moves it from
// month to month (UpdateTooLateMonthController, UpdateTooLateMonthDetailController). Nothing in
// the app starts the review: showFirstMonth is its entry, for a confirmed interview; while the
// review runs (confirmingMonth set), a successful close starts no new cycle. Main thread only.

#include <memory>
#include <optional>

#include "foundation/Date.h"
#include "framework/ZolPopUpSubViewControllerDelegate.h"
#include "home/MenstruationFormController.h"
#include "home/UpdateTooLateMonthControllerDelegate.h"

class MenstruationObject;
class UpdateTooLateMonthController;
class UpdateTooLateStartScreen;
class ZolPopUpSubViewController;

class UpdateTooLateFormController : public MenstruationFormController,
                                    public UpdateTooLateMonthControllerDelegate,
                                    public ZolPopUpSubViewControllerDelegate {
    UI_CLASS(UpdateTooLateFormController)

    static constexpr const char* kUnstableCoverKey = "unstable_cover";
    static constexpr const char* kModifyCoverShownKey = "modify_cover_shown";
    static constexpr const char* kRefreshHomeScreenNotification = "REFRESH_HOME_SCREEN";
    static constexpr const char* kShowAddCoverNotification = "SHOW_ADD_COVER";
    /// The failure message and its seconds.
    static constexpr const char* kUploadFailedText = "网络出错、联网失败，无法修改数据";
    static constexpr double kUploadFailedSeconds = 2;
    /// Days between a period and the limits of the next one the review accepts.
    static constexpr int kLimitDays = 15;

    /// initWithNibName:bundle:: the base form and the two services of its own.
    UpdateTooLateFormController();
    ~UpdateTooLateFormController() override;

    /// The form's set-up, the confirm and back buttons, the title, the table to the screen's
    /// height, and the start panel over everything when one was made.
    void viewDidLoad() override;
    /// The back button: the interview alone goes; "unstable_cover" stays.
    void backToPreScreen() override;
    /// Makes the start panel; it shows when the view loads afterwards.
    void setupStartScreen();
    /// The confirm button: the 4-question alert while an answer is missing, else the dialog
    /// with the answers (cycle before period), with the stored record taken as lastMen.
    void nextStep();
    /// "确认正确": the overdue cycle is closed (once per record), then the new cycle follows.
    void confirmCorrect();
    /// "错误": the dialog closes; the answers stay.
    void confirmWrong();
    void showStartDatePicker();
    /// Clears "unstable_cover", refreshes the home screen, which dismisses everything it
    /// presents, and brings the history guide when it was ever shown.
    void dismiss();
    void closeAnimationFinished() override;

    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    /// The close succeeded: outside the review, the new cycle is sent.
    void closePreMenServiceSucceed(const ns::Dictionary& reply);
    /// The new cycle succeeded: it becomes the stored record, and the interview ends.
    void uploadNewMenServiceSucceed(const ns::Dictionary& reply);

    // The review.
    /// Pushes the first month's screen (the month of recentStartDate), setting confirmingMonth
    /// to its first day and, when not set yet, LastInputStartDate to recentStartDate and
    /// endDateLimit to recentStartDate - 15 days.
    void showFirstMonth();
    void showMiddleMonth(bool single);
    void showEndMonth();
    /// One month back, then showNextMonth.
    void monthDataIsFilled() override;
    /// The next month to ask about, or the end of the review.
    void showNextMonth();
    /// The end of the review: the overdue cycle closed with its real length (unless the
    /// earliest month was forgotten), then dismiss.
    void DaoTuiOver();

    // Fields.
    const std::shared_ptr<UpdateTooLateStartScreen>& infoView() const { return m_infoView; }
    void setInfoView(std::shared_ptr<UpdateTooLateStartScreen> view)
    {
        m_infoView = std::move(view);
    }
    const std::shared_ptr<ZolPopUpSubViewController>& popUpController() const
    {
        return m_popUpController;
    }
    void setPopUpController(std::shared_ptr<ZolPopUpSubViewController> controller)
    {
        m_popUpController = std::move(controller);
    }
    /// The stored record when the dialog opened.
    const std::shared_ptr<MenstruationObject>& lastMen() const { return m_lastMen; }
    void setLastMen(std::shared_ptr<MenstruationObject> record) { m_lastMen = std::move(record); }
    const std::shared_ptr<UpdateTooLateMonthController>& monthController() const
    {
        return m_monthController;
    }
    void setMonthController(std::shared_ptr<UpdateTooLateMonthController> controller)
    {
        m_monthController = std::move(controller);
    }
    std::optional<ns::Date> confirmingMonth() const override { return m_confirmingMonth; }
    void setConfirmingMonth(std::optional<ns::Date> date) { m_confirmingMonth = date; }
    /// The start of the latest period entered so far.
    const std::optional<ns::Date>& LastInputStartDate() const { return m_lastInputStartDate; }
    void setLastInputStartDate(std::optional<ns::Date> date) override
    {
        m_lastInputStartDate = date;
    }
    /// The start of the earliest period entered so far; none after a forgotten month.
    const std::optional<ns::Date>& LastMonthDate() const { return m_lastMonthDate; }
    void setLastMonthDate(std::optional<ns::Date> date) override { m_lastMonthDate = date; }
    const std::shared_ptr<UploadMenstruationService>& closePreMenService() const
    {
        return m_closePreMenService;
    }
    const std::shared_ptr<UploadMenstruationService>& uploadLastMenService() const
    {
        return m_uploadLastMenService;
    }
    bool oneMonthIsForgotten() const override { return m_oneMonthIsForgotten; }
    void setOneMonthIsForgotten(bool forgotten) override { m_oneMonthIsForgotten = forgotten; }
    std::optional<ns::Date> startDateLimit() const override { return m_startDateLimit; }
    void setStartDateLimit(std::optional<ns::Date> date) override { m_startDateLimit = date; }
    std::optional<ns::Date> endDateLimit() const override { return m_endDateLimit; }
    void setEndDateLimit(std::optional<ns::Date> date) override { m_endDateLimit = date; }

private:
    std::shared_ptr<UpdateTooLateFormController> self() const;
    /// Sends the answered period as the new cycle.
    void uploadNewCycle();
    /// Pushes a new month screen with this form as its delegate.
    std::shared_ptr<UpdateTooLateMonthController> pushMonthScreen();

    std::shared_ptr<UpdateTooLateStartScreen> m_infoView;
    std::shared_ptr<ZolPopUpSubViewController> m_popUpController;
    std::shared_ptr<MenstruationObject> m_lastMen;
    std::shared_ptr<UpdateTooLateMonthController> m_monthController;
    std::optional<ns::Date> m_confirmingMonth;
    std::optional<ns::Date> m_lastInputStartDate;
    std::optional<ns::Date> m_lastMonthDate;
    std::shared_ptr<UploadMenstruationService> m_closePreMenService;
    std::shared_ptr<UploadMenstruationService> m_uploadLastMenService;
    bool m_oneMonthIsForgotten = false;
    std::optional<ns::Date> m_startDateLimit;
    std::optional<ns::Date> m_endDateLimit;
};
