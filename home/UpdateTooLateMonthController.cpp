/*
 * Asks, for one month of the overdue-period review, how many periods came in it, and turns the
 * chosen answer into the review's next step. The review calls one of the setup methods. These go
 * through setupMonth, which stores the start of the following period, builds the question and
 * title from the month, and picks the answers that setupOptions lists in m_options. The table
 * shows those answers as one section of check-marked rows. The confirm button reads the checked
 * row's text and dispatches on it: some answers finish the month through the delegate, and others
 * push a detail screen whose delegate is this screen. Most of the detail screen's calls are passed
 * straight on to the review, which holds the shared state.
 */
#include "home/UpdateTooLateMonthController.h"

#include <algorithm>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/Skin.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "home/ReviewSectionViews.h"
#include "home/UpdateTooLateMonthControllerDelegate.h"
#include "home/UpdateTooLateMonthDetailController.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

// Every row uses the default cell style, so one reuse pool serves them all.
constexpr const char* kCellIdentifier = "MyCell";
// Both questions are filled with the month number in setupMonth; end months use the second one.
constexpr const char* kMonthQuestion = "您%d月份来过几次月经？";
constexpr const char* kEndMonthQuestion = "%d月份来过几次月经？";
// Used both as the footer view's text and as the footer title, localized each time.
constexpr const char* kFooter = "请您尽量回忆，实在想不起来，可以选\"不记得\"";
constexpr const char* kTitleFormat = "MM月";
constexpr const char* kConfirmBackground = "bar_button_confirm";

// The interface file: the answers' table over the whole screen, the screen its data source and
// delegate.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    // The page is 320 points wide and Utility::viewHeight() tall; the grouped table fills it and
    // stretches with it.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    auto table = std::make_shared<UITableViewEx>(view->bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    view->addSubview(table);
    // The screen gets its view and table, and becomes the table's data source and delegate, only
    // when the owner is this controller; any other owner gets just the view back.
    if (auto screen = std::dynamic_pointer_cast<UpdateTooLateMonthController>(owner)) {
        screen->setView(view);
        // m_tv is weak, so the table lives only as long as the view hierarchy holds it.
        screen->setTv(table);
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    }
    return ui::Nib::Objects{view};
}

// Registering during static initialization makes the builder available before any instance loads
// its interface by kNibName; the bool exists only so the call runs.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(UpdateTooLateMonthController::kNibName, buildInterface), true);

} // namespace

// Loads through the builder registered above.
UpdateTooLateMonthController::UpdateTooLateMonthController()
    : UpdateTooLateMonthController(std::string(kNibName))
{}

UpdateTooLateMonthController::UpdateTooLateMonthController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

// The back button is hidden, and the confirm button this adds runs confirm. Its text comes from
// the selected skin, or is empty when no skin is selected.
void UpdateTooLateMonthController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    navigationItem()->setHidesBackButton(true);
    const auto skin = Skin::selected();
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize(skin ? skin->skinNaviConfirmButtonText2() : std::string()),
                        kConfirmBackground, action(&UpdateTooLateMonthController::confirm)));
    ns::log("screenshot -once UpdateTooLateMonthControllerController.png");
}

// Passes the flag on to the review; with no delegate it is dropped.
void UpdateTooLateMonthController::setOneMonthIsForgotten(bool forgotten)
{
    if (auto review = delegate())
        review->setOneMonthIsForgotten(forgotten);
}

// Drops the weak table reference before the base unloads the view.
void UpdateTooLateMonthController::viewDidUnload()
{
    m_tv.reset();
    ZolViewController::viewDidUnload();
}

void UpdateTooLateMonthController::viewDidAppear(bool animated)
{
    // The title is set on every appearance, so coming back from a detail screen restores this
    // month's title.
    setNavigationTitle(m_naviTitle);
    ZolViewController::viewDidAppear(animated);
}

// Rows follow this fixed order. With both flags clear the rows are 0, 1, 2, forgotten; hideZero
// gives 1, 2, forgotten; hideTwice gives 0, 1, forgotten. "1" and the forgotten answer are in
// every list.
void UpdateTooLateMonthController::setupOptions()
{
    m_options.clear();
    if (!m_hideZeroButon)
        m_options.emplace_back(kNoneAnswer);
    m_options.emplace_back(kOnceAnswer);
    if (!m_hideTwiceButton)
        m_options.emplace_back(kTwiceAnswer);
    m_options.emplace_back(kForgottenAnswer);
}

// inputDate becomes m_oldMenStartDate, the later period that detail screens measure against. The
// month shown can differ from it, because callers pass the review's confirmingMonth when there is
// one.
void UpdateTooLateMonthController::setupMonth(ns::Date inputDate, const char* question,
                                              ns::Date month, int32_t type, bool hideZero,
                                              bool hideTwice)
{
    view(); // the table of the interface file
    m_oldMenStartDate = inputDate;
    // For a March month, for example, the question is formatted with 3.
    m_content = ns::format(zol::localize(question), zol::monthValue(month));
    m_type = type;
    m_naviTitle = zol::formatTo(month, zol::localize(kTitleFormat));
    m_hideZeroButon = hideZero;
    m_hideTwiceButton = hideTwice;
    setupOptions();
    if (auto table = tv())
        table->reloadData();
}

