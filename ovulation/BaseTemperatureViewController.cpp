/*
 * Lets the user pick today's basal temperature on a two-column wheel, whole degrees and
 * hundredths, in Celsius or Fahrenheit, next to a date row, and saves it as a Celsius record.
 * viewDidLoad builds the wheel's rows and asks for today's record. The boxes, unit buttons and
 * wheel are built only when that reply arrives, so handlers that use them check for them first.
 * Turning the wheel edits the pending parts m_changeC and m_changeF; confirming a sheet turns them
 * into the stored TemperatureObj in both units, and cancelling resets them from it.
 */
#include "ovulation/BaseTemperatureViewController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/TemperatureObj.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/PickerView.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"

namespace {

constexpr int kWholeColumn = 0;
constexpr int kHundredthsColumn = 1;
constexpr int kLowestCelsius = 35;
constexpr int kHighestCelsius = 42;
constexpr int kLowestFahrenheit = 95;
constexpr int kHighestFahrenheit = 109;
constexpr int kHundredths = 100;
constexpr double kBoxFontSize = 71;
// Shown in the boxes until a temperature has been confirmed or the unit switched.
constexpr const char* kUnsetBox = "0";

// numberRows(35, 42, "%d") gives the eight rows "35" to "42"; numberRows(0, 99, "%02d") gives "00"
// to "99".
std::vector<std::string> numberRows(int first, int last, const char* format)
{
    std::vector<std::string> rows;
    for (int value = first; value <= last; ++value)
        rows.push_back(ns::format(format, value));
    return rows;
}

// Splits the text into whole and fractional parts at ".", so "36.50" gives {"36", "50"}; a part
// that is missing comes back as "".
std::array<std::string, 2> parts(const std::string& temperature)
{
    const std::vector<std::string> split =
        MoreFunctionsTool::getArrayFromThisSeparateString(temperature, ".");
    return {split.empty() ? std::string() : split[0], split.size() > 1 ? split[1] : std::string()};
}

// Where a number lies against the rows (which run upwards): on a row, below or above them all.
enum class Place { Within, Below, Above };

// Compares integer values, not texts, against the first row and row rowCount - 1, so rowCount may
// be shorter than the vector. Against the Celsius rows, "34" is Below and "43" is Above.
Place placeOf(const std::vector<std::string>& rows, const std::string& text, int rowCount)
{
    const int64_t value = ns::Value(text).integerValue();
    if (value < ns::Value(rows.front()).integerValue())
        return Place::Below;
    if (value > ns::Value(rows[static_cast<size_t>(rowCount - 1)]).integerValue())
        return Place::Above;
    return Place::Within;
}

// The row of the text, or the nearest one for a number outside the rows.
int nearestRow(const std::vector<std::string>& rows, const std::string& text, int rowCount)
{
    // Searches only the first rowCount rows, so a shortened hundredths column never yields a row
    // beyond its end.
    const auto end =
        rows.begin() + std::min<ptrdiff_t>(static_cast<ptrdiff_t>(rows.size()), rowCount);
    auto found = std::find(rows.begin(), end, text);
    if (found != end)
        return static_cast<int>(found - rows.begin());
    // "34" in the Celsius rows gives row 0, and "43" gives row 7, the last one.
    return placeOf(rows, text, rowCount) == Place::Below ? 0 : rowCount - 1;
}

} // namespace

BaseTemperatureViewController::BaseTemperatureViewController() = default;

BaseTemperatureViewController::~BaseTemperatureViewController() = default;

std::shared_ptr<BaseTemperatureViewController> BaseTemperatureViewController::screen() const
{
    return std::static_pointer_cast<BaseTemperatureViewController>(self());
}

