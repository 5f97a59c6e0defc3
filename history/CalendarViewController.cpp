/*
 * Runs the intimacy calendar page. viewDidLoad builds the month calendar, the legend and the
 * pop-up, then asks for the current month's marks; the replies fill m_historyDict, keyed by
 * daymarks::dayKey, and calendarMonthView reads that map back on every calendar reload. A day tap
 * first passes a reachability check through the host, or through the page when it has none, and
 * then either refuses a future day, clears an existing mark, or opens the pop-up. A pop-up choice
 * writes the mark locally before uploadSymptom sends it, and a refused upload puts the old mark
 * back. m_monthChanged is set from the start of a month change until it finishes, so taps in
 * between are dropped; each month fetch pushes a host spinner that dismissParentHud later ends.
 */
#include "history/CalendarViewController.h"

#include <string>
#include <utility>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Perform.h"
#include "framework/CalendarPickerView.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/ProgressHUD.h"
#include "framework/UITableViewEx.h"
#include "history/CalendarPageHost.h"
#include "history/CalendarReloadTimer.h"
#include "history/DayMarks.h"
#include "history/HistoryRequest.h"
#include "history/IntimacyPopUp.h"
#include "history/IntimateLegendView.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr const char* kTitle = "日历";
constexpr const char* kOfflineText = "网络出错、联网失败，无法修改数据";
constexpr const char* kFutureText = "未来日期，不能记录亲密时刻";
constexpr const char* kRemovedText = "已经移除，再次点击记录";
constexpr const char* kRefusedText = "通信失败，请重试";
constexpr double kMessageSeconds = 2;
constexpr double kRefusedSeconds = 2.5;
constexpr int32_t kChoiceFontSize = 15;
// The pop-up's middle: the middle of the screen area, less the bars' 64 points.
constexpr int32_t kPopUpLift = 44 + 20;

// Maps the pop-up's tag to its confirmation text; any tag other than kNoProtection or kCondom,
// including one out of range, gets the third text.
const char* choiceText(int tag)
{
    switch (tag) {
    case IntimacyPopUp::kNoProtection: return "已记录亲密时刻（无措施），再次点击移除";
    case IntimacyPopUp::kCondom: return "已记录亲密时刻（避孕套），再次点击移除";
    default: return "已记录亲密时刻（避孕药），再次点击移除";
    }
}

// The intimacy codes this page knows; a value of another set (the day record's bit set) shows
// no mark rather than a wrong one.
int knownCode(const ns::Value& value)
{
    // The range check runs on the 64-bit value before narrowing, so a very large code cannot wrap
    // into the accepted range.
    const int64_t code = value.integerValue();
    return code >= 0 && code <= IntimacyPopUp::kPill ? static_cast<int>(code) : 0;
}

} // namespace

CalendarViewController::CalendarViewController() : CalendarViewController(std::nullopt) {}

CalendarViewController::CalendarViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    setTitle(zol::localize(kTitle));
}

CalendarViewController::~CalendarViewController() = default;

// static_pointer_cast does no check, so the shared controller must really be this page; every weak
// pointer captured in the callbacks below comes from here.
std::shared_ptr<CalendarViewController> CalendarViewController::self() const
{
    return std::static_pointer_cast<CalendarViewController>(sharedController());
}

// Life cycle.

void CalendarViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize(kTitle));
    setupBackBarButtonItem();
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());

    // The page is both delegate and data source: each reload calls back into calendarMonthView,
    // which reads m_historyDict, so this first reload shows no marks.
    const auto page = self();
    m_monthView = MCCalendarMonthView::create(true);
    m_monthView->setMenstruationCalendar(true);
    m_monthView->setDelegate(std::static_pointer_cast<MCCalendarMonthViewDelegate>(page));
    m_monthView->setDataSource(std::static_pointer_cast<MCCalendarMonthViewDataSource>(page));
    view()->addSubview(m_monthView);
    m_monthView->reload();
    view()->addSubview(std::make_shared<IntimateLegendView>(kLegendFrame));

    // On the day of registration the history is not there yet: the current cycle stands in.
    const ns::Value lead = RegisterLeadDateSave::getFromSystem().value();
    // Only a stored lead date that is a date and falls on today takes this path; any other value
    // leaves the calendar's cycles to whoever sets them through monthView().
    if (lead.isDate() && zol::isToday(lead.asDate())) {
        if (auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx()) {
            // The stored cycle is wrapped in a one-element list, forcastMenstruation works on that
            // list, and the list is then moved into the calendar.
            MenArray cycles{stored};
            MenstruationService::sharedMenstruationService()->forcastMenstruation(cycles);
            m_monthView->setMenArray(std::move(cycles));
            m_monthView->reload();
        }
    }
    // Emptied before the first fetch, whose accepted reply fills it.
    m_historyDict.clear();
    requestForIntimate(ns::Date::now());
    buildPopView();
    ns::log("screenshot -once CalendarViewController.png");
}