// Uses inputDate itself as the month rather than the review's confirmingMonth, and hides "0".
void UpdateTooLateMonthController::setupDoubleChoiceFirstMonthWithInputDate(ns::Date inputDate)
{
    // The month already holds the latest period: "1" means no other.
    setupMonth(inputDate, kMonthQuestion, inputDate, kFirstMonth, true, false);
}

void UpdateTooLateMonthController::setupMiddleMonthWithInputDate(ns::Date inputDate)
{
    // Falls back to inputDate as the month when the review has no confirming month.
    setupMonth(inputDate, kMonthQuestion, confirmingMonth().value_or(inputDate), kMiddleMonth,
               false, false);
}

void UpdateTooLateMonthController::setupSingleMiddleMonthWithInputDate(ns::Date inputDate)
{
    // Differs from setupMiddleMonthWithInputDate only in hiding "2".
    setupMonth(inputDate, kMonthQuestion, confirmingMonth().value_or(inputDate), kMiddleMonth,
               false, true);
}

void UpdateTooLateMonthController::setupEndMonthWithLastMenDate(ns::Date lastMenDate)
{
    // The month already holds the overdue cycle's start.
    setupMonth(lastMenDate, kEndMonthQuestion, confirmingMonth().value_or(lastMenDate), kEndMonth,
               true, false);
}

// Dispatches on the checked row's label, so labels must match the answer constants exactly.
// Whether "0" was offered tells the first and end months apart from the middle ones. Without "0",
// "1" means the known period is the month's only one and finishes the month, and "2" asks for the
// other period, which is earlier in a first month and later otherwise. With "0", the count maps to
// zeroTime, singleOnce or twice.
void UpdateTooLateMonthController::confirm()
{
    auto table = tv();
    // With no selected row, or no cell returned for it, pressing confirm does nothing.
    const auto selected = table ? table->indexPathForSelectedRow() : std::nullopt;
    if (!selected)
        return;
    auto cell = table->cellForRowAtIndexPath(*selected);
    if (!cell)
        return;
    const std::string answer = cell->textLabel()->text();
    const bool zeroOffered =
        std::find(m_options.begin(), m_options.end(), kNoneAnswer) != m_options.end();
    if (answer == kForgottenAnswer)
        forget();
    else if (!zeroOffered && answer == kOnceAnswer)
        zeroTime();
    else if (!zeroOffered && answer == kTwiceAnswer)
        m_type == kFirstMonth ? once() : onceWithLate();
    else if (zeroOffered && answer == kNoneAnswer)
        zeroTime();
    else if (zeroOffered && answer == kOnceAnswer)
        singleOnce();
    else if (zeroOffered && answer == kTwiceAnswer)
        twice();
}

// Keeps m_oldMenStartDate as the review's last input start, so the month before is measured from
// the same period; then the review steps back.
void UpdateTooLateMonthController::zeroTime()
{
    if (auto review = delegate()) {
        review->setLastInputStartDate(m_oldMenStartDate);
        review->monthDataIsFilled();
    }
}

// Marks the month forgotten and clears the review's last month date before stepping back. Detail
// screens opened later read this flag through forgottenByReview.
void UpdateTooLateMonthController::forget()
{
    if (auto review = delegate()) {
        review->setOneMonthIsForgotten(true);
        review->setLastMonthDate(std::nullopt);
        review->monthDataIsFilled();
    }
}

// False when there is no delegate.
bool UpdateTooLateMonthController::forgottenByReview() const
{
    auto review = delegate();
    return review && review->oneMonthIsForgotten();
}

// Pushes the detail screen first and then sets it up. The type setters read the review's month
// through this screen as delegate, so setDelegate must come before them. Without m_oldMenStartDate
// the detail screen gets no header or type. m_controller keeps a strong reference to the latest
// detail screen.
void UpdateTooLateMonthController::showDetail(bool nextMonthIsForgotten, int32_t periodCount,
                                              int32_t detailType, bool onlyPeriod)
{
    auto detail = ZolViewController::controllerInstance<UpdateTooLateMonthDetailController>();
    detail->setDelegate(std::static_pointer_cast<UpdateTooLateMonthDetailControllerDelegate>(
        std::static_pointer_cast<UpdateTooLateMonthController>(sharedController())));
    m_controller = detail;
    if (auto navigation = navigationController())
        navigation->pushViewController(detail, true);
    detail->setNextMonthIsForgotten(nextMonthIsForgotten);
    detail->setPeriodCount(periodCount);
    if (!m_oldMenStartDate)
        return;
    // kLaterPeriod selects the later-period header; otherwise onlyPeriod chooses between the
    // single-period and earliest-period headers.
    if (detailType == UpdateTooLateMonthDetailController::kLaterPeriod)
        detail->setLateTypeByLastMenDate(*m_oldMenStartDate);
    else if (onlyPeriod)
        detail->setEarlyTypeSingleTextByLastMenDate(*m_oldMenStartDate);
    else
        detail->setEarlyTypeByLastMenDate(*m_oldMenStartDate);
}

