/*
 * Runs the mucus screen: on load it asks for today's stored value, matches it against the English
 * stored texts to find the chosen row, and only then builds the date table and picker. The table
 * has a date section of one row and a state section of five rows with the chosen one ticked;
 * tapping a state row sets m_selectIndex and reloads. Saving sends the English text of the chosen
 * row and is refused while no row is chosen.
 */
#include "ovulation/CervixViewController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "foundation/Log.h"
#include "ovulation/CervixStatusCell.h"
#include "ovulation/CustomCellBackgroundView.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "uikit/DatePicker.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/TableView.h"

namespace {

constexpr int kDateSection = 0;
constexpr int kStateSection = 1;

// The display texts, in row order.
constexpr std::array<const char*, CervixViewController::kStateCount> kStatusArr{
    "干", "粘稠状", "奶油色状", "稀薄", "蛋清状"};
// The stored texts, in the same row order as the display texts, so one index picks both.
constexpr std::array<const char*, CervixViewController::kStateCount> kStatusEgArr{
    "Dry", "Sticky", "Creamy", "Watery", "Egg White"};

} // namespace

CervixViewController::CervixViewController() = default;

CervixViewController::~CervixViewController() = default;

const std::array<const char*, CervixViewController::kStateCount>&
CervixViewController::storedValues()
{
    return kStatusEgArr;
}

std::shared_ptr<CervixViewController> CervixViewController::screen() const
{
    // self() is cast down to this class so the fetch callback can hold the screen weakly.
    return std::static_pointer_cast<CervixViewController>(self());
}

void CervixViewController::viewDidLoad()
{
    OvulationSuperClassViewController::viewDidLoad();
    setOvulationViewTitle("宫颈黏液");
    view()->setBackgroundColor(ovulation::screenBackgroundColor());
    buildNewNavBar();
    // The choice is reset before the fetch, so a reply with no known value leaves no row chosen.
    initWithBaseViewData();
    getLastMessage();
    observePickerSheets();
}

void CervixViewController::initWithBaseViewData()
{
    m_selectIndex = kNoState;
}

void CervixViewController::buildNewNavBar()
{
    buildRecordNavBar(kCancelTag, kSaveTag);
}

void CervixViewController::getLastMessage()
{
    // The reply may come after the screen is gone; the weak pointer then fails to lock and nothing
    // is built.
    std::weak_ptr<CervixViewController> weak = screen();
    fetchToday(OvulationRecordRequest::kMucusType, [weak](const ns::Value& reply) {
        auto mucus = weak.lock();
        if (!mucus)
            return;
        if (reply.isDictionary()) {
            const std::string value =
                reply.asDictionary().get(OvulationRecordRequest::kValueField).stringValue();
            // An exact match is needed: for a reply value "Creamy" the row is 2; any other text,
            // or a reply that is no dictionary, keeps kNoState, and the views are built either
            // way.
            auto found = std::find(kStatusEgArr.begin(), kStatusEgArr.end(), value);
            if (found != kStatusEgArr.end())
                mucus->m_selectIndex = found - kStatusEgArr.begin();
        }
        mucus->buildBaseView();
        mucus->buildBaseController();
    });
}

void CervixViewController::buildBaseView()
{
    m_tableView = buildDateTable(350);
}

void CervixViewController::buildBaseController()
{
    buildDatePicker(true);
}

void CervixViewController::returnBack(ui::Control& sender)
{
    if (sender.tag() == kCancelTag) {
        ns::log("退出宫颈黏液界面（不保存信息）");
        leaveScreen();
        return;
    }
    if (sender.tag() != kSaveTag)
        return;
    ns::log("退出宫颈黏液界面（保存信息）");
    // kNoState (10) lies outside rows 0 to 4, so a screen with nothing chosen shows the hint and
    // saves nothing.
    if (m_selectIndex < 0 || m_selectIndex >= kStateCount) {
        showHint("请填写完所有信息");
        return;
    }
    saveRecord(OvulationRecordRequest::kMucusType, "",
               kStatusEgArr[static_cast<size_t>(m_selectIndex)]);
}

void CervixViewController::confirmPicker(const ns::Notification&)
{
    takePickedDate();
}

void CervixViewController::changeDate()
{
    if (datePicker())
        openPickerSheet(datePicker(), "日期");
}

int CervixViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return 2;
}

int CervixViewController::numberOfRowsInSection(ui::TableView&, int section)
{
    return section == kDateSection ? 1 : kStateCount;
}

std::shared_ptr<ui::TableViewCell>
CervixViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    if (indexPath.section == kDateSection)
        return dateRowCell(16, 6);
    // Each call makes a fresh cell, so the label added below never piles up on a reused one.
    auto cell = std::make_shared<CervixStatusCell>(ui::TableViewCellStyle::Default, "");
    auto label = MoreFunctionsTool::buildLabelWithFrame(ui::Rect(17, 10, 100, 20), 20,
                                                        ui::Color::blackColor());
    // The row is clamped into 0 to 4 before it indexes the texts.
    const size_t row = static_cast<size_t>(std::clamp(indexPath.row, 0, kStateCount - 1));
    label->setText(zol::localize(kStatusArr[row]));
    cell->contentView()->addSubview(label);
    // Only the row equal to m_selectIndex shows its tick; with kNoState no row does.
    cell->statusImgView()->setHidden(indexPath.row != m_selectIndex);
    return cell;
}

std::optional<double> CervixViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath)
{
    return indexPath.section == kDateSection ? 48 : 40;
}

std::optional<double> CervixViewController::heightForHeaderInSection(ui::TableView&, int section)
{
    return section == kDateSection ? 0 : 40;
}

ui::ViewRef CervixViewController::viewForHeaderInSection(ui::TableView&, int section)
{
    if (section != kStateSection)
        return nullptr;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 42));
    auto question = MoreFunctionsTool::buildLabelWithFrame(
        ui::Rect(13, 5, 250, 15), 15, MoreFunctionsTool::getColorFromRed(48, 48, 48, 1));
    question->setText(zol::localize("你的宫颈黏液的状态是："));
    header->addSubview(question);
    return header;
}

void CervixViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                           const ui::IndexPath& indexPath)
{
    auto background = std::make_shared<CustomCellBackgroundView>(cell.bounds());
    const ui::Color grey = MoreFunctionsTool::getColorFromRed(224, 224, 224, 1);
    background->setBorderColor(grey);
    background->setFillColor(grey);
    // Row 0 gets the rounded top, row 4 the rounded bottom, rows 1 to 3 the square middle.
    if (indexPath.row == 0)
        background->setPosition(CustomCellBackgroundView::kTop);
    else if (indexPath.row == kStateCount - 1)
        background->setPosition(CustomCellBackgroundView::kBottom);
    else
        background->setPosition(CustomCellBackgroundView::kMiddle);
    cell.setSelectedBackgroundView(background);
}

void CervixViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                   const ui::IndexPath& indexPath)
{
    // Taps on the date row or outside the five states change nothing but are still deselected
    // below.
    if (indexPath.section == kStateSection && indexPath.row >= 0 && indexPath.row < kStateCount) {
        m_selectIndex = indexPath.row;
        ns::log("你的宫颈黏液状态: %@",
                zol::localize(kStatusArr[static_cast<size_t>(indexPath.row)]));
        // Reloading rebuilds every cell, moving the tick to the new row.
        tableView.reloadData();
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}
