/*
 * Implements the LH strip record screen on top of the shared record base: a brand field, six strip
 * buttons of which one is chosen, and two sheets. The date sheet and the brand sheet share one
 * frame and are told apart by their tags. Tapping the brand field never brings up a keyboard. It
 * opens the brand sheet over the stored brand list, or the add-brand screen when that list is
 * empty, and the list is reread each time the screen appears. Saving needs brand text and a chosen
 * strip, and sends the strip's code with the brand.
 */
#include "ovulation/ProgesteroneViewController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "ovulation/AddBrandViewController.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/PickerView.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"
#include "uikit/TextField.h"

namespace {

// The codes saved for the strips, indexed by button tag: tag 0 sends "P1", tag 5 sends "I2".
constexpr std::array<const char*, ProgesteroneViewController::kStripCount> kStatusArr{
    "P1", "P2", "N1", "N2", "I1", "I2"};

ui::ImageRef stripImage(int tag, bool chosen)
{
    // Image names use the tag plus one: tag 0 gives "z_01_off" and "z_01_on", tag 5 gives
    // "z_06_off" and "z_06_on".
    return ui::Image::named(ns::format(chosen ? "z_0%d_on" : "z_0%d_off", tag + 1));
}

} // namespace

ProgesteroneViewController::ProgesteroneViewController() = default;

ProgesteroneViewController::~ProgesteroneViewController() = default;

const std::array<const char*, ProgesteroneViewController::kStripCount>&
ProgesteroneViewController::statusArr()
{
    return kStatusArr;
}

std::shared_ptr<ProgesteroneViewController> ProgesteroneViewController::screen() const
{
    return std::static_pointer_cast<ProgesteroneViewController>(self());
}

void ProgesteroneViewController::viewDidLoad()
{
    OvulationSuperClassViewController::viewDidLoad();
    setOvulationViewTitle("排卵试纸");
    // This runs after the base's viewDidLoad, so the shared screen background replaces the base's
    // white.
    view()->setBackgroundColor(ovulation::screenBackgroundColor());
    // The order matters. buildBaseView lays out the strips with the metrics set by
    // initBaseViewData, and buildBaseController makes the two pickers that changeDate and the
    // brand field use.
    buildNewNavBar();
    initBaseViewData();
    buildBaseView();
    buildBaseController();
    observePickerSheets();
}

void ProgesteroneViewController::viewWillAppear(bool animated)
{
    OvulationSuperClassViewController::viewWillAppear(animated);
    // The list is reread on every appearance, so a brand added on the add-brand screen is in the
    // sheet when the user comes back.
    m_brandNameArr = AddBrandViewController::storedBrands();
    if (m_pView)
        m_pView->reloadAllComponents();
}

void ProgesteroneViewController::initBaseViewData()
{
    // Strip layout: the first strip at x 57, each strip 33 wide and 193 high, with 10 between.
    // Strip n starts at 57 + 43n, so the sixth ends at 57 + 215 + 33 = 305.
    m_initialPaperX = 57;
    m_widthPaper = 33;
    m_heighPaper = 193;
    m_bewteenPaper = 10;
}

void ProgesteroneViewController::buildNewNavBar()
{
    buildRecordNavBar(kCancelTag, kSaveTag);
}