void UpdateTooLateMonthController::showEarlyTypeDetailScreen()
{
    // Count 0 with the earliest type means the detail screen, once uploaded, finishes the month
    // instead of opening a second screen.
    showDetail(forgottenByReview(), 0, UpdateTooLateMonthDetailController::kEarliestPeriod, false);
}

void UpdateTooLateMonthController::once()
{
    showEarlyTypeDetailScreen();
}

void UpdateTooLateMonthController::singleOnce()
{
    showDetail(forgottenByReview(), 1, UpdateTooLateMonthDetailController::kEarliestPeriod, true);
}

void UpdateTooLateMonthController::twice()
{
    // Count 2 with the later type makes the detail screen, after its upload, call
    // showSecondDetailScreenWithUpdatedStartDate, which replaces it with the earlier period's
    // screen.
    showDetail(forgottenByReview(), 2, UpdateTooLateMonthDetailController::kLaterPeriod, false);
}

void UpdateTooLateMonthController::onceWithLate()
{
    // Passes false as the forgotten flag whatever the review holds, so this detail screen always
    // measures its cycle against m_oldMenStartDate.
    showDetail(false, 0, UpdateTooLateMonthDetailController::kLaterPeriod, false);
}

// The table of answers.

int UpdateTooLateMonthController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int UpdateTooLateMonthController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_options.size());
}

std::shared_ptr<ui::TableViewCell>
UpdateTooLateMonthController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                    const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    const auto row = static_cast<size_t>(indexPath.row);
    // A row past the end of m_options gets an empty label instead of indexing out of range.
    cell->textLabel()->setText(row < m_options.size() ? m_options[row] : std::string());
    // Reused cells get their check mark again from the table's selection, so a recycled cell never
    // keeps another row's mark.
    const auto selected = tableView.indexPathForSelectedRow();
    cell->setAccessoryType(selected == indexPath ? ui::TableViewCellAccessoryType::Checkmark
                                                 : ui::TableViewCellAccessoryType::None);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void UpdateTooLateMonthController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath)
{
    // Clears marks on visible cells only; cells scrolled into view later get theirs from
    // cellForRowAtIndexPath. The table's own selection, which confirm reads, stays as it is.
    for (const auto& cell : tableView.visibleCells())
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
}

ui::ViewRef UpdateTooLateMonthController::viewForHeaderInSection(ui::TableView& tableView, int)
{
    // m_content is empty until a setup method has run.
    return review::headerView(tableView, m_content);
}

std::optional<double>
UpdateTooLateMonthController::heightForHeaderInSection(ui::TableView& tableView, int)
{
    return review::headerHeight(tableView, m_content);
}

ui::ViewRef UpdateTooLateMonthController::viewForFooterInSection(ui::TableView& tableView, int)
{
    return review::footerView(tableView, zol::localize(kFooter));
}

std::optional<std::string> UpdateTooLateMonthController::titleForFooterInSection(ui::TableView&,
                                                                                 int)
{
    return zol::localize(kFooter);
}

// What the detail screens ask.

void UpdateTooLateMonthController::showSecondDetailScreenWithUpdatedStartDate(ns::Date startDate)
{
    // The newly entered later start becomes the following period for the earlier detail screen, so
    // that screen's cycle is measured against it. The finished screen is popped without animation
    // before the next one is pushed.
    m_oldMenStartDate = startDate;
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(false);
    showEarlyTypeDetailScreen();
}

void UpdateTooLateMonthController::monthDataIsFilled()
{
    if (auto review = delegate())
        review->monthDataIsFilled();
}

std::optional<ns::Date> UpdateTooLateMonthController::confirmingMonth() const
{
    auto review = delegate();
    return review ? review->confirmingMonth() : std::nullopt;
}

void UpdateTooLateMonthController::setLastInputStartDate(std::optional<ns::Date> date)
{
    if (auto review = delegate()) {
        review->setLastMonthDate(date);
        review->setLastInputStartDate(date);
    }
}

std::optional<ns::Date> UpdateTooLateMonthController::startDateLimit() const
{
    auto review = delegate();
    return review ? review->startDateLimit() : std::nullopt;
}

std::optional<ns::Date> UpdateTooLateMonthController::endDateLimit() const
{
    auto review = delegate();
    return review ? review->endDateLimit() : std::nullopt;
}

void UpdateTooLateMonthController::setStartDateLimit(std::optional<ns::Date> date)
{
    if (auto review = delegate())
        review->setStartDateLimit(date);
}

void UpdateTooLateMonthController::setEndDateLimit(std::optional<ns::Date> date)
{
    if (auto review = delegate())
        review->setEndDateLimit(date);
}
