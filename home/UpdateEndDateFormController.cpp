/*
 * Runs the end-date form: a calendar picker in a toolbar, whose chosen day and the stored record's
 * start date give the period length. setup reads the record and bounds the calendar during
 * construction. viewDidLoad wires the calendar delegate, the upload service and the cancel
 * notification, all of which need the shared form. toolbarOK checks the day and slides in a
 * confirmation panel whose ok button sends the update through the service. A success reply is
 * saved, refreshes the home screen and closes the form, while a failure only shows an alert.
 */
#include "home/UpdateEndDateFormController.h"

#include <utility>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/BrimolaActionSheet.h"
#include "framework/CalendarPickerView.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarHandler.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolSlideInView.h"
#include "home/HomeViewController.h"
#include "home/UpdateConfirmController.h"
#include "home/UserGuideService.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"

namespace {

constexpr const char* kTitle = "请输入月经结束日期";
constexpr const char* kSuccessText = "更新结束成功";
constexpr const char* kConfirmText = "你输入的月经结束日期是%@，因此月经长度是%d天（%@到%@）。";
constexpr const char* kShortDayFormat = "M月d日";
constexpr const char* kLongDayFormat = "yyyy年MM月dd日";
constexpr double kBackgroundAlpha = 0.5;

} // namespace

// The default constructor builds the base through the Deferred one and then runs init, which reads
// the record and makes the calendar.
UpdateEndDateFormController::UpdateEndDateFormController() : UpdateEndDateFormController(Deferred())
{
    init();
}

UpdateEndDateFormController::UpdateEndDateFormController(Deferred)
    : ZolToolbarPickerController(nullptr, Bar::Icons)
{}

UpdateEndDateFormController::~UpdateEndDateFormController() = default;

std::shared_ptr<UpdateEndDateFormController> UpdateEndDateFormController::self() const
{
    return std::static_pointer_cast<UpdateEndDateFormController>(sharedController());
}

void UpdateEndDateFormController::init()
{
    setup();
    // setup must run first, since it creates m_monthView, which becomes the content view.
    setContentView(m_monthView);
}

void UpdateEndDateFormController::setup()
{
    m_oldMenstruation = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    const ns::Date now = ns::Date::now();
    // The latest day is today, or start plus kLongestPeriodDays when that is not after today: an
    // old start caps the calendar at the longest period, a recent one at today.
    ns::Date latest = now;
    const auto start = m_oldMenstruation ? m_oldMenstruation->startDate() : std::nullopt;
    if (start) {
        const ns::Date longest = zol::dateByAddingDay(*start, kLongestPeriodDays);
        if (!(longest > now))
            latest = longest;
        // Only with a start date is the input preset to the latest day; without one it stays unset
        // and toolbarOK refuses.
        m_inputDate = latest;
    }
    // The calendar's own lower bound is the day after the record's last input. Its delegate is
    // set once the form is shared (viewDidLoad).
    m_monthView =
        CalendarPickerView::create(true, std::weak_ptr<MCCalendarMonthViewDelegate>(), latest);
    m_monthView->reload();
}

void UpdateEndDateFormController::viewDidLoad()
{
    ZolToolbarPickerController::viewDidLoad();
    const auto form = self();
    // Set here rather than in setup, because the shared form does not exist during construction.
    m_monthView->setDelegate(std::static_pointer_cast<MCCalendarMonthViewDelegate>(form));
    m_service = std::make_shared<UploadMenstruationService>(
        std::static_pointer_cast<UploadMenstruationServiceDelegate>(form));
    m_service->setShowHud(true);
    setBackgroundAlpha(kBackgroundAlpha);
    setToolbarTitle(zol::localize(kTitle));
    ns::log("screenshot -once UpdateEndDateFormController.png");
    // The block holds the form weakly, so the registration does not keep it alive; a cancel
    // notification only shows the tab bar again.
    ns::NotificationCenter::defaultCenter().addObserver(
        form, kCancelledNotification, form,
        [weak = std::weak_ptr<UpdateEndDateFormController>(form)](const ns::Notification&) {
            if (auto locked = weak.lock())
                locked->onToolbarCancel();
        });
}

int UpdateEndDateFormController::periodDays() const
{
    // Zero without a record or a start date, so texts and uploads then carry a length of 0.
    const auto start = m_oldMenstruation ? m_oldMenstruation->startDate() : std::nullopt;
    if (!start)
        return 0;
    return zol::daysBetweenDate_Zol(*start, m_inputDate);
}

std::string UpdateEndDateFormController::dayAndLengthText(const char* format) const
{
    // Empty until a day is chosen or preset; otherwise the format gets the long date and
    // periodDays.
    if (!m_inputDate)
        return std::string();
    return ns::format(zol::localize(format),
                      zol::formatTo(*m_inputDate, zol::localize(kLongDayFormat)), periodDays());
}

std::string UpdateEndDateFormController::confirmControllerText() const
{
    const auto start = m_oldMenstruation ? m_oldMenstruation->startDate() : std::nullopt;
    if (!start || !m_inputDate)
        return std::string();
    const std::string format = zol::localize(kShortDayFormat);
    const std::string end = zol::formatTo(*m_inputDate, format);
    // The end date fills the first and the last string slots, and the start fills the one between
    // them.
    return ns::format(zol::localize(kConfirmText), end, periodDays(), zol::formatTo(*start, format),
                      end);
}

void UpdateEndDateFormController::updateConfirm()
{
    const auto start = m_oldMenstruation ? m_oldMenstruation->startDate() : std::nullopt;
    if (!start)
        return;
    // A missing cycle is sent as 0. The reply comes back through one of the uploadService
    // overloads.
    m_service->updateEndDateWithStartDate(*start, periodDays(),
                                          static_cast<int>(m_oldMenstruation->cycle().value_or(0)));
}

