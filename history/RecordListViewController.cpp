/*
 * Runs the record list: one table row per record item, each with a localized title and an icon
 * named by the item's key, followed by blank filler rows. viewDidLoad rebuilds the table and two
 * parallel arrays, titles and keys, from the fixed item table, so one row index picks both.
 * onEditClicked and onGraphClicked read that index from the sender's tag and, after kOpenDelay,
 * open the item's calendar or the graph screen made by class name. Both opened screens are pushed
 * with the tab bar hidden, and backToPreScreen shows it again while popping the list.
 */
#include "history/RecordListViewController.h"

#include <cstddef>
#include <string>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Timer.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "history/RecordCalendarController.h"
#include "history/RecordGraphControllerInterface.h"
#include "history/SymtomCell.h"
#include "uikit/Control.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"

namespace {

// Item and filler rows use separate identifiers, so item rows get back the SymtomCells made for
// them and filler cells never carry an icon.
constexpr const char* kItemCell = "MyCell";
constexpr const char* kEmptyCell = "EmptyCell";
// Subtracted from the view height so the table ends above the tab bar.
constexpr int32_t kTabBarHeight = 49;
constexpr double kIconLeft = 5;
// Used here only to centre each icon vertically in its row.
constexpr double kRowHeight = 44;

struct Item {
    const char* key;
    const char* title;
    // Keys the string tables may translate (they map to themselves today).
    bool translatedKey;
};

// Index i of this table is row i of the list and the tag handed to the calendar and the graph;
// titles are localized at load, and keys name both the icon image and the symptom passed on.
constexpr Item kItems[] = {
    {"has_sex", "亲密时刻", true},
    {"dysmenorrhea", "痛经", true},
    {"dark_blood", "经血色深", false},
    {"bright_red_blood", "经血色浅", false},
    {"gore", "血块", true},
    {"spotting_bleeding", "阴道出血", false},
    {"urination", "小便不利", true},
    {"constipation", "便秘", true},
    {"headache", "头痛", false},
    {"cold", "感冒", true},
    {"acne", "青春痘", true},
    {"bloating", "腹胀", true},
    {"hands_feet_cold", "手脚冷", true},
    {"fatigue", "疲劳", false},
    {"diarrhoea", "腹泻", false},
    {"neckache", "肩颈酸痛", false},
    {"stomachache", "胃痛", false},
    {"low_back_pain", "腰痛", false},
    {"backache", "背痛", false},
    {"color_spot", "色斑", false},
    {"dizzy", "头晕", false},
    {"naupathia", "恶心", false},
    {"sleepy", "困倦", false},
    {"breast_tenderness", "乳房肿胀", false},
    {"swelling_of_the_legs_and_feet", "腿脚浮肿", false},
    {"dry_eyes", "眼睛干涩", false},
    {"nasitis", "鼻炎", false},
    {"pharyngolaryngitis", "咽喉炎", false},
};

// Null and non-tab navigation controllers are ignored.
void setTabbarHidden(const std::shared_ptr<ui::NavigationController>& navigation, bool hidden)
{
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        hidden ? tab->hideTabbar() : tab->showTabbar();
}

} // namespace

RecordListViewController::RecordListViewController() = default;

RecordListViewController::RecordListViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

// Shared pointer to this screen from the base's sharedController, used to hand the table, the
// cells and the opened screens a reference to it.
std::shared_ptr<RecordListViewController> RecordListViewController::self() const
{
    return std::static_pointer_cast<RecordListViewController>(sharedController());
}

void RecordListViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("记录"));
    // Removing an earlier table first means a repeated viewDidLoad replaces the table instead of
    // stacking a second one on the view.
    if (m_tv)
        m_tv->removeFromSuperview();
    m_tv = std::make_shared<UITableViewEx>(
        ui::Rect(0, 0, 320, Utility::viewHeight() - kTabBarHeight), ui::TableViewStyle::Plain);
    const auto screen = self();
    m_tv->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_tv->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    m_tv->setScrollEnabled(true);
    view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
    // Cleared before refilling so repeated loads keep one entry per item and both arrays keep the
    // length and order of kItems.
    m_symptomArray.clear();
    m_symptomNames.clear();
    for (const Item& item : kItems) {
        m_symptomArray.push_back(zol::localize(item.title));
        // Untranslated keys are used exactly as written.
        m_symptomNames.push_back(item.translatedKey ? zol::localize(item.key) : item.key);
    }
    view()->addSubview(m_tv);
    setupBackBarButtonItem();
}

// Shows the tab bar before popping this list; with no navigation controller nothing happens.
void RecordListViewController::backToPreScreen()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    setTabbarHidden(navigation, false);
    navigation->popViewControllerAnimated(true);
}

int RecordListViewController::numberOfRowsInSection(ui::TableView&, int)
{
    // Rows 0 to 27 are the 28 items, and the kEmptyRows rows after them are blank filler.
    return static_cast<int>(m_symptomArray.size()) + kEmptyRows;
}