void BaseTemperatureViewController::viewDidLoad()
{
    OvulationSuperClassViewController::viewDidLoad();
    setOvulationViewTitle("基础体温");
    view()->setBackgroundColor(ovulation::screenBackgroundColor());
    buildNewNavBar();
    initWithBaseViewData();
    // The rows are built before this request, because the reply's handler selects wheel rows from
    // them.
    getLastMessage();
    observePickerSheets();
}

void BaseTemperatureViewController::initWithBaseViewData()
{
    // Starts in Celsius with a full hundredths column, matching the C° button that is built "on".
    m_status = kCelsius;
    m_pickerCount = kHundredths;
    m_tempObj = std::make_shared<TemperatureObj>();
    const std::vector<std::string> hundredths = numberRows(0, kHundredths - 1, "%02d");
    // Both units share the same 100 hundredths rows; the whole rows run 35 to 42 (8 rows) for
    // Celsius and 95 to 109 (15 rows) for Fahrenheit.
    m_tempCDataArr = {numberRows(kLowestCelsius, kHighestCelsius, "%d"), hundredths};
    m_tempFDataArr = {numberRows(kLowestFahrenheit, kHighestFahrenheit, "%d"), hundredths};
}

void BaseTemperatureViewController::buildNewNavBar()
{
    buildRecordNavBar(kCancelTag, kSaveTag);
}

void BaseTemperatureViewController::getLastMessage()
{
    // Held weakly, so a reply that arrives after the screen is gone does nothing.
    std::weak_ptr<BaseTemperatureViewController> weak = screen();
    fetchToday(OvulationRecordRequest::kTemperatureType, [weak](const ns::Value& reply) {
        auto temperature = weak.lock();
        if (!temperature)
            return;
        // A reply that is not a dictionary, or whose value is neither text nor number, falls back
        // to kDefaultCelsius.
        std::string celsius = kDefaultCelsius;
        if (reply.isDictionary()) {
            const ns::Value value = reply.asDictionary().get(OvulationRecordRequest::kValueField);
            if (value.isString() || value.isNumber())
                celsius = value.stringValue();
        }
        // The temperature is taken before the views are built, because buildBaseController selects
        // the wheel's rows from it.
        temperature->takeCelsius(celsius);
        temperature->buildBaseView();
        temperature->buildBaseController();
    });
}

void BaseTemperatureViewController::takeCelsius(std::string celsius)
{
    // Fahrenheit is converted from the Celsius text before that text is moved into the object.
    m_tempObj->setTemperature_F(MoreFunctionsTool::getF_TemperatureFromC_Temperature(celsius));
    m_tempObj->setTemperature_C(std::move(celsius));
    // Both pending pairs are reset, so either unit's wheel opens on the temperature just taken.
    resetPendingParts();
}

void BaseTemperatureViewController::resetPendingParts()
{
    m_changeC = parts(m_tempObj->temperature_C());
    m_changeF = parts(m_tempObj->temperature_F());
}

