/*
 * Runs the account-creation form: a three-section table of e-mail, password and phone rows with
 * tip pickers and a country picker, followed by a chained registration. Submitting checks the
 * typed text locally, asks the server about the e-mail, then the phone, and only when neither is
 * taken saves the values and sends the new account. A created account stores the returned token,
 * asks the device-id service when no id is saved, then uploads the settings and the current period
 * record; a successful period upload pushes the login screen with e-mail and password filled in.
 * One spinner spans the whole chain, and every failure dismisses it and shows its message on
 * messageHost(). Network callbacks hold the form weakly, and the services are made lazily with the
 * form as their weak delegate.
 */
#include "account/CreateAccoutController.h"

#include <algorithm>

#include "account/AccountNotifications.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/AvailabilityCheck.h"
#include "account/DLoginTableView.h"
#include "account/FakeLoginController.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/RoundSwitch.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/BarButtonItem.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kEmailTipPrompt = "请选择提示，帮助记住邮箱";
constexpr const char* kPasswordTipPrompt = "请选择提示，帮助记住密码";
constexpr const char* kPhoneTitle = "手机";
// Vertical content offsets the table scrolls to when each field starts editing; editing's end
// scrolls back to 0.
constexpr double kEmailEditingOffset = -10;
constexpr double kPasswordEditingOffset = 15;
constexpr double kPhoneEditingOffset = 170;
constexpr double kDefaultFontSize = 17;

// Made on first use; the password switch's on tint.
const ui::Color& switchOnColor()
{
    static const ui::Color color = ui::Color::rgb(0.545, 0.784, 0);
    return color;
}

} // namespace

CreateAccoutController::CreateAccoutController() : CreateAccoutController(std::string(kNibName)) {}

// Tip rows show these prompts until a tip is chosen; the country list loaded here serves the area
// row and the country picker.
CreateAccoutController::CreateAccoutController(std::optional<std::string> nibName)
    : RegisterStepController(std::move(nibName)),
      m_emailTipLabelText(zol::localize(kEmailTipPrompt)),
      m_passwordTipLabelText(zol::localize(kPasswordTipPrompt)),
      m_countries(account::CountryList::load())
{}

CreateAccoutController::~CreateAccoutController() = default;

std::shared_ptr<CreateAccoutController> CreateAccoutController::form() const
{
    return std::static_pointer_cast<CreateAccoutController>(sharedController());
}

// Made on first use with the form as a weak delegate, so the service does not keep the form alive;
// both upload services follow the same pattern.
const std::shared_ptr<DeviceIdService>& CreateAccoutController::deivceIdService()
{
    if (!m_deivceIdService)
        m_deivceIdService =
            std::make_shared<DeviceIdService>(std::weak_ptr<DeviceIdServiceDelegate>(form()));
    return m_deivceIdService;
}

const std::shared_ptr<UploadMenstruationService>& CreateAccoutController::uploadMenService()
{
    if (!m_uploadMenService)
        m_uploadMenService = std::make_shared<UploadMenstruationService>(
            std::weak_ptr<UploadMenstruationServiceDelegate>(form()));
    return m_uploadMenService;
}

const std::shared_ptr<UploadSettingService>& CreateAccoutController::uploadSettingSerivce()
{
    if (!m_uploadSettingSerivce)
        m_uploadSettingSerivce =
            std::make_shared<UploadSettingService>(std::weak_ptr<UploadSettingDelegate>(form()));
    return m_uploadSettingSerivce;
}

void CreateAccoutController::viewDidLoad()
{
    RegisterStepController::viewDidLoad();
    // The phone country starts as the device locale's.
    setSelectedCountryCode(account::localeCountryCode());
    ns::log("screenshot -once CreateAccountController.png");
}

void CreateAccoutController::viewDidAppear(bool animated)
{
    RegisterStepController::viewDidAppear(animated);
    // Rebuilds every row on each appearance; the kept fields carry their typed text through it.
    if (auto table = tv())
        table->reloadData();
}

