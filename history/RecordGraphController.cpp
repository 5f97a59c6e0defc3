/*
 * Shows one cycle's recorded symptoms as a scrolling table of chart rows, under a title box whose
 * arrows step to the earlier or later cycle. viewDidLoad takes the service's current cycle, builds
 * the title box, divider and table, and asks the server for that cycle's symptoms with type "cur".
 * The arrows ask again from the shown cycle's start with "pre" or "post". handleReply swaps in the
 * cycle the reply names, refills m_symptomDateDict (symptom key to date and value pairs), then
 * reloads the table and the title. Rows come from the weakly held delegate's symptomArray,
 * followed by blank padding rows.
 */
#include "history/RecordGraphController.h"

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "framework/UIImage+MCCategory.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "history/HistoryRequest.h"
#include "history/RecordListViewController.h"
#include "history/SymtomChartCell.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"

namespace {

// Blank padding rows use their own reuse identifier, so a dequeued blank cell is never mistaken
// for a chart cell.
constexpr const char* kEmptyCell = "EmptyCell";
// Padding rows appended after the symptom rows: with 12 symptoms the table has 14 rows.
constexpr int kEmptyRows = 2;
// How long the failure, no-earlier and no-later messages stay on screen.
constexpr double kMessageSeconds = 2;
// Extra points added to the table's content height in viewWillAppear, so the last rows can scroll
// further up.
constexpr double kExtraScroll = 50;
// The table starts this far below the divider's top.
constexpr double kTableGap = 10;

} // namespace

// Order matters: reply column n (1-based) maps to keys[n - 1], so column 1 is "temperature" and
// column 2 is "has_sex". The 30 keys match the column limit in handleReply.
const std::vector<std::string>& RecordGraphController::columnKeys()
{
    static const std::vector<std::string> keys = {"temperature",
                                                  "has_sex",
                                                  "progesterone",
                                                  "cold",
                                                  "dysmenorrhea",
                                                  "gore",
                                                  "acne",
                                                  "bloating",
                                                  "hands_feet_cold",
                                                  "urination",
                                                  "constipation",
                                                  "fatigue",
                                                  "diarrhoea",
                                                  "neckache",
                                                  "stomachache",
                                                  "low_back_pain",
                                                  "backache",
                                                  "color_spot",
                                                  "dark_blood",
                                                  "bright_red_blood",
                                                  "dizzy",
                                                  "headache",
                                                  "naupathia",
                                                  "sleepy",
                                                  "breast_tenderness",
                                                  "swelling_of_the_legs_and_feet",
                                                  "dry_eyes",
                                                  "nasitis",
                                                  "pharyngolaryngitis",
                                                  "spotting_bleeding"};
    return keys;
}

RecordGraphController::RecordGraphController() = default;

RecordGraphController::RecordGraphController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

// The controller as a shared pointer, which the table's data source and delegate, the button
// targets, the requests and the cells all take.
std::shared_ptr<RecordGraphController> RecordGraphController::self() const
{
    return std::static_pointer_cast<RecordGraphController>(sharedController());
}

void RecordGraphController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("图表"));
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    setupBackBarButtonItem();
    // An empty cycle stands in, so later code can dereference m_curMens. Without a start date no
    // request is sent and the title stays blank.
    m_curMens = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (!m_curMens)
        m_curMens = std::make_shared<MenstruationObject>();
    m_symptomDateDict.clear();
    buildTitleBox();
    // With the divider's top at 47 and the gap of 10, the table starts at 57.
    auto divider = std::make_shared<ui::View>(ui::Rect(0, 47, 320, 1));
    divider->setBackgroundColor(ui::Color::rgb(203 / 255.0, 203 / 255.0, 203 / 255.0));
    m_symptomTable = std::make_shared<UITableViewEx>(
        ui::Rect(0, rz::top(*divider) + kTableGap, 320, Utility::viewHeight() - 86),
        ui::TableViewStyle::Plain);
    m_symptomTable->setScrollEnabled(true);
    m_symptomTable->setSeparatorColor(ui::Color::clearColor());
    m_symptomTable->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    const auto screen = self();
    m_symptomTable->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_symptomTable->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    view()->addSubview(divider);
    view()->addSubview(m_titleBox);
    view()->addSubview(m_symptomTable);
    // The first load asks with "cur". A refused "cur" reply shows no message, since only "pre" and
    // "post" have one.
    if (m_curMens->startDate())
        requestAllSymptom(*m_curMens->startDate(), "cur");
}

