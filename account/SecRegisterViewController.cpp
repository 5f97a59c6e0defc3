/*
 * Supplies what the wizard's steps share: the two-row table, the single input field, the picker
 * sheet and its confirm path, the header and footer views, the availability check and the final
 * submit. Subclasses hook in through buildInputRow or buildRow, opensSheet, preselectedRow,
 * confirm, keepFieldText and the footer sizes. A row tap opens a ZolToolbarPickerController around
 * the step's picker and observes only that sheet's notification. The notification leads to
 * confirm, which stores the picked row and reloads the table. submit copies the saved values to
 * the new-profile keys and calls the registration service. The service's success or failure
 * callback then closes the spinner.
 */
#include "account/SecRegisterViewController.h"

#include "account/AccountControllerExInterface.h"
#include "account/AccountDefaults.h"
#include "account/AccountFormLayout.h"
#include "account/AccountRequests.h"
#include "account/AvailabilityCheck.h"
#include "account/LoginRegisterService.h"
#include "account/RegistrationLists.h"
#include "account/SectionHeaderView.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/NotificationCenter.h"
#include "framework/Skin.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"

namespace {

const ui::Rect kPickerFrame(0, 0, 320, 230);
const ui::Point kHelpImageOrigin{30, 14};
// A 280-point label 20 points in leaves 20 points on each side of a 320-point width.
const ui::Rect kHeaderLabelFrame(20, 16, 280, 44);
constexpr double kFooterLabelTop = 6;
constexpr double kFooterFontSize = 15;
// The tab bar's height, left free under the illustration.
constexpr double kBottomBarHeight = 44;

constexpr const char* kAccountScreenClass = "AccountControllerEx";
// This value is passed to setFrom on the account screen.
constexpr int32_t kFromWizard = 1;

// A plain table gives gray for both header and footer text; only UITableViewEx supplies its own
// colours.
ui::Color tableColor(const std::shared_ptr<ui::TableView>& table, bool header)
{
    auto themed = std::dynamic_pointer_cast<UITableViewEx>(table);
    if (!themed)
        return ui::Color::grayColor();
    return header ? themed->headerColor() : themed->footerColor();
}

} // namespace

SecRegisterViewController::SecRegisterViewController()
    : SecRegisterViewController(std::string(kNibName))
{}

SecRegisterViewController::SecRegisterViewController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

SecRegisterViewController::~SecRegisterViewController() = default;

std::shared_ptr<SecRegisterViewController> SecRegisterViewController::step() const
{
    // The controller's own shared pointer, cast to this base, is what the delegates, observers and
    // the service are given.
    return std::static_pointer_cast<SecRegisterViewController>(sharedController());
}

void SecRegisterViewController::viewDidLoad()
{
    ZolTableViewController::viewDidLoad();
    setNavigationTitle(zol::localize("建立账户 1/3"));
    setupBackBarButtonItem();
    // The picker's delegate and data source are this step, so a subclass's picker overrides answer
    // it.
    resetPicker();
    // This is the default sheet title; subclasses set theirs after calling this method.
    m_pickerTitle = zol::localize("邮箱提示");
    m_textFieldArray.clear();
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named("stripe_bg")));
    const auto skin = Skin::selected();
    // This is the default button text; each step sets its own after calling this method.
    setNextButtonText(skin ? skin->skinNaviConfirmButtonText2() : std::string());
    m_regService = LoginRegisterService::initWithDelegate(
        std::static_pointer_cast<LoginRegisterServiceDelegate>(step()));
    // The help image stands in the hint row until a hint is chosen.
    m_helpImage = std::make_shared<ui::ImageView>(ui::Image::named("help"));
    rz::setOrigin(*m_helpImage, kHelpImageOrigin);
}

void SecRegisterViewController::setNextButtonText(const std::string& text)
{
    auto item = barItemWithText(zol::localize(text), zol::localize("bar_button_confirm"),
                                action(&SecRegisterViewController::next));
    additions::addRightBarButtonItem(*navigationItem(), std::move(item));
}

void SecRegisterViewController::addSpriteImage(std::string_view name)
{
    // Removing the previous illustration means a second call swaps it rather than stacking a new
    // one.
    if (m_sprite)
        m_sprite->removeFromSuperview();
    m_sprite = std::make_shared<ui::ImageView>(ui::Image::named(name));
    const double height = rz::height(*m_sprite);
    // For example, a 120-point image on a 568-point view sits at y = 568 - 120 - 44 = 404, ending
    // just above the tab bar.
    rz::setOrigin(*m_sprite, ui::Point{0, Utility::viewHeight() - height - kBottomBarHeight});
    view()->addSubview(m_sprite);
}

void SecRegisterViewController::backToPreScreen()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    dismissAllKeyboards();
}

void SecRegisterViewController::dismissAllKeyboards()
{
    for (const auto& field : m_textFieldArray)
        field->resignFirstResponder();
}