// The table.

int CreateAccoutController::numberOfSectionsInTableView(ui::TableView&)
{
    // Two rows per section: for e-mail and password a field row then a tip row, for the phone
    // section an area row then the phone field.
    return 3;
}

int CreateAccoutController::numberOfRowsInSection(ui::TableView&, int)
{
    return 2;
}

std::shared_ptr<ui::TableViewCell>
CreateAccoutController::cellForRowAtIndexPath(ui::TableView& tableView,
                                              const ui::IndexPath& indexPath)
{
    auto cell = dequeueCell(tableView, indexPath);
    const bool firstRow = indexPath.row == 0;
    switch (indexPath.section) {
    case kEmailSection:
    case kPasswordSection:
        if (firstRow && indexPath.section == kEmailSection) {
            buildEmailRow(*cell, kEmailFieldFrame);
        } else if (firstRow) {
            buildPasswordRow(*cell, kPasswordFieldFrame, switchOnColor());
        } else {
            const bool emailRow = indexPath.section == kEmailSection;
            // A chosen tip replaces the prompt.
            const std::optional<std::string>& tip = emailRow ? emailTip() : passwordTip();
            cell->textLabel()->setText(
                tip ? *tip : (emailRow ? m_emailTipLabelText : m_passwordTipLabelText));
            cell->textLabel()->setFont(ui::Font::systemFont(kTipFontSize));
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        }
        break;
    default:
        if (firstRow)
            buildAreaRow(*cell);
        else
            buildPhoneRow(*cell, kPhoneFieldFrame);
        break;
    }
    // Common cell styling runs last, after the row's content is in place.
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

namespace {

// Every field of the form gets the keyboard bar aimed at the form and the form as delegate.
void dressField(ui::TextField& field, const std::shared_ptr<CreateAccoutController>& form,
                const std::optional<std::string>& text)
{
    field.setText(text.value_or(std::string()));
    field.setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
        std::weak_ptr<ZolToolbarHeader::Target>(form)));
    field.setDelegate(std::weak_ptr<ui::TextFieldDelegate>(form));
}

// The form keeps one field (and one switch) of each kind for its life and moves it into the row
// being built: a row built again, after a reload or when it scrolls back into sight, shows what
// was typed, not only what the form last kept.
void placeIn(ui::TableViewCell& cell, const ui::ViewRef& part, const ui::Rect& frame)
{
    part->setFrame(frame);
    cell.contentView()->addSubview(part);
}

void prepareLabel(ui::TableViewCell& cell, const std::string& text)
{
    cell.textLabel()->setText(text);
    cell.textLabel()->setFont(ui::Font::systemFont(kDefaultFontSize));
}

} // namespace

void CreateAccoutController::buildEmailRow(ui::TableViewCell& cell, const ui::Rect& fieldFrame)
{
    prepareLabel(cell, zol::localize("邮箱"));
    // Created once and seeded from the stored e-mail; later builds only move it, keeping what was
    // typed.
    if (!m_emailField) {
        m_emailField = textFieldByFrame(fieldFrame, ui::KeyboardType::EmailAddress);
        m_emailField->setPlaceholder(zol::localize("点击输入邮箱"));
        dressField(*m_emailField, form(), email());
    }
    placeIn(cell, m_emailField, fieldFrame);
}