void RecordGraphController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    if (!m_symptomTable)
        return;
    m_symptomTable->reloadData();
    // m_tag picks a row to bring to the top each time the screen shows. Negative values, or values
    // past the symptom rows plus padding, skip the scroll.
    if (m_tag >= 0 && m_tag < numberOfRowsInSection(*m_symptomTable, 0))
        m_symptomTable->scrollToRowAtIndexPath(ui::IndexPath::forRow(m_tag, 0),
                                               ui::TableViewScrollPosition::Top, true);
    ui::Size size = m_symptomTable->contentSize();
    size.height += kExtraScroll;
    m_symptomTable->setContentSize(size);
}

// Returns to the second screen on the navigation stack: with four screens it pops to the one at
// index 1. With fewer than two screens it pops just one.
void RecordGraphController::backToPreScreen()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    if (stack.size() >= 2)
        navigation->popToViewController(stack[1], true);
    else
        navigation->popViewControllerAnimated(true);
}

// Left arrow at x 0, right arrow at x 276, date label at x 95. refreshTitle runs here, so
// m_curMens must already be set.
void RecordGraphController::buildTitleBox()
{
    m_titleBox = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 37));
    const auto screen = self();
    m_titleLeft = std::make_shared<ui::Button>(ui::Rect(0, 0, 48, 38), ui::ButtonType::Custom);
    m_titleLeft->setImage(
        mccategory::imageNamedMC("MonthKit.bundle/Images/calendar/Month Calendar Left Arrow"),
        ui::kControlStateNormal);
    m_titleLeft->addTarget(screen, &RecordGraphController::onPreMensClicked,
                           ui::kControlEventTouchUpInside);
    m_titleRight = std::make_shared<ui::Button>(ui::Rect(276, 0, 48, 38), ui::ButtonType::Custom);
    m_titleRight->setImage(
        mccategory::imageNamedMC("MonthKit.bundle/Images/calendar/Month Calendar Right Arrow"),
        ui::kControlStateNormal);
    m_titleRight->addTarget(screen, &RecordGraphController::onNextMensClicked,
                            ui::kControlEventTouchUpInside);
    m_titleDate = std::make_shared<ui::Label>(ui::Rect(95, 0, 200, 50));
    m_titleDate->setBackgroundColor(ui::Color::clearColor());
    m_titleDate->setFont(ui::Font::systemFont(14));
    m_titleDate->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_titleDate->setNumberOfLines(0);
    refreshTitle();
    m_titleBox->addSubview(m_titleLeft);
    m_titleBox->addSubview(m_titleRight);
    m_titleBox->addSubview(m_titleDate);
}

void RecordGraphController::refreshTitle()
{
    // Does nothing until the label exists and the cycle has a start date.
    if (!m_titleDate || !m_curMens || !m_curMens->startDate())
        return;
    const std::string format = zol::localize("yyyy年MM月dd日");
    // A cycle with a nonzero length ends at its calculated end. A zero or missing length uses the
    // bleeding end date. A missing end leaves the second line empty.
    const auto end = m_curMens->cycle().value_or(0) != 0 ? m_curMens->calculatedEndDate()
                                                         : m_curMens->bloodEndDate();
    // The \r\n splits the start and end onto two lines; the label allows any number of lines.
    m_titleDate->setText(ns::format(zol::localize("周期：%@~\r\n%@"),
                                    zol::formatTo(*m_curMens->startDate(), format),
                                    end ? zol::formatTo(*end, format) : std::string()));
}

// Each request shows a spinner, and both outcomes dismiss it. The date goes out as separate year,
// month and day numbers. The type is captured and passed on to handleReply, which picks the
// message from it.
void RecordGraphController::requestAllSymptom(ns::Date date, const std::string& type)
{
    showMessageWithSpinner("");
    const ns::Date local = date;
    history::post<RecordGraphController>(
        self(), kPath,
        [local, type](ns::Dictionary& parameters) {
            parameters.set("year", ns::format("%d", zol::yearValue(local)));
            parameters.set("month", ns::format("%d", zol::monthValue(local)));
            parameters.set("date", ns::format("%d", zol::dayValue(local)));
            parameters.set("type", type);
        },
        zol::localize("all symptom data"),
        [type](RecordGraphController& graph, const ns::Value& reply) {
            graph.dismissHud();
            graph.handleReply(reply, type);
        },
        [](RecordGraphController& graph, const ns::Error&) {
            graph.dismissHud();
            graph.showLongMessage(zol::localize(kFailedText), kMessageSeconds);
        });
}

