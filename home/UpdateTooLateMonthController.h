#pragma once

// One month of the overdue-period review: how many periods came in that month ("0 (没有来过)",
// "1", "2", "不记得", as far as the month allows). "0", or "1" where the month already holds
// its one known period, steps a month back; "不记得" steps back with the month forgotten; a
// period that came opens a detail screen for its start and length. Made from the interface file
// "UpdateTooLateMonthController" (controllerInstance) and pushed by the review
// (UpdateTooLateFormController), its delegate; it is the delegate of its detail screens and
// hands their answers on. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "framework/ZolViewController.h"
#include "home/UpdateTooLateMonthDetailControllerDelegate.h"
#include "uikit/TableView.h"

class UITableViewEx;
class UpdateTooLateMonthControllerDelegate;
class UpdateTooLateMonthDetailController;

class UpdateTooLateMonthController : public ZolViewController,
                                     public UpdateTooLateMonthDetailControllerDelegate,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
    UI_CLASS(UpdateTooLateMonthController)

    static constexpr const char* kNibName = "UpdateTooLateMonthController";
    /// The answers.
    static constexpr const char* kNoneAnswer = "0 (没有来过)";
    static constexpr const char* kOnceAnswer = "1";
    static constexpr const char* kTwiceAnswer = "2";
    static constexpr const char* kForgottenAnswer = "不记得";
    /// The kinds of month (type).
    static constexpr int32_t kFirstMonth = 0;
    static constexpr int32_t kMiddleMonth = 1;
    static constexpr int32_t kEndMonth = 2;

    /// The screen of its interface file.
    UpdateTooLateMonthController();
    explicit UpdateTooLateMonthController(std::optional<std::string> nibName);

    /// The screen base's set-up, the back button hidden, the confirm button.
    void viewDidLoad() override;
    void viewDidUnload() override;
    /// The title is the month.
    void viewDidAppear(bool animated) override;

    /// Rebuilds the answers offered.
    void setupOptions();
    /// The month of the latest period: "1", "2", "不记得".
    void setupDoubleChoiceFirstMonthWithInputDate(ns::Date inputDate);
    /// A month between: all four answers.
    void setupMiddleMonthWithInputDate(ns::Date inputDate);
    /// A month between with room for one period only: "0", "1", "不记得".
    void setupSingleMiddleMonthWithInputDate(ns::Date inputDate);
    /// The month the overdue cycle began: "1", "2", "不记得".
    void setupEndMonthWithLastMenDate(ns::Date lastMenDate);

    /// The confirm button: acts on the selected answer (nothing without one).
    void confirm();
    /// No further period: the latest known one stays the latest; a month back.
    void zeroTime();
    /// Two periods in the first month: the earlier one's details.
    void once();
    /// The only period of a middle month: its details.
    void singleOnce();
    /// A second period in the end month: the later one's details.
    void onceWithLate();
    /// Two periods in a middle month: the later one's details, then the earlier one's.
    void twice();
    /// The month is forgotten: a month back.
    void forget();
    /// The details of the earliest (or only) period before oldMenStartDate.
    void showEarlyTypeDetailScreen();

    // The table of answers.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Puts the check mark on the tapped answer only.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::ViewRef viewForFooterInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView& tableView,
                                                       int section) override;

    // What the detail screens ask; handed on to the review.
    void showSecondDetailScreenWithUpdatedStartDate(ns::Date startDate) override;
    void monthDataIsFilled() override;
    std::optional<ns::Date> confirmingMonth() const override;
    /// Sets both the review's latest known start and its earliest entered one.
    void setLastInputStartDate(std::optional<ns::Date> date) override;
    void setOneMonthIsForgotten(bool forgotten) override;
    std::optional<ns::Date> startDateLimit() const override;
    std::optional<ns::Date> endDateLimit() const override;
    void setStartDateLimit(std::optional<ns::Date> date) override;
    void setEndDateLimit(std::optional<ns::Date> date) override;

    // Fields.
    std::shared_ptr<UITableViewEx> tv() const { return m_tv.lock(); }
    void setTv(const std::shared_ptr<UITableViewEx>& table) { m_tv = table; }
    /// The question over the answers.
    const std::string& content() const { return m_content; }
    void setContent(std::string content) { m_content = std::move(content); }
    /// The month as "MM月".
    const std::string& naviTitle() const { return m_naviTitle; }
    void setNaviTitle(std::string title) { m_naviTitle = std::move(title); }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    std::shared_ptr<UpdateTooLateMonthControllerDelegate> delegate() const
    {
        return m_delegate.lock();
    }
    void setDelegate(std::weak_ptr<UpdateTooLateMonthControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// The start of the period after the month asked about.
    const std::optional<ns::Date>& oldMenStartDate() const { return m_oldMenStartDate; }
    void setOldMenStartDate(std::optional<ns::Date> date) { m_oldMenStartDate = date; }
    const std::shared_ptr<UpdateTooLateMonthDetailController>& controller() const
    {
        return m_controller;
    }
    void setController(std::shared_ptr<UpdateTooLateMonthDetailController> controller)
    {
        m_controller = std::move(controller);
    }
    const std::vector<std::string>& options() const { return m_options; }
    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }

private:
    /// Stores the month's facts, rebuilds the answers and reloads the table.
    void setupMonth(ns::Date inputDate, const char* question, ns::Date month, int32_t type,
                    bool hideZero, bool hideTwice);
    /// Pushes a new detail screen and sets it up.
    void showDetail(bool nextMonthIsForgotten, int32_t periodCount, int32_t detailType,
                    bool onlyPeriod);
    bool forgottenByReview() const;

    std::weak_ptr<UITableViewEx> m_tv;
    std::string m_content;
    std::string m_naviTitle;
    int32_t m_type = kFirstMonth;
    std::weak_ptr<UpdateTooLateMonthControllerDelegate> m_delegate;
    std::optional<ns::Date> m_oldMenStartDate;
    std::shared_ptr<UpdateTooLateMonthDetailController> m_controller;
    std::vector<std::string> m_options;
    bool m_hideZeroButon = false;
    bool m_hideTwiceButton = false;
};