void CreateAccoutController::buildPasswordRow(ui::TableViewCell& cell, const ui::Rect& fieldFrame,
                                              const ui::Color& onColor)
{
    prepareLabel(cell, zol::localize("密码"));
    if (!m_passwordTextField) {
        m_passwordTextField = textFieldByFrame(fieldFrame, ui::KeyboardType::ASCIICapable);
        m_passwordTextField->setPlaceholder(zol::localize("点击输入密码"));
        dressField(*m_passwordTextField, form(), password());
    }
    placeIn(cell, m_passwordTextField, fieldFrame);

    // The switch is built once, but its tint is set on every build.
    if (!m_pwdSwitch) {
        m_pwdSwitch = RoundSwitch::initWithFrame(kSwitchFrame);
        m_pwdSwitch->setOffText(zol::localize("明文"));
        m_pwdSwitch->setOnText(zol::localize("密文"));
        m_pwdSwitch->addTarget(form(), &CreateAccoutController::switchChanged,
                               ui::kControlEventValueChanged);
    }
    m_pwdSwitch->setOnTintColor(onColor);
    placeIn(cell, m_pwdSwitch, kSwitchFrame);
}

void CreateAccoutController::buildAreaRow(ui::TableViewCell& cell)
{
    // The area row's text comes from the country list for the selected code.
    prepareLabel(cell, m_countries.areaRowText(selectedCountryCode()));
    cell.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void CreateAccoutController::buildPhoneRow(ui::TableViewCell& cell, const ui::Rect& fieldFrame)
{
    prepareLabel(cell, zol::localize(kPhoneTitle));
    if (!m_phoneTextfield) {
        m_phoneTextfield = textFieldByFrame(fieldFrame, ui::KeyboardType::NumberPad);
        dressField(*m_phoneTextfield, form(), phone());
        // The phone keyboard bar's title is set only when the accessory is a ZolToolbarHeader with
        // a title item.
        if (auto bar =
                std::dynamic_pointer_cast<ZolToolbarHeader>(m_phoneTextfield->inputAccessoryView()))
            if (auto title = bar->titleItem())
                title->setTitle(zol::localize(kPhoneTitle));
    }
    placeIn(cell, m_phoneTextfield, fieldFrame);
}

void CreateAccoutController::switchChanged()
{
    // Nothing happens before the password row has been built.
    if (!m_passwordTextField || !m_pwdSwitch)
        return;
    // Secure entry changes only on a field that is not being edited.
    m_passwordTextField->setEnabled(false);
    m_passwordTextField->setSecureTextEntry(m_pwdSwitch->isOn());
    m_passwordTextField->setEnabled(true);
}

bool CreateAccoutController::isAreaRow(const ui::IndexPath& indexPath) const
{
    return indexPath.section == kPhoneSection && indexPath.row == 0;
}

void CreateAccoutController::prepareForPicker()
{
    // The typed text is copied into the stored values before keyboards close, so opening a sheet
    // loses none of it.
    saveValues();
    dismissAllKeyboards();
    resetPicker();
}

void CreateAccoutController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    prepareForPicker();
    // Only the area row and the two tip rows open a sheet; the field rows open nothing here.
    if (isAreaRow(indexPath))
        showCountrySheet();
    else if (indexPath.row == 1 && indexPath.section != kPhoneSection)
        showTipSheet(indexPath.section);
}

void CreateAccoutController::showTipSheet(int section)
{
    // keepPickerKind's argument says whether the sheet lists countries; the row count, titles and
    // confirm below branch on m_pickerListsCountries.
    keepPickerKind(false);
    // Remembered so confirm knows which tip the choice belongs to.
    m_tipSection = section;
    picker()->selectRow(account::kNoTipRow, 0, false);
    showPickerSheet(section == kEmailSection ? "邮箱提示" : "密码提示");
}

void CreateAccoutController::showCountrySheet()
{
    keepPickerKind(true);
    // A selected code missing from the list leaves the picker's row where it was.
    if (const auto row = m_countries.indexOf(selectedCountryCode()))
        picker()->selectRow(*row, 0, false);
    showPickerSheet(kPhoneTitle);
}

int CreateAccoutController::numberOfRowsInComponent(ui::PickerView&, int)
{
    if (m_pickerListsCountries)
        return static_cast<int>(m_countries.codes().size());
    return static_cast<int>(tips().size());
}