void RecordGraphController::handleReply(const ns::Value& reply, const std::string& type)
{
    // A null accepted dictionary is handled as a refusal below.
    const ns::Dictionary* accepted = history::accepted(reply);
    // The cycle the reply is about: "menstruations"' first entry, else "menstruation".
    std::shared_ptr<MenstruationObject> cycle;
    if (accepted) {
        MenArray listed = request::parseMenstruation(*accepted);
        if (!listed.empty()) {
            cycle = listed.front();
        } else if (!accepted->contains("menstruations")) {
            const ns::Value single = accepted->get("menstruation");
            if (single.ifDictionary()) {
                ns::Dictionary wrapped;
                wrapped.set("menstruations", ns::Array{single});
                MenArray parsed = request::parseMenstruation(wrapped);
                if (!parsed.empty())
                    cycle = parsed.front();
            }
        }
    }
    // A success without a cycle cannot be drawn: the shown cycle stays, as for a refusal.
    if (!accepted || !cycle || !cycle->startDate()) {
        if (type == "pre")
            showMessage(zol::localize(kNoEarlierText), kMessageSeconds, view().get());
        else if (type == "post")
            showMessage(zol::localize(kNoLaterText), kMessageSeconds, view().get());
        return;
    }
    // The symptom map is cleared only once a usable cycle has arrived, so a failed step keeps the
    // old charts.
    m_symptomDateDict.clear();
    const ns::Value symptoms = accepted->get("symptoms");
    if (const ns::Array* rows = symptoms.ifArray()) {
        for (const ns::Value& row : *rows) {
            const ns::Array* cells = row.ifArray();
            // Each row must start with a date string. Rows that are not arrays, are empty, or lack
            // that string are skipped.
            if (!cells || cells->empty() || !(*cells)[0].isString())
                continue;
            const std::string recordDate = (*cells)[0].stringValue();
            // Columns past 30, or past the row's own length, are ignored: a row of 5 cells feeds
            // columns 1 to 4 only.
            for (int column = 1; column <= 30 && static_cast<size_t>(column) < cells->size();
                 ++column)
                parseSymptomWithIdx(column, (*cells)[static_cast<size_t>(column)], recordDate);
        }
    }
    // The shown cycle is replaced only now, so the next arrow tap steps from the new cycle's
    // start.
    m_curMens = cycle;
    if (m_symptomTable)
        m_symptomTable->reloadData();
    refreshTitle();
}

void RecordGraphController::parseSymptomWithIdx(int index, const ns::Value& value,
                                                const std::string& recordDate)
{
    // Accepts only indexes 1 to 30, the size of columnKeys.
    if (value.isNil() || index < 1 || index > static_cast<int>(columnKeys().size()))
        return;
    // Zero or negative values are dropped. For example, value 2 in column 2 appends (date, 2)
    // under "has_sex".
    const int64_t number = value.integerValue();
    if (number <= 0)
        return;
    m_symptomDateDict[columnKeys()[static_cast<size_t>(index - 1)]].emplace_back(recordDate,
                                                                                 number);
}

void RecordGraphController::onPreMensClicked()
{
    // Sends the shown cycle's start with the direction; which cycle comes back is decided by the
    // reply.
    if (m_curMens && m_curMens->startDate())
        requestAllSymptom(*m_curMens->startDate(), "pre");
}

void RecordGraphController::onNextMensClicked()
{
    if (m_curMens && m_curMens->startDate())
        requestAllSymptom(*m_curMens->startDate(), "post");
}

int RecordGraphController::numberOfRowsInSection(ui::TableView&, int)
{
    // The delegate is held weakly; once it is gone, only the padding rows remain.
    auto list = m_delegate.lock();
    return (list ? static_cast<int>(list->symptomArray().size()) : 0) + kEmptyRows;
}

std::shared_ptr<ui::TableViewCell>
RecordGraphController::cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& indexPath)
{
    const auto background = UITableViewEx::skinBackgroundColor();
    auto list = m_delegate.lock();
    const int row = indexPath.row;
    // Rows past symptomArray, or every row when there is no delegate, get a plain cell that cannot
    // be selected.
    if (!list || row < 0 || row >= static_cast<int>(list->symptomArray().size())) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kEmptyCell);
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kEmptyCell);
        cell->setBackgroundColor(background);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<SymtomChartCell>(
        tableView.dequeueReusableCellWithIdentifier(SymtomChartCell::kIdentifier));
    // A reused chart cell first has the icons of its previous row removed.
    if (cell)
        cell->removeIcons();
    else
        cell = std::make_shared<SymtomChartCell>(ui::TableViewCellStyle::Default,
                                                 SymtomChartCell::kIdentifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    // Each chart cell gets this controller as its delegate and its row index.
    cell->setDelegate(self());
    cell->setCellIdx(row);
    Utility::makeCommonPropertyCell(*cell, tableView, row, indexPath.section);
    cell->setBackgroundColor(background);
    return cell;
}