void ProgesteroneViewController::buildBaseView()
{
    // The table is 80 points high, and the brand row, the question and the strips are placed
    // downward from its bottom.
    auto table = buildDateTable(80);
    const std::shared_ptr<ProgesteroneViewController> strips = screen();
    const ui::Color darkGrey = MoreFunctionsTool::getColorFromRed(48, 48, 48, 1);

    auto brandLabel = MoreFunctionsTool::buildLabelWithFrame(
        ui::Rect(13, rz::bottom(*table) + 24, 60, 20), 20, ui::Color::blackColor());
    brandLabel->setText(zol::localize("品牌："));
    view()->addSubview(brandLabel);

    auto box =
        MoreFunctionsTool::buildViewWithFrame(ui::Rect(80, rz::bottom(*table) + 15, 180, 40));
    m_brandFiled = MoreFunctionsTool::buildTextFieldWithFrame(ui::Rect(5, 8, 150, 22));
    m_brandFiled->setKeyboardType(ui::KeyboardType::Default);
    m_brandFiled->setReturnKeyType(ui::ReturnKeyType::Done);
    m_brandFiled->setPlaceholder(zol::localize("排卵试纸品牌"));
    // The field starts with the brand set by an earlier fetch, or empty.
    m_brandFiled->setText(m_brandName.value_or(""));
    m_brandFiled->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(strips));
    box->addSubview(m_brandFiled);
    view()->addSubview(box);

    auto add = MoreFunctionsTool::buildButtonWithFrame(
        ui::Rect(rz::right(*box) + 10, rz::top(*box), 40, 40), "Ovulation_add_off",
        "Ovulation_add_on", "", 13);
    zol::addTarget(*add, strips, &ProgesteroneViewController::addBrand);
    view()->addSubview(add);

    auto question = MoreFunctionsTool::buildLabelWithFrame(
        ui::Rect(13, rz::bottom(*box) + 15, 240, 15), 15, darkGrey);
    question->setText(zol::localize("你的排卵试纸呈现的是哪一种："));
    view()->addSubview(question);

    for (int tag = 0; tag < kStripCount; ++tag) {
        auto strip = std::make_shared<ui::Button>(
            ui::Rect(m_initialPaperX + tag * (m_widthPaper + m_bewteenPaper),
                     rz::bottom(*question) + 15, m_widthPaper, m_heighPaper),
            ui::ButtonType::Custom);
        // An unchosen strip shows its off image at rest and its on image while pressed.
        // choiceThisTextPaper later swaps the resting image.
        strip->setBackgroundImage(stripImage(tag, false), ui::kControlStateNormal);
        strip->setBackgroundImage(stripImage(tag, true), ui::kControlStateHighlighted);
        strip->setTag(tag);
        zol::addTarget(*strip, strips, &ProgesteroneViewController::choiceThisTextPaper);
        view()->addSubview(strip);
        m_paperButtons[static_cast<size_t>(tag)] = strip;
    }

    // The two line labels sit at fixed tops of 262 and 292; they do not follow the table or the
    // strips.
    for (auto [top, text] : {std::pair{262.0, "对照线(C)"}, std::pair{292.0, "检测线(T)"}}) {
        auto line = MoreFunctionsTool::buildLabelWithFrame(ui::Rect(10, top, 40, 16), 9,
                                                           ui::Color::blackColor());
        line->setText(zol::localize(text));
        view()->addSubview(line);
    }
}

void ProgesteroneViewController::buildBaseController()
{
    buildDatePicker(true);
    m_pView = std::make_shared<ui::PickerView>(
        ui::Rect(0, 176, ui::Screen::mainScreen()->bounds().size.width, 280));
    m_pView->setTag(kBrandSheetTag);
    m_pView->setShowsSelectionIndicator(true);
    m_pView->setBackgroundColor(Utility::pickerBackgroundColor());
    const std::shared_ptr<ProgesteroneViewController> strips = screen();
    m_pView->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(strips));
    m_pView->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(strips));
}

void ProgesteroneViewController::getLastMessage()
{
    // The handler reaches the screen through a weak pointer and does nothing once the screen is
    // gone or the reply is not a dictionary.
    std::weak_ptr<ProgesteroneViewController> weak = screen();
    fetchToday(OvulationRecordRequest::kStripType, [weak](const ns::Value& reply) {
        auto strips = weak.lock();
        if (!strips || !reply.isDictionary())
            return;
        const ns::Dictionary& stored = reply.asDictionary();
        const ns::Value value = stored.get(OvulationRecordRequest::kValueField);
        const ns::Value brand = stored.get(OvulationRecordRequest::kBrandsField);
        // Only string entries are taken. A stored brand fills both m_brandName and the field.
        if (value.isString())
            strips->m_textPaperStatus = value.asString();
        if (brand.isString()) {
            strips->m_brandName = brand.asString();
            if (strips->m_brandFiled)
                strips->m_brandFiled->setText(brand.asString());
        }
    });
}

void ProgesteroneViewController::returnBack(ui::Control& sender)
{
    if (sender.tag() == kCancelTag) {
        ns::log("退出排卵试纸界面（不保存信息）");
        leaveScreen();
        return;
    }
    if (sender.tag() != kSaveTag)
        return;
    ns::log("退出排卵试纸界面（保存信息）");
    const std::string brand = m_brandFiled ? m_brandFiled->text() : std::string();
    // The brand is read from the field's text, not from m_brandName. A blank field or no chosen
    // strip gives a hint and sends nothing.
    if (brand.empty() || !m_textPaperStatus) {
        showHint("请填写完所有信息");
        return;
    }
    saveRecord(OvulationRecordRequest::kStripType, brand, *m_textPaperStatus);
}