std::optional<std::string> CreateAccoutController::titleForRow(ui::PickerView&, int row, int)
{
    if (m_pickerListsCountries)
        return m_countries.pickerTitle(row);
    const std::vector<std::string> hints = tips();
    if (row < 0 || row >= static_cast<int>(hints.size()))
        return std::nullopt;
    return hints[static_cast<size_t>(row)];
}

void CreateAccoutController::confirm(const ns::Notification&)
{
    // With no picker the row is -1, which the tip branch's range check rejects.
    const int row = picker() ? picker()->selectedRowInComponent(0) : -1;
    if (m_pickerListsCountries) {
        if (auto code = m_countries.codeAt(row))
            setSelectedCountryCode(std::move(code));
    } else {
        const std::vector<std::string> hints = tips();
        // Choosing the no-tip row leaves any earlier tip in place rather than clearing it.
        if (row >= 0 && row < static_cast<int>(hints.size()) &&
            hints[static_cast<size_t>(row)] != zol::localize(account::kNoTip)) {
            if (m_tipSection == kEmailSection)
                setEmailTip(hints[static_cast<size_t>(row)]);
            else
                setPasswordTip(hints[static_cast<size_t>(row)]);
        }
    }
    // The reload shows the new country or tip in its row.
    if (auto table = tv())
        table->reloadData();
}

// Keyboard.

double CreateAccoutController::editingOffset(const ui::TextField& field) const
{
    // Matched by identity; any other field scrolls the table to 0.
    if (&field == m_emailField.get())
        return kEmailEditingOffset;
    if (&field == m_passwordTextField.get())
        return kPasswordEditingOffset;
    if (&field == m_phoneTextfield.get())
        return kPhoneEditingOffset;
    return 0;
}

void CreateAccoutController::scrollTable(double offsetY)
{
    std::weak_ptr<UITableViewEx> weak = tv();
    // The animation holds the table weakly; a table gone by then is left alone.
    ui::View::animateWithDuration(kScrollDuration, [weak, offsetY] {
        if (auto table = weak.lock())
            table->setContentOffset(ui::Point{0, offsetY});
    });
}

bool CreateAccoutController::textFieldShouldBeginEditing(ui::TextField& textField)
{
    scrollTable(editingOffset(textField));
    return true;
}

void CreateAccoutController::textFieldDidEndEditing(ui::TextField&)
{
    scrollTable(0);
}

// Registering.

void CreateAccoutController::saveValues()
{
    // The password is kept as typed; e-mail and phone are trimmed.
    if (m_passwordTextField)
        setPassword(m_passwordTextField->text());
    if (m_emailField)
        setEmail(zol::trim(m_emailField->text()));
    if (m_phoneTextfield)
        setPhone(zol::trim(m_phoneTextfield->text()));
}

void CreateAccoutController::submit()
{
    dismissAllKeyboards();
    // A field not yet built counts as empty text.
    const std::string typedEmail = m_emailField ? m_emailField->text() : std::string();
    const std::string typedPhone = m_phoneTextfield ? m_phoneTextfield->text() : std::string();
    const std::string typedPassword =
        m_passwordTextField ? m_passwordTextField->text() : std::string();
    const char* refusal = inputRefusal(typedEmail, typedPhone, typedPassword);
    if (refusal) {
        alertWithMsg(zol::localize(refusal));
        return;
    }
    ZolViewController::showMessageWithSpinner(zol::localize("正在注册"));
    // Reset on each submit, since the server checks below set them.
    m_duplicateEmail = false;
    m_duplicatePhone = false;
    // The chain starts with the e-mail check; the phone check follows from its reply.
    sendCheck(false);
}

const char* CreateAccoutController::inputRefusal(std::optional<std::string_view> email,
                                                 std::optional<std::string_view> phone,
                                                 std::optional<std::string_view> password)
{
    // The first missing field wins; the e-mail format is checked only once all three are present,
    // and phone and password get no format check here.
    if (!zol::present(email))
        return "请填写邮箱";
    if (!zol::present(phone))
        return "请填写手机号";
    if (!zol::present(password))
        return "请填写密码";
    if (!zol::validateEmail(*email))
        return "请输入正确的邮箱";
    return nullptr;
}