void BaseTemperatureViewController::buildBaseView()
{
    m_dateTable = buildDateTable(80);
    const std::shared_ptr<BaseTemperatureViewController> temperature = screen();

    auto question = MoreFunctionsTool::buildLabelWithFrame(
        ui::Rect(13, rz::bottom(*m_dateTable) + 16, 150, 15), 15,
        MoreFunctionsTool::getColorFromRed(48, 48, 48, 1));
    question->setText(zol::localize("你的基础体温是多少："));
    view()->addSubview(question);

    // Each row of controls is placed below the previous one's bottom edge, so the layout follows
    // the date table's height.
    const double unitTop = rz::bottom(*question) + 20;
    m_cBtn = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(13, unitTop, 139, 27), "more_C_F_on",
                                                     "more_C_F_on", "C°", 15);
    m_fBtn = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(168, unitTop, 139, 27),
                                                     "more_C_F_off", "more_C_F_on", "F°", 15);
    // The tags double as the unit values, so changeTemperatureType reads the unit straight from
    // the sender.
    m_cBtn->setTag(kCelsius);
    m_fBtn->setTag(kFahrenheit);
    for (const auto& unit : {m_cBtn, m_fBtn}) {
        unit->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
        zol::addTarget(*unit, temperature, &BaseTemperatureViewController::changeTemperatureType);
        view()->addSubview(unit);
    }

    const double boxTop = rz::bottom(*m_cBtn) + 15;
    // Both boxes start as "0", which returnBack treats as no temperature entered yet.
    m_tempBtn1 = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(13, boxTop, 129, 120),
                                                         "more_input_box_off", "more_input_box_on",
                                                         kUnsetBox, kBoxFontSize);
    m_tempBtn2 = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(178, boxTop, 129, 120),
                                                         "more_input_box_off", "more_input_box_on",
                                                         kUnsetBox, kBoxFontSize);
    for (const auto& box : {m_tempBtn1, m_tempBtn2}) {
        box->setTitleColor(MoreFunctionsTool::getColorFromRed(251, 122, 0, 1),
                           ui::kControlStateNormal);
        zol::addTarget(*box, temperature, &BaseTemperatureViewController::changeTemperature);
        view()->addSubview(box);
    }

    auto point = std::make_shared<ui::ImageView>(ui::Image::named("more_point"));
    point->setFrame(ui::Rect(154, 236, 12, 12));
    view()->addSubview(point);
}

void BaseTemperatureViewController::buildBaseController()
{
    buildDatePicker(false);
    m_tempPick = std::make_shared<ui::PickerView>(ui::Rect(0, 176, 120, 280));
    const std::shared_ptr<BaseTemperatureViewController> temperature = screen();
    m_tempPick->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(temperature));
    m_tempPick->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(temperature));
    m_tempPick->setShowsSelectionIndicator(true);
    m_tempPick->reloadAllComponents();
    // The wheel opens on the stored Celsius temperature, or on the nearest rows when that
    // temperature lies outside them.
    const std::array<int, 2> rows = nearestRows(kCelsius, parts(m_tempObj->temperature_C()));
    m_tempPick->selectRow(rows[0], kWholeColumn, true);
    m_tempPick->selectRow(rows[1], kHundredthsColumn, true);
}

void BaseTemperatureViewController::returnBack(ui::Control& sender)
{
    if (sender.tag() == kCancelTag) {
        leaveScreen();
        return;
    }
    if (sender.tag() != kSaveTag)
        return;
    // A missing first box, because today's reply has not come yet, counts the same as one still
    // showing "0".
    if (!m_tempBtn1 ||
        m_tempBtn1->titleForState(ui::kControlStateNormal).value_or(kUnsetBox) == kUnsetBox) {
        showHint("请填写完所有信息");
        return;
    }
    // The record is always saved in Celsius, whichever unit is shown.
    saveRecord(OvulationRecordRequest::kTemperatureType, "", m_tempObj->temperature_C());
}

void BaseTemperatureViewController::confirmPicker(const ns::Notification&)
{
    if (!m_tempObj || !datePicker())
        return;
    // Whichever sheet was confirmed, both the picked date and the pending temperature are applied.
    takePickedDate();
    if (m_status == kCelsius) {
        // In Celsius the picked parts become the stored value and Fahrenheit follows by
        // conversion; {"36", "50"} is taken as "36.50".
        takeCelsius(ns::format("%@.%@", m_changeC[0], m_changeC[1]));
    } else {
        // In Fahrenheit the picked text is kept as is and Celsius is converted from it, while
        // m_changeF stays as picked.
        const std::string fahrenheit = ns::format("%@.%@", m_changeF[0], m_changeF[1]);
        m_tempObj->setTemperature_C(
            MoreFunctionsTool::getC_TemperatureFromF_Temperature(fahrenheit));
        m_tempObj->setTemperature_F(fahrenheit);
        m_changeC = parts(m_tempObj->temperature_C());
    }
    showParts(m_status);
}