void ProgesteroneViewController::confirmPicker(const ns::Notification& notification)
{
    const ns::Value tag = notification.userInfo()
                              ? notification.userInfo()->get(ZolToolbarPickerController::kTagKey)
                              : ns::Value();
    // Sheets are told apart by the tag in the OK notification. Any OK without the brand tag,
    // including one without userInfo, is handled as the date sheet's.
    if (tag.isNumber() && tag.integerValue() == kBrandSheetTag) {
        const int row = m_pView ? m_pView->selectedRowInComponent(0) : -1;
        // A row outside the list, or no picker at all, leaves the brand unchanged.
        if (row < 0 || static_cast<size_t>(row) >= m_brandNameArr.size())
            return;
        m_brandName = m_brandNameArr[static_cast<size_t>(row)];
        m_brandFiled->setText(*m_brandName);
        return;
    }
    takePickedDate();
}

void ProgesteroneViewController::changeDate()
{
    if (!datePicker())
        return;
    // Editing in the brand field ends, and the brand picker is hidden so the date picker alone
    // fills the shared frame.
    m_brandFiled->resignFirstResponder();
    m_pView->setHidden(true);
    datePicker()->setHidden(false);
    openPickerSheet(datePicker(), "日期", kDateSheetTag);
}

void ProgesteroneViewController::addBrand()
{
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<AddBrandViewController>(), true);
}

void ProgesteroneViewController::choiceThisTextPaper(ui::Control& sender)
{
    const int tag = sender.tag();
    if (tag < 0 || tag >= kStripCount)
        return;
    // All strips go back to their off image first; then only the tapped strip gets its on image at
    // rest, so exactly one looks chosen. Tapping tag 2, for example, shows "z_03_on" and sets the
    // code "N1".
    for (int strip = 0; strip < kStripCount; ++strip)
        m_paperButtons[static_cast<size_t>(strip)]->setBackgroundImage(stripImage(strip, false),
                                                                       ui::kControlStateNormal);
    m_paperButtons[static_cast<size_t>(tag)]->setBackgroundImage(stripImage(tag, true),
                                                                 ui::kControlStateNormal);
    m_textPaperStatus = kStatusArr[static_cast<size_t>(tag)];
    ns::log("你的排卵试纸呈现:%@", *m_textPaperStatus);
}

bool ProgesteroneViewController::textFieldShouldBeginEditing(ui::TextField& field)
{
    // With no stored brands, the add-brand screen is pushed instead of an empty sheet.
    if (m_brandNameArr.empty()) {
        addBrand();
        return false;
    }
    field.resignFirstResponder();
    // The current brand's row is preselected. If there is no current brand, or it is not in the
    // list, the first brand becomes current at once, before any OK.
    auto found = m_brandName ? std::find(m_brandNameArr.begin(), m_brandNameArr.end(), *m_brandName)
                             : m_brandNameArr.end();
    if (found == m_brandNameArr.end()) {
        found = m_brandNameArr.begin();
        m_brandName = *found;
    }
    const int row = static_cast<int>(found - m_brandNameArr.begin());
    ns::log("%d", row);
    m_pView->reloadAllComponents();
    m_pView->selectRow(row, 0, true);
    m_pView->setHidden(false);
    datePicker()->setHidden(true);
    openPickerSheet(m_pView, "品牌", kBrandSheetTag);
    // Returning false keeps the keyboard away in every case; the sheet stands in for typing.
    return false;
}

int ProgesteroneViewController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int ProgesteroneViewController::numberOfRowsInComponent(ui::PickerView&, int)
{
    // The row count follows m_brandNameArr, which is reloaded on appearance and before each brand
    // sheet.
    return static_cast<int>(m_brandNameArr.size());
}

std::optional<std::string> ProgesteroneViewController::titleForRow(ui::PickerView&, int row, int)
{
    if (row < 0 || static_cast<size_t>(row) >= m_brandNameArr.size())
        return std::nullopt;
    return m_brandNameArr[static_cast<size_t>(row)];
}

std::shared_ptr<ui::Button> ProgesteroneViewController::paperButton(int tag) const
{
    // Tags outside 0 to 5 give null rather than indexing past the array.
    if (tag < 0 || tag >= kStripCount)
        return nullptr;
    return m_paperButtons[static_cast<size_t>(tag)];
}