ui::ViewRef CreateAccoutController::messageHost()
{
    // A screen pushed over the form (the upgrade questionnaire) would hide a message on the
    // form's own view.
    auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() != this)
        return navigation->view();
    return view();
}

void CreateAccoutController::checkPhone()
{
    sendCheck(true);
}

void CreateAccoutController::sendCheck(bool phone)
{
    // The raw text is sent, while the trimmed text is kept to store if the server calls it free.
    const std::string typed = phone ? (m_phoneTextfield ? m_phoneTextfield->text() : "")
                                    : (m_emailField ? m_emailField->text() : "");
    std::weak_ptr<CreateAccoutController> weak = form();
    account::send(
        phone ? account::checkPhone(typed) : account::checkEmail(typed),
        [weak, phone, trimmed = zol::trim(typed)](const ns::Value& body) {
            auto screen = weak.lock();
            if (!screen)
                return;
            const bool free = account::isFree(body);
            // The phone reply ends the chain in alertUserIfNeed; the e-mail reply always goes on
            // to the phone check, taken or free, so both flags are known at the end.
            if (phone) {
                if (free)
                    screen->setPhone(trimmed);
                else
                    screen->m_duplicatePhone = true;
                screen->alertUserIfNeed();
            } else {
                if (free)
                    screen->setEmail(trimmed);
                else
                    screen->m_duplicateEmail = true;
                screen->checkPhone();
            }
        },
        [weak](const ns::Error&) {
            // A network failure at either check stops the chain.
            if (auto screen = weak.lock())
                screen->showNetworkFailure();
        });
}

void CreateAccoutController::showNetworkFailure()
{
    dismissHud();
    account::showSubmitFailure(*this, messageHost().get());
}

void CreateAccoutController::alertUserIfNeed()
{
    // Both free: the fields are saved and the account request goes out.
    if (!m_duplicateEmail && !m_duplicatePhone) {
        saveValues();
        allTestPassed();
        return;
    }
    dismissHud();
    const char* message = "您的手机和邮箱已经注册过了";
    const char* cancel = "重新输入手机和邮箱";
    // Both taken keeps the combined message; only the e-mail taken gives the e-mail message, only
    // the phone taken gives the phone message.
    if (!m_duplicatePhone) {
        message = "您的邮箱已经注册过了";
        cancel = "重新输入邮箱";
    } else if (!m_duplicateEmail) {
        message = "您的手机已经注册过了";
        cancel = "重新输入手机";
    }
    // The form is the delegate; the login button is index 1.
    auto alert = std::make_shared<ui::AlertView>(
        "", zol::localize(message), std::weak_ptr<ui::AlertViewDelegate>(form()),
        zol::localize(cancel), std::vector<std::string>{zol::localize("老用户登录")});
    alert->show();
}

void CreateAccoutController::clickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    // Only the login button posts; the cancel button just closes the alert.
    if (buttonIndex == 1)
        ns::NotificationCenter::defaultCenter().post(account::kCreateAccountLoginNotification);
}

void CreateAccoutController::allTestPassed()
{
    requestRegisterUser();
}

void CreateAccoutController::requestRegisterUser()
{
    account::NewAccount values;
    values.email = email();
    values.password = password();
    values.phone = phone();
    values.userLocal = selectedCountryCode();
    // The telephone code comes from the list as stored now, not as the form loaded it.
    // The list must outlive the country found in it.
    const account::CountryList countries = account::CountryList::load();
    // A code missing from the list leaves areaCode unset.
    if (const Country* country = countries.find(selectedCountryCode()))
        values.areaCode = country->number();
    // Missing tips are sent as empty strings.
    values.passwordTips = passwordTip().value_or(std::string());
    values.emailTips = emailTip().value_or(std::string());

    std::weak_ptr<CreateAccoutController> weak = form();
    account::send(
        account::addUser(values),
        [weak](const ns::Value& body) {
            if (auto screen = weak.lock())
                screen->registerSucceedWithResponse(account::parseReply(body));
        },
        [weak](const ns::Error&) {
            if (auto screen = weak.lock())
                screen->showNetworkFailure();
        });
}

