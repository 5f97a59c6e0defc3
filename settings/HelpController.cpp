#include "settings/HelpController.h"

#include <array>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Log.h"
#include "framework/UINavigationItem+Additions.h"
#include "settings/SettingsNavigation.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "MyCell";
constexpr double kClosedTitleFontSize = 16;
constexpr double kTextFontSize = 14;
constexpr double kTextWidth = 300;
constexpr double kTextHeightLimit = 3000;

constexpr const char* kCalendarMethodText =
    "\n了解排卵期，可以提高怀孕成功率，也能降低避孕风险。以下是常用方法";

struct Topic {
    const char* title;
    const char* text;
};

constexpr std::array<Topic, 5> kTopics = {{
    {"一、怎么准确预测排卵日 ？",
     "\n了解排卵期，可以提高怀孕成功率，也能降低避孕风险。以下是常用方法：\n1. "
     "测基础温度：早晨测试基础体温。最准确。但操作较多，需坚持。\n2. "
     "测宫颈黏液：晚上观察宫颈黏液。比较准确。但个人观察易有出入。\n3. "
     "日历法：最经典方法。操作简便，但误差较大。（去掉）\n\n注：本软件默认使用［日历法］，并完美支"
     "持［测基础体温］和［测宫颈黏液］。并且针对［日历法］，进行 "
     "37项创新设计、基于学术论文大幅优化了算法，极大地减小了的误差、提升了预测准确率"},
    {"二、怎么测基础体温？",
     "\n概念：基础体温是人体一昼夜中的最低体温。\n方法：尚未起床前，不做任何动作（指醒后不说话、不"
     "穿衣、不喝水、不下地大小便等），从枕下或床头柜上取出隔夜已准备好的体温表，测试体温。起床后记"
     "录。将体温表上的水银柱甩到35.5度以下，放回原处，准备第二天早晨醒后再试。"},
    {"三、怎么测宫颈黏液？",
     "\n概念：宫颈粘液是阴道分泌物的一种。你可以用手指或卫生纸来检查自己的宫颈粘液。\n方法：应用宫"
     "颈粘液观察法测定排卵期，首先需要进行培训指导。观察宫颈粘液应每天数次，一般可利用起床后，洗澡"
     "前或小便前的机会用手指从阴道口取粘液检查，观察手指上的粘液外观、粘稠程度以及用手指做拉丝反应"
     "等几方面检查。这样经过3个以上月经周期的观察，就可以掌握自身的宫颈粘液分泌规律和排卵期。一旦发"
     "现外阴部有湿润感及粘稠的粘液有变稀的趋势，粘液能拉丝达数厘米时，就应认为处于受孕期（排卵期）"
     "。"},
    {"四、经典的日历法", kCalendarMethodText},
    {"五、月经周期发生了什么？", kCalendarMethodText},
}};

// The interface file: the table screens' one, the page as the table's data source and delegate
// and its tv.
ui::Nib::Objects buildHelpPage(const std::shared_ptr<ns::Object>& owner)
{
    return ui::Nib::loadNibNamed(ZolTableViewController::kNibName, owner);
}

[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(HelpController::kNibName, buildHelpPage), true);

} // namespace

HelpController::HelpController() : HelpController(std::nullopt) {}

HelpController::HelpController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{
    for (const Topic& topic : kTopics) {
        m_titles.push_back(zol::localize(topic.title));
        m_contents.push_back(zol::localize(topic.text));
    }
}

void HelpController::viewDidLoad()
{
    ZolTableViewController::viewDidLoad();
    navigationItem()->setHidesBackButton(true);
    additions::addRightBarButtonItem(*navigationItem(),
                                     barItemWithText(zol::localize("关闭"),
                                                     zol::localize("bar_button_confirm"),
                                                     action(&HelpController::backToPreScreen)));
    ns::log("screenshot -once HelpController.png");
}

void HelpController::backToPreScreen()
{
    settings::showTabbarAndPop(*this, settings::PopTo::Previous);
}

int HelpController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int HelpController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_titles.size());
}

std::shared_ptr<ui::TableViewCell>
HelpController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    const auto row = static_cast<size_t>(indexPath.row);
    const auto& title = cell->textLabel();
    const auto& detail = cell->detailTextLabel();
    detail->setNumberOfLines(0);
    title->setText(row < m_titles.size() ? m_titles[row] : std::string());

    const bool open = indexPath.row == m_detailContentIndex;
    const ui::Color background = open ? ui::Color::whiteColor() : ui::Color::clearColor();
    if (open) {
        detail->setText(row < m_contents.size() ? m_contents[row] : std::string());
        detail->setTextColor(ui::Color::blackColor());
        title->setFont(ui::Font::systemFont(kTextFontSize));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    } else {
        title->setFont(ui::Font::boldSystemFont(kClosedTitleFontSize));
        detail->setText("");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    cell->contentView()->setBackgroundColor(background);
    title->setBackgroundColor(background);
    detail->setBackgroundColor(background);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::optional<double> HelpController::heightForRowAtIndexPath(ui::TableView&,
                                                              const ui::IndexPath& indexPath)
{
    const auto row = static_cast<size_t>(indexPath.row);
    if (indexPath.row != m_detailContentIndex || row >= m_contents.size())
        return kClosedRowHeight;
    const ui::Size text =
        cg::sizeWithFont(m_contents[row], ui::Font::systemFont(kTextFontSize),
                         ui::Size{kTextWidth, kTextHeightLimit}, ui::LineBreakMode::WordWrap);
    return text.height + kOpenRowMargin;
}

void HelpController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& indexPath)
{
    const int64_t row = indexPath.row;
    if (row == m_detailContentIndex) {
        m_detailContentIndex = kNoTopic;
        tableView.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Automatic);
        return;
    }
    std::vector<ui::IndexPath> reloaded;
    if (m_detailContentIndex != kNoTopic)
        reloaded.push_back(
            ui::IndexPath::forRow(static_cast<int>(m_detailContentIndex), indexPath.section));
    reloaded.push_back(indexPath);
    m_detailContentIndex = row;
    tableView.reloadRowsAtIndexPaths(reloaded, ui::TableViewRowAnimation::Automatic);
}