void UpdateEndDateFormController::toolbarOK()
{
    const auto& earliest = m_monthView->minDate();
    const auto& latest = m_monthView->maxDate();
    // With no chosen day, a calendar without both bounds, or bounds in the wrong order, the form
    // reports that no day fits and cancels instead of confirming.
    if (!m_inputDate || !earliest || !latest || *latest < *earliest) {
        showMessageOnHome(kNoDayText);
        toolbarCancel();
        return;
    }

    auto panel = rz::instanceFromNib<BrimolaActionSheet>();
    if (!panel)
        return;
    // The panel is as tall as the calendar plus the toolbar, or the calendar alone when there is
    // no toolbar.
    rz::setHeight(*panel, rz::height(*m_monthView) + (toolbar() ? rz::height(*toolbar()) : 0));
    if (auto overview = panel->overview()) {
        overview->setText(confirmControllerText());
        overview->sizeToFit();
    }
    const auto form = self();
    if (auto ok = panel->okButton()) {
        ok->setTitle(zol::localize(kConfirmTitle), ui::kControlStateNormal);
        zol::addTarget(*ok, form, &UpdateEndDateFormController::updateConfirm);
    }
    if (auto wrong = panel->wrongButton()) {
        wrong->setTitle(zol::localize(kCancelTitle), ui::kControlStateNormal);
        zol::addTarget(*wrong, form, &UpdateEndDateFormController::closeActionSheet);
    }
    // A panel from an earlier tap is removed before the new one, so only one is on screen.
    if (m_slideInView)
        m_slideInView->removeFromSuperview();
    m_slideInView =
        std::make_shared<ZolSlideInView>(panel, std::weak_ptr<HotelSlideInViewDelegate>());
    m_slideInView->slideInInView(view());
}

void UpdateEndDateFormController::closeActionSheet()
{
    if (m_slideInView)
        m_slideInView->slideOut();
    // Cancelling the panel closes the whole form, not just the panel, and reports it on the home
    // screen.
    showMessageOnHome(kCancelledText);
    closeController();
}

void UpdateEndDateFormController::closeController()
{
    if (m_slideInView)
        m_slideInView->removeFromSuperview();
    // The view is removed only if it is loaded, so closing never loads it.
    if (isViewLoaded())
        view()->removeFromSuperview();
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->setHidden(false);
}

void UpdateEndDateFormController::onToolbarCancel()
{
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->setHidden(false);
}

void UpdateEndDateFormController::nextStep()
{
    // Without a navigation controller nothing is pushed. The text is set after the push;
    // setContent loads the confirmation's view itself, so the text is not lost.
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto confirm = std::make_shared<UpdateConfirmController>();
    navigation->pushViewController(confirm, true);
    confirm->setContent(confirmControllerText());
}

bool UpdateEndDateFormController::implements(Method method) const
{
    // Only these two calendar callbacks are reported as implemented.
    return method == Method::DidSelectDate || method == Method::MonthDidChange;
}

void UpdateEndDateFormController::calendarMonthViewDidSelectDate(MCCalendarMonthView& calendar,
                                                                 ns::Date date)
{
    // A day outside the calendar's bounds is replaced by the nearest bound before the selection is
    // read back.
    if (calendar.minDate() && date < *calendar.minDate())
        calendar.selectDate(*calendar.minDate());
    else if (calendar.maxDate() && date > *calendar.maxDate())
        calendar.selectDate(*calendar.maxDate());
    // The calendar hands out midnights in GMT; the record's start is a local midnight, so the
    // day is taken as the local day of the same date, or day counts and texts would be a day off
    // west of GMT.
    if (const auto selected = calendar.dateSelected())
        m_inputDate = CalendarPickerView::toNormalDate(selected);
}

void UpdateEndDateFormController::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date,
                                                                  bool)
{
    relayoutWithAnimation();
}

void UpdateEndDateFormController::finishUpdate(const ns::Dictionary& reply, const char* message)
{
    // The reply is saved first, so the home screen reads the new record when the refresh is
    // posted; the update count is raised before that post.
    Utility::parseAndSaveMenstruation(reply);
    UserGuideService::incurUpdateCountAndCheckIfResetModifyCover();
    ns::NotificationCenter::defaultCenter().post(kRefreshHomeScreenNotification, self());
    showMessageOnHome(message);
    closeController();
}

void UpdateEndDateFormController::uploadService(UploadMenstruationService&,
                                                const ns::Dictionary& succeed)
{
    finishUpdate(succeed, kSuccessText);
}

void UpdateEndDateFormController::uploadService(UploadMenstruationService&,
                                                const std::optional<ns::Error>&)
{
    // A failure leaves the form and the panel open for another try.
    alertWithMsg(zol::localize(kNetworkFailureText));
}

void UpdateEndDateFormController::showMessageWithSpinner(const std::optional<std::string>& message)
{
    auto hud = std::make_shared<ProgressHUD>(*view());
    view()->addSubview(hud);
    // With text the HUD shows it; with none, or an empty one, it shows only a square spinner. It
    // removes itself once hidden.
    if (message && !message->empty())
        hud->setLabelText(*message);
    else
        hud->setSquare(true);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
}

void UpdateEndDateFormController::dismissHud()
{
    // Returns early rather than loading the view just to look for a HUD.
    if (!isViewLoaded())
        return;
    if (auto hud = ProgressHUD::HUDForView(*view()))
        hud->hide(true);
}

void UpdateEndDateFormController::showMessageOnHome(const char* text)
{
    if (auto home = HomeViewController::shared())
        home->showMessage(zol::localize(text), kMessageSeconds, home->view().get());
}
