#pragma once

// The form that tells the server the day the current period ended: a slide-up sheet around a
// month calendar limited to the days the user may pick, then a confirmation panel that says in
// words what the choice means, then the upload; the accepted reply becomes the stored cycle
// record and the home screen redraws. It is also the base of the two other one-date forms
// (AdjustEndDateController, UpdateStartDateFormController), which change the bounds, the
// texts and the upload.
//
// The home screen makes it by name ("UpdateEndDateFormController"), lays its view over its own
// with the tab bar hidden and keeps it while it is open; the form closes itself and shows the
// tab bar again. The stored record is read once, when the form is made; dates are local
// midnights except the calendar's own bounds and selection (calendar dates). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "core/UploadMenstruationService.h"
#include "foundation/Date.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/ZolToolbarPickerController.h"

class CalendarPickerView;
class MenstruationObject;
class ZolSlideInView;

class UpdateEndDateFormController : public ZolToolbarPickerController,
                                    public MCCalendarMonthViewDelegate,
                                    public UploadMenstruationServiceDelegate {
    UI_CLASS(UpdateEndDateFormController)

    /// Posted with the form as object once a reply has been stored.
    static constexpr const char* kRefreshHomeScreenNotification = "REFRESH_HOME_SCREEN";
    /// How long the closing messages stay on the home screen.
    static constexpr double kMessageSeconds = 2.5;
    /// The latest end day lies this many days after the start, unless today is earlier.
    static constexpr int kLongestPeriodDays = 10;
    /// The messages.
    static constexpr const char* kNoDayText = "无可选日期";
    static constexpr const char* kCancelledText = "取消更新";
    static constexpr const char* kNetworkFailureText = "联网失败，请检查网络设置";
    static constexpr const char* kConfirmTitle = "确认正确";
    static constexpr const char* kCancelTitle = "取消";

    /// init: the form of the stored record, its calendar made and reloaded.
    UpdateEndDateFormController();
    ~UpdateEndDateFormController() override;

    /// The sheet's set-up, then the service, the half-transparent background, the title, and
    /// the tab bar's return when the sheet is cancelled.
    void viewDidLoad() override;

    /// The confirmation panel's text.
    virtual std::string confirmControllerText() const;
    /// Sends the upload of this form.
    virtual void updateConfirm();
    /// The sheet's OK: "无可选日期" when nothing can be picked, else the confirmation panel.
    void toolbarOK() override;
    /// The panel's cancel: "取消更新", and the form closes.
    void closeActionSheet();
    /// Takes the form and its panel off the screen and shows the tab bar again.
    void closeController();
    /// The sheet was cancelled: the tab bar comes back.
    void onToolbarCancel();
    /// Pushes a confirmation screen with confirmControllerText onto the form's navigation
    /// controller (when it has one).
    void nextStep();

    bool implements(Method method) const override;
    /// Keeps the tap inside the bounds and takes its day as inputDate.
    void calendarMonthViewDidSelectDate(MCCalendarMonthView& calendar, ns::Date date) override;
    /// The sheet follows the calendar's new height.
    void calendarMonthViewMonthDidChange(MCCalendarMonthView& calendar, ns::Date date,
                                         bool animated) override;

    /// Stores the reply, counts the update, refreshes the home screen and closes.
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    /// "联网失败，请检查网络设置"; the form and its panel stay.
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    using ZolViewController::showMessageWithSpinner;
    /// A spinner over the form's own view (square without text).
    void showMessageWithSpinner(const std::optional<std::string>& message) override;
    /// Hides the HUD on the form's own view.
    void dismissHud() override;

    /// The day picked (local midnight) or, before a tap, the form's default day.
    const std::optional<ns::Date>& inputDate() const { return m_inputDate; }
    void setInputDate(std::optional<ns::Date> date) { m_inputDate = date; }
    const std::shared_ptr<MenstruationObject>& oldMenstruation() const { return m_oldMenstruation; }
    void setOldMenstruation(std::shared_ptr<MenstruationObject> record)
    {
        m_oldMenstruation = std::move(record);
    }
    const std::shared_ptr<CalendarPickerView>& monthView() const { return m_monthView; }
    void setMonthView(std::shared_ptr<CalendarPickerView> calendar)
    {
        m_monthView = std::move(calendar);
    }
    const std::shared_ptr<UploadMenstruationService>& service() const { return m_service; }
    void setService(std::shared_ptr<UploadMenstruationService> service)
    {
        m_service = std::move(service);
    }
    const std::shared_ptr<ZolSlideInView>& slideInView() const { return m_slideInView; }
    void setSlideInView(std::shared_ptr<ZolSlideInView> view) { m_slideInView = std::move(view); }

protected:
    struct Deferred {
        explicit Deferred() = default;
    };
    /// A form whose set-up the subclass's constructor runs (init()), so that its own setup is
    /// the one that runs.
    explicit UpdateEndDateFormController(Deferred);
    /// Runs setup and makes the calendar the sheet's content.
    void init();
    /// Reads the record, computes the bounds and the default day and makes the calendar.
    virtual void setup();
    /// Whole calendar days from the record's start to inputDate.
    int periodDays() const;
    /// The localized format filled with inputDate as "yyyy年MM月dd日" and periodDays(); empty
    /// without a day.
    std::string dayAndLengthText(const char* format) const;
    /// The common success steps, with this form's message.
    void finishUpdate(const ns::Dictionary& reply, const char* message);
    /// Shows the text for kMessageSeconds in the home screen's view.
    static void showMessageOnHome(const char* text);

private:
    std::shared_ptr<UpdateEndDateFormController> self() const;

    std::optional<ns::Date> m_inputDate;
    std::shared_ptr<MenstruationObject> m_oldMenstruation;
    std::shared_ptr<CalendarPickerView> m_monthView;
    std::shared_ptr<UploadMenstruationService> m_service;
    std::shared_ptr<ZolSlideInView> m_slideInView;
};
