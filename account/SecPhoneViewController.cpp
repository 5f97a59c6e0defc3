/*
 * Runs the phone step. Its first row shows the chosen country and opens a country picker, and its
 * second row holds the number field. viewDidLoad loads the country list, starts from the device's
 * region and observes the keyboard. keyboardWillShow lifts the table once, by as much as the field
 * would be hidden; keyboardWillHide lowers it by the same stored amount, and m_lifted pairs the
 * two. Confirming the sheet stores the picked code and reloads the rows. next keeps the number and
 * the country, then asks the server before it pushes the password step.
 */
#include "account/SecPhoneViewController.h"

#include "account/AccountDefaults.h"
#include "account/SecPasswordViewController.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/NotificationCenter.h"
#include "framework/Skin.h"
#include "framework/UIView+RZ.h"
#include "home/HomeAnalytics.h"
#include "uikit/GeometryValue.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr double kFieldWidth = 230;
constexpr double kFieldHeight = 44;
// The tab bar's height, and the room kept between the field and the keyboard.
constexpr double kBottomBarHeight = 44;
// Added on top of the overlap, so a lifted field ends this many points above the keyboard's limit.
constexpr double kRoomAboveKeyboard = 20;
constexpr const char* kPhoneTitle = "手机";
constexpr const char* kNextEvent = "GSPhoneNext";

} // namespace

SecPhoneViewController::SecPhoneViewController() : SecPhoneViewController(std::string(kNibName)) {}

SecPhoneViewController::SecPhoneViewController(std::optional<std::string> nibName)
    : SecRegisterViewController(std::move(nibName))
{}

SecPhoneViewController::~SecPhoneViewController() = default;

void SecPhoneViewController::viewDidLoad()
{
    SecRegisterViewController::viewDidLoad();
    setNavigationTitle(zol::localize("建立账户 2/3"));
    setTableHeaderText(
        zol::localize("请输入你的手机号码。可以代替邮箱登录，还可以获得远程的电话协助。"));
    setTableFooterText(
        zol::localize("请输入正确的手机号码。如果您输入的是别人的手机号码。当别人验证后，您的数据将"
                      "会丢失。此外，你的隐私会受到用户协议的保护，请放心输入。"));
    const auto skin = Skin::selected();
    setNextButtonText(skin ? skin->skinNaviConfirmButtonText() : std::string());
    addSpriteImage(zol::localize("Phone_fig"));
    // On this step the country list feeds both the first row's text and the picker's rows, in
    // place of the base's hints.
    m_countries = account::CountryList::load();
    // This may give none. next then refuses to go on until a country is picked.
    m_selectedCountryCode = account::localeCountryCode();
    setPickerTitle(zol::localize(kPhoneTitle));
    // The observers get the step's shared pointer, not this.
    const auto self = std::static_pointer_cast<SecPhoneViewController>(step());
    auto& center = ns::NotificationCenter::defaultCenter();
    center.addObserver(self, &SecPhoneViewController::keyboardWillShow,
                       ui::kKeyboardWillShowNotification, nullptr);
    center.addObserver(self, &SecPhoneViewController::keyboardWillHide,
                       ui::kKeyboardWillHideNotification, nullptr);
}

void SecPhoneViewController::buildRow(ui::TableViewCell& cell, int row)
{
    // Row 0 is the country row; together with opensSheet, this moves the sheet from the base's
    // second row to the first.
    if (row == kFirstRow) {
        cell.textLabel()->setText(m_countries.areaRowText(m_selectedCountryCode));
        cell.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return;
    }
    const std::string title = zol::localize(kPhoneTitle);
    cell.textLabel()->setText(title);
    // The field starts after the measured title, and its text comes back from the base's kept
    // field text.
    placeField(cell, ui::Rect(labelWidth(title), 0, kFieldWidth, kFieldHeight),
               ui::KeyboardType::EmailAddress, "点击输入手机", email());
}

bool SecPhoneViewController::opensSheet(const ui::IndexPath& indexPath) const
{
    return indexPath.row == kFirstRow;
}

std::optional<int> SecPhoneViewController::preselectedRow() const
{
    // The sheet opens on the chosen country. A code not in the list gives none, and the picker
    // stays on its current row.
    return m_countries.indexOf(m_selectedCountryCode);
}