std::vector<std::string> SecRegisterViewController::tips() const
{
    // The list is built again on each call, so every picker method asks for it afresh.
    return account::memoryTips();
}

void SecRegisterViewController::resetPicker()
{
    // This replaces any earlier picker; a sheet opened later wraps whichever picker is current.
    m_picker = std::make_shared<ui::PickerView>(kPickerFrame);
    const auto self = step();
    m_picker->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    m_picker->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    m_picker->setShowsSelectionIndicator(true);
    m_picker->setBackgroundColor(ui::Color::whiteColor());
}

// The table.

int SecRegisterViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int SecRegisterViewController::numberOfRowsInSection(ui::TableView&, int)
{
    // Always two rows: the input row and the sheet row.
    return 2;
}

std::shared_ptr<ui::TableViewCell>
SecRegisterViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                 const ui::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    // A reused cell keeps the text and accessory of its last row, so both are cleared before
    // buildRow sets them.
    cell->textLabel()->setText(std::string());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    buildRow(*cell, indexPath.row);
    // The shared cell styling runs after the row's own content is built.
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::shared_ptr<ui::TextField>
SecRegisterViewController::placeField(ui::TableViewCell& cell, const ui::Rect& frame,
                                      ui::KeyboardType keyboard, std::string_view placeholder,
                                      const std::optional<std::string>& text)
{
    // One field for the step's life, moved into the row each time it is built: what was typed
    // stays when the table reloads.
    if (!m_textField) {
        // The frame and keyboard type given on the first build fix the field; later calls change
        // only its frame.
        m_textField = Utility::textFieldByFrame(frame, keyboard);
        m_textField->setText(text.value_or(std::string()));
        m_textField->setPlaceholder(zol::localize(placeholder));
        // The toolbar's target is the step, whose toolbarOK dismisses the keyboards.
        m_textField->setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
            std::weak_ptr<ZolToolbarHeader::Target>(step())));
        m_textField->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(step()));
        // This list is what dismissAllKeyboards walks.
        m_textFieldArray.push_back(m_textField);
    }
    m_textField->setFrame(frame);
    cell.contentView()->addSubview(m_textField);
    return m_textField;
}

void SecRegisterViewController::buildTipRow(ui::TableViewCell& cell)
{
    // A hint of only white space counts as none, like an empty one.
    if (zol::present(m_selectedTips)) {
        // The help image is taken out of whichever cell held it.
        if (m_helpImage)
            m_helpImage->removeFromSuperview();
        cell.textLabel()->setText(*m_selectedTips);
    } else if (m_helpImage) {
        cell.contentView()->addSubview(m_helpImage);
    }
}

void SecRegisterViewController::buildRow(ui::TableViewCell& cell, int row)
{
    // Row 0 is the input row; every other row is the hint row.
    if (row == kFirstRow)
        buildInputRow(cell);
    else
        buildTipRow(cell);
}

double SecRegisterViewController::labelWidth(const std::string& text)
{
    return account::fieldLeftAfterLabel(text);
}

bool SecRegisterViewController::opensSheet(const ui::IndexPath& indexPath) const
{
    return indexPath.row == kSecondRow;
}

std::optional<int> SecRegisterViewController::preselectedRow() const
{
    if (!m_selectedTips)
        return std::nullopt;
    const auto hints = tips();
    const auto found = std::find(hints.begin(), hints.end(), *m_selectedTips);
    if (found == hints.end())
        return std::nullopt;
    // For example, the third hint in the list gives 2.
    return static_cast<int>(found - hints.begin());
}

void SecRegisterViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath& indexPath)
{
    // A tap on a row that opens no sheet, or one made before the picker exists, does nothing.
    if (!opensSheet(indexPath) || !m_picker)
        return;
    auto& center = ns::NotificationCenter::defaultCenter();
    // The observer for the previous sheet is removed, so each OK reaches this step at most once.
    if (m_currentPickerController)
        center.removeObserver(this, std::string(ZolToolbarPickerController::kFormNotification),
                              m_currentPickerController);
    m_currentPickerController =
        ZolToolbarPickerController::initIconToolBarWithContentView(m_picker);
    // Each step takes only its own sheet's OK: the steps below stay alive, and a later step's
    // sheet must not change their choices.
    center.addObserver(step(), &SecRegisterViewController::confirmFromSheet,
                       ZolToolbarPickerController::kFormNotification, m_currentPickerController);
    view()->addSubview(m_currentPickerController->view());
    // The row is selected without animation, before the sheet's title is set.
    if (const auto row = preselectedRow())
        m_picker->selectRow(*row, 0, false);
    m_currentPickerController->setToolbarTitle(m_pickerTitle);
}

void SecRegisterViewController::confirmFromSheet(const ns::Notification& notification)
{
    // The observer calls this non-virtual method, which dispatches to the virtual confirm, so the
    // phone step's override runs.
    confirm(notification);
}