void CalendarViewController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // Only a parent that is a CalendarPageHost is asked; a plain parent, or no parent, is left
    // alone.
    if (auto host = std::dynamic_pointer_cast<CalendarPageHost>(m_parent.lock()))
        host->toggleSegment(false);
}

void CalendarViewController::backToPreScreen()
{
    dismissViewControllerAnimated(true);
}

unsigned long long CalendarViewController::supportedInterfaceOrientations() const
{
    return ui::kInterfaceOrientationMaskPortrait | ui::kInterfaceOrientationMaskPortraitUpsideDown;
}

bool CalendarViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait ||
           orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

void CalendarViewController::dismissParentHud()
{
    // Each weak handle is locked and passed on even if its spinner has already gone; the list is
    // then emptied, so this page dismisses each spinner at most once.
    for (const auto& spinner : m_parentSpinners)
        ZolViewController::dismissSpinner(spinner.lock());
    m_parentSpinners.clear();
}

void CalendarViewController::say(const char* text, double seconds)
{
    showMessage(zol::localize(text), seconds, view().get());
}

// The month calendar.

std::vector<int> CalendarViewController::calendarMonthView(MCCalendarMonthView&,
                                                           ns::Date marksFromDate, ns::Date)
{
    // Each grid cell's mark is looked up by its day key. A day the server never reported gives 0,
    // and so does an explicit 0 (a removed mark).
    return daymarks::marksFrom(marksFromDate, [this](const std::string& key) {
        auto found = m_historyDict.find(key);
        return found == m_historyDict.end() ? 0 : found->second;
    });
}

void CalendarViewController::calendarMonthViewMonthWillChange(MCCalendarMonthView&, ns::Date, bool)
{
    // Raised while the calendar moves to another month; the tap callback in
    // calendarMonthViewDidSelectDate drops taps while it is set.
    m_monthChanged = true;
    ns::log("month will change");
}

void CalendarViewController::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date date,
                                                             bool)
{
    // Cleared first, so taps count again once the new month shows. The host spinner is pushed
    // before the fetch so that its reply or its failure can dismiss it.
    m_monthChanged = false;
    if (auto host = m_parent.lock())
        m_parentSpinners.push_back(host->showEmptySpinnner());
    // The calendar hands out a calendar date, and localDay turns it into the local day that
    // requestForIntimate reads the month and year from.
    requestForIntimate(daymarks::localDay(date));
    view()->setNeedsDisplay();
    m_monthView->setNeedsDisplay();
    ns::log("month did change");
}

void CalendarViewController::calendarMonthViewDidSelectDate(MCCalendarMonthView& monthView,
                                                            ns::Date date)
{
    // Weak captures: the reachability answer may come after the page or the calendar is gone, and
    // the callback then does nothing.
    std::weak_ptr<CalendarViewController> weak = self();
    std::weak_ptr<MCCalendarMonthView> calendar =
        std::static_pointer_cast<MCCalendarMonthView>(monthView.shared_from_this());
    // Embedded in its host, the page has no navigation view of its own: the host says it.
    auto host = m_parent.lock();
    ZolViewController& gate = host ? *host : static_cast<ZolViewController&>(*this);
    gate.networkReachable(
        [weak, calendar, date] {
            auto page = weak.lock();
            auto shown = calendar.lock();
            // The tap that switches to the neighbouring month is no choice of a day.
            if (!page || !shown || page->m_monthChanged)
                return;
            page->m_selectedDate = date;
            const ns::Date local = daymarks::localDay(date);
            shown->selectDate(date);
            // Later than one second before tomorrow's midnight means any day after today, while
            // today itself passes. For example, tomorrow at 00:00 local is later than today at
            // 23:59:59, so the tap is refused.
            if (zol::isLaterThan(local, zol::tomorrowMidnight().addingTimeInterval(-1))) {
                page->say(kFutureText, kMessageSeconds);
                shown->reload();
                return;
            }
            const std::string key = daymarks::dayKey(date);
            auto found = page->m_historyDict.find(key);
            // A day holding a nonzero mark is cleared without the pop-up. The map is zeroed and
            // the calendar redrawn first, then the upload sends 0 together with the removed code,
            // so a refused upload can restore it.
            if (found != page->m_historyDict.end() && found->second != 0) {
                const int removed = found->second;
                found->second = 0;
                shown->reload();
                page->uploadSymptom(date, 0, removed);
                page->say(kRemovedText, kMessageSeconds);
                return;
            }
            // The pop-up shows the tapped day's local date in the localized month-day pattern. The
            // calendar takes no taps until onCancelClicked enables them again.
            page->setShadowText(zol::formatTo(local, zol::localize("M月d日")));
            page->m_popUp->showIn(*page->view());
            shown->setUserInteractionEnabled(false);
        },
        zol::localize(kOfflineText));
}

