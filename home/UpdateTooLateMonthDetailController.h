#pragma once

// One period of the overdue-period review: its start day (in the month asked about, within the
// review's limits) and its length, confirmed in a dialog and uploaded as a restored cycle
// (state 90) whose length runs to the start of the period after it (0 when the month after was
// forgotten). Made from the interface file "UpdateTooLateMonthDetailController"
// (controllerInstance) and pushed by a month screen, its delegate. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "framework/ZolPopUpSubViewControllerDelegate.h"
#include "home/MenstruationFormController.h"

class UpdateTooLateMonthDetailControllerDelegate;
class ZolPopUpSubViewController;

class UpdateTooLateMonthDetailController : public MenstruationFormController,
                                           public ZolPopUpSubViewControllerDelegate {
    UI_CLASS(UpdateTooLateMonthDetailController)

    static constexpr const char* kNibName = "UpdateTooLateMonthDetailController";
    /// The kinds of period (type): the earliest or only one of its month, or the later of two.
    static constexpr int32_t kEarliestPeriod = 0;
    static constexpr int32_t kLaterPeriod = 1;
    /// The rows.
    static constexpr int kStartRow = 0;
    static constexpr int kPeriodRow = 1;

    /// The screen of its interface file.
    UpdateTooLateMonthDetailController();
    explicit UpdateTooLateMonthDetailController(std::optional<std::string> nibName);

    /// The form's set-up, the confirm button, the back button hidden.
    void viewDidLoad() override;
    /// The title is the month asked about.
    void viewDidAppear(bool animated) override;
    /// The confirm button: the 2-question alert while an answer is missing, else the dialog.
    void nextStep();
    /// Pops this screen.
    void backToPreScreen() override;

    // The table: the start day and the length.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;

    /// The calendar between the review's limits inside the month asked about (a later period at
    /// least 15 days into its month).
    void showStartDatePicker();
    void showBloodDurationPicker();
    /// The start day and the length are answered (the cycle is computed).
    bool haveFilledAll() const override;

    /// The earliest of two periods, before the one starting on lastMenDate.
    void setEarlyTypeByLastMenDate(ns::Date lastMenDate);
    /// The month's only period.
    void setEarlyTypeSingleTextByLastMenDate(ns::Date lastMenDate);
    /// The later of two periods.
    void setLateTypeByLastMenDate(ns::Date lastMenDate);

    /// "确认正确": a spinner, the dialog gone, the restore upload.
    void confirmCorrect();
    /// "错误": the dialog closes.
    void confirmWrong();
    /// The restore was accepted (its reply is not stored): the review moves on.
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    /// The spinner goes with the form's failure alert; the screen stays for another try.
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void closeAnimationFinished() override;

    // Fields.
    const std::string& titleLabelText() const { return m_titleLabelText; }
    void setTitleLabelText(std::string text) { m_titleLabelText = std::move(text); }
    /// The start of the later period this one's cycle runs to.
    const std::optional<ns::Date>& lastMenDate() const { return m_lastMenDate; }
    void setLastMenDate(std::optional<ns::Date> date) { m_lastMenDate = date; }
    const std::shared_ptr<ZolPopUpSubViewController>& popUpController() const
    {
        return m_popUpController;
    }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    std::shared_ptr<UpdateTooLateMonthDetailControllerDelegate> delegate() const
    {
        return m_delegate.lock();
    }
    void setDelegate(std::weak_ptr<UpdateTooLateMonthDetailControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    bool nextMonthIsForgotten() const { return m_nextMonthIsForgotten; }
    void setNextMonthIsForgotten(bool forgotten) { m_nextMonthIsForgotten = forgotten; }
    /// 0: the earliest of the month (or after a later one); 1: the month's only period; 2: the
    /// later of two, followed by the earlier one.
    int32_t periodCount() const { return m_periodCount; }
    void setPeriodCount(int32_t count) { m_periodCount = count; }

private:
    void setup(ns::Date lastMenDate, const char* header, int32_t type);
    int monthNumber() const;

    std::string m_titleLabelText;
    std::optional<ns::Date> m_lastMenDate;
    std::shared_ptr<ZolPopUpSubViewController> m_popUpController;
    int32_t m_type = kEarliestPeriod;
    std::weak_ptr<UpdateTooLateMonthDetailControllerDelegate> m_delegate;
    bool m_nextMonthIsForgotten = false;
    int32_t m_periodCount = 0;
};