void SecRegisterViewController::confirm(const ns::Notification&)
{
    // A row of -1 (no picker) fails the range check below, and the old hint is kept.
    const int row = m_picker ? m_picker->selectedRowInComponent(0) : -1;
    const auto hints = tips();
    if (row >= 0 && row < static_cast<int>(hints.size()))
        m_selectedTips = hints[static_cast<size_t>(row)];
    // The reload redraws the hint row, which swaps the help image for the chosen text.
    if (auto table = tv())
        table->reloadData();
}

ui::ViewRef SecRegisterViewController::headerView()
{
    // The header view is built anew on each call, so text set after load shows.
    return account::sectionLabelView(
        m_tableHeaderText, account::headerLook(kHeaderLabelFrame, tableColor(tv(), true)));
}

ui::ViewRef SecRegisterViewController::viewForHeaderInSection(ui::TableView&, int)
{
    return headerView();
}

std::optional<double> SecRegisterViewController::heightForHeaderInSection(ui::TableView&, int)
{
    // The height is measured on a freshly built header, so it follows the current text.
    return rz::height(*headerView());
}

ui::ViewRef SecRegisterViewController::viewForFooterInSection(ui::TableView&, int)
{
    account::SectionLabelLook look;
    // The base's label is 88 tall inside an 88-point footer; the password step uses 44 inside 68.
    look.labelFrame = ui::Rect(20, kFooterLabelTop, 280, footerLabelHeight());
    look.font = ui::Font::systemFont(kFooterFontSize);
    look.color = tableColor(tv(), false);
    // With fitToText false, the label keeps its frame whatever the text's length.
    look.fitToText = false;
    look.viewHeight = footerHeight();
    return account::sectionLabelView(m_tableFooterText, look);
}

// The picker.

int SecRegisterViewController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int SecRegisterViewController::numberOfRowsInComponent(ui::PickerView&, int)
{
    return static_cast<int>(tips().size());
}

std::optional<std::string> SecRegisterViewController::titleForRow(ui::PickerView&, int row, int)
{
    const auto hints = tips();
    // A row outside the list gets no title.
    if (row < 0 || row >= static_cast<int>(hints.size()))
        return std::nullopt;
    return hints[static_cast<size_t>(row)];
}

void SecRegisterViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    std::weak_ptr<ui::TableView> weak = tv();
    // When editing ends, the table scrolls back to the top; the weak pointer does not keep a
    // closed step's table alive.
    ui::View::animateWithDuration(kScrollDuration, [weak] {
        if (auto table = weak.lock())
            table->setContentOffset(ui::Point{0, 0});
    });
    // The base keeps the text in m_email; the password step keeps it in its own field.
    keepFieldText(textField.text());
}

// Checks and the final request.

void SecRegisterViewController::checkAndGoOn(bool phone, const std::string& value,
                                             const char* takenAlert,
                                             std::shared_ptr<SecRegisterViewController> nextStep)
{
    // The step is the screen that receives the reply; the callback gets that screen and whether
    // the value is free.
    account::checkAvailability(
        step(), phone ? account::checkPhone(value) : account::checkEmail(value),
        [takenAlert, nextStep = std::move(nextStep)](ZolViewController& screen, bool free) {
            if (!free) {
                screen.alertWithMsg(zol::localize(takenAlert));
                return;
            }
            // The prepared next step is pushed only on a free reply and only when a navigation
            // controller exists.
            if (auto navigation = screen.navigationController())
                navigation->pushViewController(nextStep, true);
        });
}

void SecRegisterViewController::submit()
{
    // Exactly this wizard's values go, whatever other screens left under these keys; the
    // password is kept as its digest and sent as it is.
    Utility::setUD(account::kNewEmailKey, EmailSave::getFromSystem().value().value_or(""));
    Utility::setUD(account::kNewPhoneKey, PhoneSave::getFromSystem().value().value_or(""));
    const auto digest = PasswordSave::getFromSystem().value();
    Utility::setUD(account::kNewPasswordKey, digest ? ns::Value(*digest) : ns::Value());
    // The spinner has no text and stays until a service callback calls dismissHud.
    ZolViewController::showMessageWithSpinner(std::string_view());
    m_regService->requestModifyUserInfo();
}

void SecRegisterViewController::requestRegisterSucceed()
{
    dismissHud();
    // The success flag is stored before the account screen is opened.
    Utility::setUD(account::kRegisterOkKey, 1);
    auto account = ZolViewController::controllerInstance(kAccountScreenClass);
    // A screen that is not an AccountControllerExInterface is still pushed, just without setFrom.
    if (auto opened = std::dynamic_pointer_cast<AccountControllerExInterface>(account))
        opened->setFrom(kFromWizard);
    auto navigation = navigationController();
    if (account && navigation)
        navigation->pushViewController(account, true);
}

void SecRegisterViewController::requestFailed()
{
    dismissHud();
    // On failure the step stays open, so next can be pressed again.
    alertWithMsg(zol::localize("网络联结失败，请稍后重试"));
}