// Requests.

void CalendarViewController::requestForIntimate(ns::Date date)
{
    // Reset on every fetch. The first accepted reply after it arms the reload timer, and any
    // further accepted reply before the next fetch only ends the spinners.
    m_isUpdated = false;
    // The month and year are read from the date as given, not through daymarks::localDay, so
    // callers pass a local day: either now, or localDay of a calendar date.
    const int month = zol::monthValue(date);
    const int year = zol::yearValue(date);
    history::post<CalendarViewController>(
        self(), kMonthPath,
        [month, year](ns::Dictionary& parameters) { history::addMonth(parameters, year, month); },
        "mensntruation : ",
        [](CalendarViewController& page, const ns::Value& reply) {
            const ns::Dictionary* dictionary = history::accepted(reply);
            // A reply that is not accepted leaves the marks as they were and only ends the
            // spinners.
            if (!dictionary) {
                page.dismissParentHud();
                return;
            }
            const ns::Value data = dictionary->get("symptom_data");
            // Anything but an array becomes an empty list. The map is only added to, so days
            // missing from this reply keep their earlier marks.
            page.m_symptonDates = data.isArray() ? data.asArray() : ns::Array();
            for (const ns::Value& element : page.m_symptonDates) {
                // [day, code]; anything else is skipped, and a null code keeps the day's mark.
                const ns::Array* pair = element.ifArray();
                if (!pair || pair->size() < 2 || !(*pair)[0].isString() || (*pair)[1].isNil())
                    continue;
                // The day string becomes the key as it stands, so calendarMonthView finds it only
                // if it matches daymarks::dayKey's format.
                page.m_historyDict[(*pair)[0].asString()] = knownCode((*pair)[1]);
            }
            if (page.m_isUpdated) {
                page.dismissParentHud();
                return;
            }
            page.m_isUpdated = true;
            std::weak_ptr<CalendarViewController> weak = page.self();
            // On this path the spinners stay up until onIntimateTimer runs and dismisses them.
            calendarreload::armReloadTimer(page.m_monthView, [weak] {
                if (auto later = weak.lock())
                    later->onIntimateTimer();
            });
        },
        [](CalendarViewController& page, const ns::Error&) { page.dismissParentHud(); });
}

void CalendarViewController::onIntimateTimer()
{
    // Besides the reload, this is the timer path's only point where the host spinners end;
    // m_monthView is checked before the reload.
    dismissParentHud();
    if (m_monthView)
        m_monthView->reload();
}

void CalendarViewController::uploadSymptom(ns::Date date, int andSex, int previous)
{
    // The key finds the local mark to undo, while recordDate is the untranslated form the server
    // receives.
    const std::string key = daymarks::dayKey(date);
    const std::string recordDate = daymarks::recordDate(date);
    // Undone only while the day still shows this change: a later tap is the user's word.
    auto undo = [key, andSex, previous](CalendarViewController& page) {
        auto found = page.m_historyDict.find(key);
        // Example: removing code 2 uploads 0 with previous 2. If the post fails while the day
        // still reads 0, the day goes back to 2; if the user has since chosen 1, the 1 stays.
        if (found != page.m_historyDict.end() && found->second == andSex) {
            found->second = previous;
            if (page.m_monthView)
                page.m_monthView->reload();
        }
        // The choice's or the removal's message may still be up: it goes at once, so that the
        // failure is not read under (or together with) a text it contradicts.
        if (page.isViewLoaded())
            ProgressHUD::hideAllHUDsForView(*page.view(), false);
        // The refusal is said whether or not the mark was restored.
        page.say(kRefusedText, kRefusedSeconds);
    };
    history::post<CalendarViewController>(
        self(), kUploadPath,
        [recordDate, andSex](ns::Dictionary& parameters) {
            parameters.set("record_date", recordDate);
            // has_sex goes as decimal text, 0 for a removal.
            parameters.set("has_sex", ns::format("%d", andSex));
        },
        "intimate : ",
        [undo](CalendarViewController& page, const ns::Value& reply) {
            // The same undo runs for a refused reply and for a transport error.
            if (!history::accepted(reply))
                undo(page);
        },
        [undo](CalendarViewController& page, const ns::Error&) { undo(page); });
}

