/*
 * Keeps an editable list of brand names in m_brandArr, one table row each, and writes it to user
 * defaults as an array. viewDidLoad loads the stored list, pads it with empty rows up to
 * kMinimumRows, and makes the screen the table's source and delegate. Each cell also gets the
 * screen as its delegate and reports edits back through saveBrandName. m_shouldSave decides
 * whether such a report also rewrites the stored list; it is set only after a save, so edits
 * reported while leaving are stored only then.
 */
#include "ovulation/AddBrandViewController.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIButton+Zol.h"
#include "framework/UITableViewEx.h"
#include "ovulation/BrandTableViewCell.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationLook.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kCellIdentifier = "brandCell";
constexpr size_t kInitialCapacity = 100;
constexpr double kRowHeight = 40;
// A row edited to nothing keeps a blank, which is never stored.
constexpr const char* kEmptiedRow = " ";

} // namespace

AddBrandViewController::AddBrandViewController() : ui::ViewController(std::nullopt)
{
    m_brandArr.reserve(kInitialCapacity);
}

AddBrandViewController::~AddBrandViewController() = default;

// The shared pointer owning this controller, cast back to this class; the table, the cells and the
// buttons are handed this rather than a raw this.
std::shared_ptr<AddBrandViewController> AddBrandViewController::self() const
{
    return std::static_pointer_cast<AddBrandViewController>(sharedController());
}

std::vector<std::string> AddBrandViewController::storedBrands()
{
    std::vector<std::string> brands;
    // Anything but an array under the key yields an empty list, and non-text entries inside it are
    // skipped, so only texts ever become rows.
    const ns::Value stored = Utility::getUD(kBrandsKey);
    if (const ns::Array* list = stored.ifArray()) {
        for (const ns::Value& brand : *list) {
            if (brand.isString())
                brands.push_back(brand.asString());
        }
    }
    return brands;
}

void AddBrandViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    navigationItem()->setTitleView(ovulation::titleLabel("你使用的品牌", ui::Color::blackColor()));
    if (auto background = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*background);
    buildNewNavBar();

    const double height = ui::Screen::mainScreen()->bounds().size.height;
    // The table is a fixed 320 points wide with the screen's full height; viewDidLayoutSubviews
    // later insets it below the bars.
    m_tableView =
        std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, height), ui::TableViewStyle::Grouped);
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setBackgroundColor(ui::Color::clearColor());
    const std::shared_ptr<AddBrandViewController> screen = self();
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));

    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 60));
    m_addButton = MoreFunctionsTool::buildButtonWithFrame(
        ui::Rect(10, 0, 300, 45), "more_surebrandname_off", "more_surebrandname_on",
        zol::localize("添加其他"), 17);
    m_addButton->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    zol::addTarget(*m_addButton, screen, &AddBrandViewController::addMoreBrand);
    footer->addSubview(m_addButton);
    m_tableView->setTableFooterView(footer);
    view()->addSubview(m_tableView);

    // One stored brand "A" gives three rows, "A", "" and "", while five stored brands give five
    // rows with none added.
    m_brandArr = storedBrands();
    while (m_brandArr.size() < kMinimumRows)
        m_brandArr.emplace_back();
    // The rows are known only now, so the table is reloaded after the list is filled.
    m_tableView->reloadData();
}

void AddBrandViewController::viewDidLayoutSubviews()
{
    if (m_tableView)
        ovulation::insetBelowTopBars(*this, *m_tableView);
}

void AddBrandViewController::buildNewNavBar()
{
    auto cancel = MoreFunctionsTool::buildButtonWithFrame(
        ui::Rect(0, 0, 40, 40), "more_edit_cancel", "more_edit_cancel", "", 0);
    cancel->setTag(kCancelTag);
    auto save = MoreFunctionsTool::buildButtonWithFrame(ui::Rect(0, 0, 40, 40), "more_edit_save",
                                                        "more_edit_save", "", 0);
    save->setTag(kSaveTag);
    const std::shared_ptr<AddBrandViewController> screen = self();
    zol::addTarget(*cancel, screen, &AddBrandViewController::returnBack);
    // Both bar buttons share returnBack; only their tags tell save from cancel.
    zol::addTarget(*save, screen, &AddBrandViewController::returnBack);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withCustomView(cancel));
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withCustomView(save));
    navigationItem()->setHidesBackButton(true);
}

void AddBrandViewController::returnBack(ui::Control& sender)
{
    // A row still being edited hands its text over first: on a save it is stored with the
    // rest, on a cancel it goes with the rest of the visit's edits.
    m_shouldSave = false;
    // The flag is cleared before editing ends, so a row's handed-over text only updates m_brandArr
    // and is not written on its own. On cancel the flag stays false and nothing is written.
    view()->endEditing(true);
    if (sender.tag() == kSaveTag) {
        saveBrandNameToUDF();
        // Set after the write, so any row that reports later while the screen pops rewrites the
        // list again.
        m_shouldSave = true;
    }
    leave();
}

void AddBrandViewController::leave()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void AddBrandViewController::addMoreBrand()
{
    m_brandArr.emplace_back();
    // Reloading makes the appended empty row appear at the bottom, above the add button in the
    // footer.
    m_tableView->reloadData();
}

void AddBrandViewController::saveBrandNameToUDF()
{
    ns::Array brands;
    for (const std::string& brand : m_brandArr) {
        // Rows "A", " ", "" and "B" store ["A", "B"]; the kept rows stay in row order.
        if (!brand.empty() && brand != kEmptiedRow)
            brands.push_back(brand);
    }
    Utility::setUD(kBrandsKey, brands);
}

// Does nothing; rows are added only through addMoreBrand.
void AddBrandViewController::addBrandNameWithIndex(int) {}

void AddBrandViewController::saveBrandName(const std::string& name, int withTag)
{
    // Tags outside the current rows are ignored, so a stale or negative tag cannot index past the
    // list.
    if (withTag < 0 || static_cast<size_t>(withTag) >= m_brandArr.size())
        return;
    // An emptied row keeps " " in m_brandArr, while a row never filled keeps "";
    // saveBrandNameToUDF drops both when writing.
    m_brandArr[static_cast<size_t>(withTag)] = name.empty() ? kEmptiedRow : name;
    if (m_shouldSave)
        saveBrandNameToUDF();
}

int AddBrandViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_brandArr.size());
}

std::shared_ptr<ui::TableViewCell>
AddBrandViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                              const ui::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<BrandTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = BrandTableViewCell::initBrandTabelViewCellWithStye(ui::TableViewCellStyle::Default,
                                                                  kCellIdentifier);
    // A dequeued cell may have served another row, so its delegate, style and row index are set
    // again on every call.
    cell->setDelegate(std::static_pointer_cast<BrandTableViewDelegate>(self()));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const size_t row = static_cast<size_t>(indexPath.row);
    // A row past the list's end shows as empty text.
    cell->reuserTableViewAtIndex(indexPath.row, row < m_brandArr.size() ? m_brandArr[row] : "");
    return cell;
}

std::optional<double> AddBrandViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                      const ui::IndexPath&)
{
    return kRowHeight;
}