void BaseTemperatureViewController::sheetCancelled()
{
    // Discards whatever was turned on the wheel, so its next opening starts from the stored
    // temperature.
    if (m_tempObj)
        resetPendingParts();
}

void BaseTemperatureViewController::showParts(int32_t unit)
{
    // Shows the pending parts rather than the stored TemperatureObj, so a unit switch shows
    // whatever that unit's pending pair holds.
    const std::array<std::string, 2>& shown = unit == kCelsius ? m_changeC : m_changeF;
    m_tempBtn1->setTitle(shown[0], ui::kControlStateNormal);
    m_tempBtn2->setTitle(shown[1], ui::kControlStateNormal);
}

void BaseTemperatureViewController::changeDate()
{
    if (!datePicker())
        return;
    // The temperature wheel is hidden so that it does not appear in the date sheet.
    if (m_tempPick)
        m_tempPick->setHidden(true);
    datePicker()->setHidden(false);
    openPickerSheet(datePicker(), "日期");
}

const std::array<std::vector<std::string>, 2>&
BaseTemperatureViewController::rowsOf(int32_t unit) const
{
    return unit == kCelsius ? m_tempCDataArr : m_tempFDataArr;
}

std::array<int, 2>
BaseTemperatureViewController::nearestRows(int32_t unit, const std::array<std::string, 2>& wanted)
{
    const auto& rows = rowsOf(unit);
    const int wholeRows = static_cast<int>(rows[0].size());
    // The whole row is picked first because in Fahrenheit it sets the hundredths column's length:
    // kTopFahrenheitHundredths rows for the top row, 109, and 100 for any other.
    const int whole = nearestRow(rows[0], wanted[0], wholeRows);
    if (unit == kFahrenheit)
        m_pickerCount = whole == wholeRows - 1 ? kTopFahrenheitHundredths : kHundredths;
    const int hundredthsRows = unit == kFahrenheit ? m_pickerCount : kHundredths;
    // Outside the rows the nearest temperature is the lowest or the highest there is.
    switch (placeOf(rows[0], wanted[0], wholeRows)) {
    // A Celsius "34.20" opens on rows {0, 0}, the lowest temperature "35.00".
    case Place::Below: return {whole, 0};
    // A Celsius "43.20" opens on rows {7, 99}, the highest temperature "42.99".
    case Place::Above: return {whole, hundredthsRows - 1};
    case Place::Within: break;
    }
    return {whole, nearestRow(rows[1], wanted[1], hundredthsRows)};
}

void BaseTemperatureViewController::selectPendingRows(int32_t unit)
{
    std::array<std::string, 2>& pending = unit == kCelsius ? m_changeC : m_changeF;
    // nearestRows runs before the reload because it sets m_pickerCount, which gives the reloaded
    // hundredths column its length.
    const std::array<int, 2> rows = nearestRows(unit, pending);
    m_tempPick->reloadAllComponents();
    m_tempPick->selectRow(rows[0], kWholeColumn, true);
    m_tempPick->selectRow(rows[1], kHundredthsColumn, true);
    // A stored temperature outside the rows opens on the nearest ones, which are then pending.
    const auto& titles = rowsOf(unit);
    // A pending Celsius "43.20" becomes {"42", "99"}, so an OK without turning the wheel applies
    // what the wheel shows.
    pending = {titles[0][static_cast<size_t>(rows[0])], titles[1][static_cast<size_t>(rows[1])]};
}

void BaseTemperatureViewController::changeTemperature(ui::Control&)
{
    if (!m_tempPick)
        return;
    m_tempPick->reloadAllComponents();
    selectPendingRows(m_status);

    const double height = rz::height(*m_tempPick);
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    // The narrow picker on a plain band, so that the boxes behind the sheet do not show through.
    container->setBackgroundColor(Utility::pickerBackgroundColor());
    // With the picker 120 points wide this puts its left edge at 100, centred on the 320-point
    // band.
    rz::setLeft(*m_tempPick, 160 - rz::width(*m_tempPick) / 2);
    rz::setTop(*m_tempPick, 0);
    m_tempPick->setHidden(false);
    container->addSubview(m_tempPick);
    openPickerSheet(container, "温度");
}