void CalendarViewController::requestForMonth(ns::Date date)
{
    // Unlike requestForIntimate, the month and year come from the calendar date's own day, through
    // daymarks.
    const int month = daymarks::monthOf(date);
    const int year = daymarks::yearOf(date);
    std::weak_ptr<CalendarViewController> weak = self();
    // The cache key is filled with the year, then the month, in the order kStatusCacheKey's
    // placeholders take them.
    ZolHTTPClient::instance()->postPath(
        kStatusPath, ns::format(kStatusCacheKey, year, month),
        [month, year](ns::Dictionary& parameters) { history::addMonth(parameters, year, month); },
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            auto page = weak.lock();
            if (!page)
                return;
            // The spinners end on any reply that reaches a living page, before the reply is
            // checked.
            page->dismissParentHud();
            const ns::Data* bytes = responseObject.ifData();
            // Only raw bytes are parsed as JSON; any other reply object becomes an empty Value
            // before history::accepted sees it.
            const ns::Value reply = bytes ? nsdata_jsonparsing::JSONValue(*bytes) : ns::Value();
            const ns::Dictionary* dictionary = history::accepted(reply);
            if (!dictionary)
                return;
            page->m_menstruationArray = request::parseMenstruation(*dictionary);
            // The redraw is queued on the main thread without waiting, and checks again that the
            // page and its calendar still exist.
            ns::performOnMainThread(
                [weak] {
                    if (auto later = weak.lock(); later && later->m_monthView)
                        later->m_monthView->reload();
                },
                ns::WaitUntilDone::No);
        },
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {
            if (auto page = weak.lock())
                page->dismissParentHud();
        });
}

void CalendarViewController::reloadCalendar()
{
    // The selected day comes first; with none, today converted to a calendar date is used, or now
    // itself when that conversion gives nothing.
    requestForMonth(m_selectedDate.value_or(
        CalendarPickerView::toCalendarDate(ns::Date::now()).value_or(ns::Date::now())));
}

// The pop-up.

void CalendarViewController::buildPopView()
{
    std::weak_ptr<CalendarViewController> weak = self();
    // The callbacks capture the page weakly, so the pop-up does not keep the page alive; its
    // vertical middle is half the screen height less kPopUpLift.
    m_popUp = std::make_shared<IntimacyPopUp>(
        Utility::viewHeight() / 2 - kPopUpLift,
        [weak](int tag) {
            if (auto page = weak.lock())
                page->onPopButtonClicked(tag);
        },
        [weak] {
            if (auto page = weak.lock())
                page->onCancelClicked();
        });
}

void CalendarViewController::setShadowText(std::string_view text)
{
    if (m_popUp)
        m_popUp->setShadowText(text);
}

void CalendarViewController::onPopButtonClicked(int tag)
{
    // Without a selected day a choice does nothing, and the pop-up stays open.
    if (!m_selectedDate)
        return;
    // The local mark and the redraw come before the upload, which passes 0 as previous because the
    // pop-up opens only for a day with no mark.
    m_historyDict[daymarks::dayKey(*m_selectedDate)] = tag;
    m_monthView->reload();
    uploadSymptom(*m_selectedDate, tag, 0);
    showMessage(zol::localize(choiceText(tag)), kMessageSeconds, view().get(), kChoiceFontSize);
    onCancelClicked();
}

void CalendarViewController::onCancelClicked()
{
    // The calendar is reloaded and enabled again whether or not the pop-up exists.
    if (m_popUp)
        m_popUp->hide();
    m_monthView->reload();
    m_monthView->setUserInteractionEnabled(true);
}

std::shared_ptr<ui::ImageView> CalendarViewController::shadowView() const
{
    // These accessors give null until buildPopView has run.
    return m_popUp ? m_popUp->shadowView() : nullptr;
}

std::shared_ptr<ui::Label> CalendarViewController::dateLabel() const
{
    return m_popUp ? m_popUp->dateLabel() : nullptr;
}

std::shared_ptr<ui::Button> CalendarViewController::closeButton() const
{
    return m_popUp ? m_popUp->closeButton() : nullptr;
}