void CreateAccoutController::registerSucceedWithResponse(const ns::Value& reply)
{
    const account::AddUserVerdict verdict = account::judgeAddUser(reply);
    switch (verdict.result) {
    case account::AddUserVerdict::Result::Duplicate:
        dismissHud();
        alertWithMsg(zol::localize("手机号或邮箱已经被占用，请重新输入"));
        return;
    case account::AddUserVerdict::Result::Failed:
        dismissHud();
        showMessage(zol::localize("注册失败，请检查网络设置"), kMessageSeconds,
                    messageHost().get());
        return;
    case account::AddUserVerdict::Result::Created:
        // The token is saved before the device step.
        BrimolaToken::getFromSystem().setValueAndSave(verdict.token);
        // A saved device id skips the request and goes straight to the uploads.
        if (zol::present(DeviceServerId::getFromSystem().value()))
            deviceIdSaved();
        else
            deivceIdService()->request();
        return;
    }
}

void CreateAccoutController::deviceIdSaved()
{
    uploadMenstruation();
}

void CreateAccoutController::deviceIdRequestFail(const ns::Error& error)
{
    // The spinner goes first: dismissing after the message would hide the message at once.
    dismissHud();
    showMessage(error.localizedDescription(), kMessageSeconds, messageHost().get());
}

void CreateAccoutController::uploadMenstruation()
{
    const auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // The settings upload starts whether or not a period record exists; its failure reaches
    // uploadFailed through the settings callback.
    uploadSettingSerivce()->upload();
    if (!record || !record->startDate()) {
        // Nothing to send: told as a refused upload rather than left spinning.
        uploadFailed(std::nullopt);
        return;
    }
    // A missing duration, cycle or state is sent as 0.
    uploadMenService()->newWithStartDate(*record->startDate(),
                                         static_cast<int>(record->bloodDuration().value_or(0)),
                                         static_cast<int>(record->cycle().value_or(0)),
                                         static_cast<int32_t>(record->state().value_or(0)));
}

void CreateAccoutController::uploadService(UploadMenstruationService&,
                                           const std::optional<ns::Error>& error)
{
    uploadFailed(error);
}

void CreateAccoutController::uploadService(UploadSettingService*, const ns::Error& error)
{
    uploadFailed(error);
}

void CreateAccoutController::uploadFailed(const std::optional<ns::Error>& error)
{
    dismissHud();
    // Without an error the message text is empty.
    showMessage(error ? error->localizedDescription() : std::string(), kMessageSeconds,
                messageHost().get());
}

// Only a successful period upload moves on; the settings upload is not waited for.
void CreateAccoutController::uploadService(UploadMenstruationService&, const ns::Dictionary&)
{
    goToFakeLogin();
}

void CreateAccoutController::showMessageWithSpinner(const std::optional<std::string>& message)
{
    // Adapts the optional message to the base's string, empty when none.
    ZolViewController::showMessageWithSpinner(message.value_or(std::string()));
}

void CreateAccoutController::dismissHud()
{
    ZolViewController::dismissHud();
}

void CreateAccoutController::goToFakeLogin()
{
    dismissHud();
    // Saving first makes email() and password() below hold the typed text.
    saveValues();
    auto registered = std::make_shared<FakeLoginController>();
    if (auto navigation = navigationController())
        navigation->pushViewController(registered, true);
    // Loading the view first makes loginView available to fill.
    registered->loadViewIfNeeded();
    if (const auto& table = registered->loginView())
        table->showAccount(email().value_or(std::string()), password().value_or(std::string()));
}