int SecPhoneViewController::numberOfRowsInComponent(ui::PickerView&, int)
{
    return static_cast<int>(m_countries.codes().size());
}

std::optional<std::string> SecPhoneViewController::titleForRow(ui::PickerView&, int row, int)
{
    return m_countries.pickerTitle(row);
}

void SecPhoneViewController::confirm(const ns::Notification&)
{
    // With no picker the row is -1. Only a row that yields a code replaces the choice; otherwise
    // the old code stays.
    const int row = picker() ? picker()->selectedRowInComponent(0) : -1;
    if (auto code = m_countries.codeAt(row))
        m_selectedCountryCode = std::move(code);
    // The reload shows the new country in the first row.
    if (auto table = tv())
        table->reloadData();
}

void SecPhoneViewController::keyboardWillShow(const ns::Notification& notification)
{
    const auto field = textField();
    const auto table = tv();
    // One lift for as long as the keyboard stays, however often it tells its frame.
    if (!field || !table || m_lifted || !notification.userInfo())
        return;
    const ui::Rect keyboard = ui::GeometryValue::rectValue(
        notification.userInfo()->get(ui::kKeyboardFrameEndUserInfoKey));
    // This is the lowest y the field's bottom may reach. For example, a 568-point view and a
    // 216-point keyboard give 568 - 216 - 44 = 308.
    const int32_t limit =
        static_cast<int32_t>(Utility::viewHeight() - keyboard.size.height - kBottomBarHeight);
    // The field's bounds are moved into the view's coordinates, so its bottom can be compared with
    // the limit.
    const ui::Rect shown = view()->convertRectFromView(field->bounds(), field.get());
    const double bottom = shown.origin.y + shown.size.height;
    // A field already above the limit needs no lift, and m_lifted stays false.
    if (bottom <= limit)
        return;
    // For example, a bottom of 330 and a limit of 308 lift the table by 330 - 308 + 20 = 42
    // points.
    m_offset = static_cast<int32_t>(bottom - limit + kRoomAboveKeyboard);
    m_lifted = true;
    // The weak pointer keeps the animation from holding the table alive.
    std::weak_ptr<ui::TableView> weak = table;
    const double lift = m_offset;
    ui::View::animateWithDuration(kLiftDuration, [weak, lift] {
        if (auto shownTable = weak.lock())
            rz::setTop(*shownTable, rz::top(*shownTable) - lift);
    });
}

void SecPhoneViewController::keyboardWillHide(const ns::Notification&)
{
    const auto table = tv();
    if (!table || !m_lifted)
        return;
    // The flag is cleared first, so a second hide notification does nothing.
    m_lifted = false;
    std::weak_ptr<ui::TableView> weak = table;
    // The table moves back by the stored offset, which undoes exactly the lift made on show.
    const double lift = m_offset;
    ui::View::animateWithDuration(kLiftDuration, [weak, lift] {
        if (auto shownTable = weak.lock())
            rz::setTop(*shownTable, rz::top(*shownTable) + lift);
    });
}

void SecPhoneViewController::next()
{
    homeEvent(kNextEvent);
    const std::string typed = textField() ? textField()->text() : std::string();
    // Only empty text stops here; the number's format is not checked.
    if (typed.empty()) {
        alertWithMsg(zol::localize("请输入手机"));
        return;
    }
    const std::string number = zol::trim(typed);
    // The number is saved before the country check, so it stays saved even when that check stops.
    PhoneSave::getFromSystem().setValueAndSave(number);
    if (!m_selectedCountryCode) {
        alertWithMsg(zol::localize("请选择区号"));
        return;
    }
    // A code missing from the list stores empty values under both keys, so no older country is
    // left there.
    if (const Country* country = m_countries.find(m_selectedCountryCode)) {
        Utility::setUD(zol::localize(account::kUserLocalKey), country->code());
        Utility::setUD(zol::localize(account::kAreaCodeKey), country->number());
    } else {
        Utility::setUD(zol::localize(account::kUserLocalKey), ns::Value());
        Utility::setUD(zol::localize(account::kAreaCodeKey), ns::Value());
    }
    // true makes this a phone check; the password step is pushed only when the number is free.
    checkAndGoOn(true, number, "手机号重复，请重新输入",
                 ZolTableViewController::controllerInstance<SecPasswordViewController>());
}