void BaseTemperatureViewController::changeTemperatureType(ui::Control& sender)
{
    // The wheel keeps the rows of the unit it opened in, and its OK applies them in that unit;
    // a switch under an open sheet would show and save a value the user never saw.
    if (!m_tempObj || !m_cBtn || isPickerSheetShown())
        return;
    // Any tag but kFahrenheit selects Celsius.
    const bool fahrenheit = sender.tag() == kFahrenheit;
    m_status = fahrenheit ? kFahrenheit : kCelsius;
    // The boxes switch to the new unit's pending parts at once, which also replaces the "0" shown
    // before any confirmation.
    showParts(m_status);
    // The two buttons' images swap, so only the chosen unit looks "on".
    m_cBtn->setBackgroundImage(ui::Image::named(fahrenheit ? "more_C_F_off" : "more_C_F_on"),
                               ui::kControlStateNormal);
    m_fBtn->setBackgroundImage(ui::Image::named(fahrenheit ? "more_C_F_on" : "more_C_F_off"),
                               ui::kControlStateNormal);
}

int BaseTemperatureViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return 1;
}

std::shared_ptr<ui::TableViewCell>
BaseTemperatureViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&)
{
    return dateRowCell(14, 4);
}

int BaseTemperatureViewController::numberOfComponentsInPickerView(ui::PickerView&)
{
    // There are always two columns, whole degrees and hundredths, in either unit.
    return static_cast<int>(rowsOf(m_status).size());
}

int BaseTemperatureViewController::numberOfRowsInComponent(ui::PickerView&, int component)
{
    if (component == kWholeColumn)
        return static_cast<int>(rowsOf(m_status)[0].size());
    if (component == kHundredthsColumn)
        return m_status == kFahrenheit ? m_pickerCount : kHundredths;
    return 0;
}

std::optional<std::string> BaseTemperatureViewController::titleForRow(ui::PickerView&, int row,
                                                                      int component)
{
    // Bounds are checked against the full row vectors, so an out-of-range column or row yields no
    // title instead of indexing past the end.
    if (component < 0 || component > 1)
        return std::nullopt;
    const std::vector<std::string>& rows = rowsOf(m_status)[static_cast<size_t>(component)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return std::nullopt;
    return rows[static_cast<size_t>(row)];
}

void BaseTemperatureViewController::didSelectRow(ui::PickerView& picker, int row, int component)
{
    auto title = titleForRow(picker, row, component);
    if (!title)
        return;
    if (m_status == kCelsius) {
        // Celsius columns are independent, so the picked title simply replaces its part.
        m_changeC[static_cast<size_t>(component)] = *title;
        return;
    }
    m_changeF[static_cast<size_t>(component)] = *title;
    if (component == kWholeColumn) {
        // Turning the whole column to "109" shortens the hundredths column; turning it back to any
        // lower row restores all 100 rows.
        m_pickerCount = *title == m_tempFDataArr[0].back() ? kTopFahrenheitHundredths : kHundredths;
        picker.reloadComponent(kHundredthsColumn);
        // A hundredths row beyond the shortened column moved to its last row.
        const int kept = picker.selectedRowInComponent(kHundredthsColumn);
        // A negative selected row means none is selected, and the pending hundredths then stay as
        // they were.
        if (kept >= 0)
            m_changeF[1] = m_tempFDataArr[1][static_cast<size_t>(kept)];
    }
}

std::array<std::string, 2> BaseTemperatureViewController::pendingParts(int32_t unit) const
{
    // Returns a copy of the unit's pending parts, leaving the members untouched.
    return unit == kCelsius ? m_changeC : m_changeF;
}