std::shared_ptr<ui::TableViewCell>
RecordListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                const ui::IndexPath& indexPath)
{
    const int row = indexPath.row;
    const auto background = UITableViewEx::skinBackgroundColor();
    // Negative rows and rows past the last item get a blank, unselectable cell in the page
    // background.
    if (row < 0 || row >= static_cast<int>(m_symptomArray.size())) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kEmptyCell);
        if (!cell)
            cell =
                std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kEmptyCell);
        cell->contentView()->layer()->setBorderColor(ui::Color::clearColor());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // A fresh empty background view each time, so a reused filler cell shows only the
        // background colour.
        cell->setBackgroundView(std::make_shared<ui::View>());
        cell->setBackgroundColor(background);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<SymtomCell>(
        tableView.dequeueReusableCellWithIdentifier(kItemCell));
    if (!cell)
        cell = std::make_shared<SymtomCell>(ui::TableViewCellStyle::Value1, kItemCell);
    const size_t item = static_cast<size_t>(row);
    // The spaces leave room for the icon.
    cell->textLabel()->setText(ns::format("          %@", m_symptomArray[item]));
    cell->textLabel()->setBackgroundColor(ui::Color::clearColor());
    // A reused cell still carries its previous row's icon as a subview; removing it before adding
    // the new one keeps icons from piling up on the cell.
    if (const auto& old = cell->titleImage())
        old->removeFromSuperview();
    auto icon = std::make_shared<ui::ImageView>(ui::Image::named(m_symptomNames[item]));
    rz::setLeft(*icon, kIconLeft);
    // Centres the icon from its own image height: an icon 24 points high gets top (44 - 24) / 2 =
    // 10.
    rz::setTop(*icon, (kRowHeight - rz::height(*icon)) / 2);
    cell->setTitleImage(icon);
    cell->addSubview(icon);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setCellIndex(row);
    // Held weakly, so cells do not keep this screen alive.
    cell->setDelegate(std::weak_ptr<ns::Object>(std::static_pointer_cast<ns::Object>(self())));
    // Shared styling runs first, so any background colour or selection style it sets is
    // overwritten by the next two lines.
    Utility::makeCommonPropertyCell(*cell, tableView, row, indexPath.section);
    cell->setBackgroundColor(background);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void RecordListViewController::onEditClicked(ui::Control& sender)
{
    // Only a weak reference and the tag go into the timer, so a screen popped during the delay is
    // not kept alive and the tap then opens nothing.
    std::weak_ptr<RecordListViewController> weak = self();
    const int32_t tag = sender.tag();
    ns::Timer::scheduledTimerWithTimeInterval(kOpenDelay, ns::Timer::Repeats::No,
                                              [weak, tag](ns::Timer&) {
                                                  if (auto screen = weak.lock())
                                                      screen->editFunc(tag);
                                              });
}

// Same delayed, weakly held pattern as onEditClicked, opening the graph instead of the calendar.
void RecordListViewController::onGraphClicked(ui::Control& sender)
{
    std::weak_ptr<RecordListViewController> weak = self();
    const int32_t tag = sender.tag();
    ns::Timer::scheduledTimerWithTimeInterval(kOpenDelay, ns::Timer::Repeats::No,
                                              [weak, tag](ns::Timer&) {
                                                  if (auto screen = weak.lock())
                                                      screen->graphFunc(tag);
                                              });
}

void RecordListViewController::editFunc(int32_t tag)
{
    // Tags outside the item rows, such as negative ones or those of filler rows, open nothing.
    if (tag < 0 || tag >= static_cast<int32_t>(m_symptomArray.size()))
        return;
    // The calendar gets the item's localized title, its key, its row and this screen as delegate
    // before it is pushed.
    auto calendar = ZolViewController::controllerInstance<RecordCalendarController>();
    calendar->setPageTitle(m_symptomArray[static_cast<size_t>(tag)]);
    calendar->setSymptomName(m_symptomNames[static_cast<size_t>(tag)]);
    calendar->setTag(tag);
    calendar->setDelegate(self());
    push(calendar);
}

void RecordListViewController::graphFunc(int32_t tag)
{
    // Made by class name through the registry, so this file needs only the graph's interface; a
    // name the registry cannot make opens nothing.
    auto graph = ui::ClassRegistry::make<ui::ViewController>(kGraphClass);
    if (!graph)
        return;
    // A screen made under that name that lacks the interface is still pushed, just without
    // delegate and tag.
    if (auto typed = std::dynamic_pointer_cast<RecordGraphControllerInterface>(graph)) {
        typed->setDelegate(self());
        typed->setTag(tag);
    }
    push(graph);
}

void RecordListViewController::push(const std::shared_ptr<ui::ViewController>& screen)
{
    // Without a navigation controller nothing is pushed and the tab bar stays as it is.
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Hidden for every screen this list opens; backToPreScreen shows it again when the list itself
    // is popped.
    setTabbarHidden(navigation, true);
    navigation->pushViewController(screen, true);
}
