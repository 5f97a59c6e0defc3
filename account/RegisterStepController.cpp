/*
 * Provides a base form for registration steps: a grouped table built in code and registered under
 * the form's interface-file name, a picker shown in a toolbar sheet, and a list of the text fields
 * it made so every keyboard can be closed at once. The builder wires the table and view to the
 * owning controller. viewDidLoad recreates the picker, hides the back button and adds a confirm
 * item that calls submit. showPickerSheet moves its observer to each new sheet, so only the
 * current sheet's notification reaches confirm. As written here, the table has one section of two
 * plain rows and the picker has a single empty column.
 */
#include "account/RegisterStepController.h"

#include <algorithm>

#include "account/PortraitOrientations.h"
#include "account/RegistrationLists.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/Skin.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace {

constexpr double kScreenWidth = 320;

// The interface file: the form's view holding its grouped table, connected to the owner.
ui::Nib::Objects buildRegisterStep(const std::shared_ptr<ns::Object>& owner)
{
    // The height comes from Utility::viewHeight, while the width is fixed at 320.
    const ui::Rect bounds(0, 0, kScreenWidth, Utility::viewHeight());
    auto view = std::make_shared<ui::View>(bounds);
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    auto table = std::make_shared<UITableViewEx>(bounds, ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    view->addSubview(table);
    // Only a RegisterStepController owner gets the table and view connected; any other owner gets
    // an unwired view.
    if (auto form = std::dynamic_pointer_cast<RegisterStepController>(owner)) {
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(form));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(form));
        form->setTv(table);
        form->setView(view);
    }
    return ui::Nib::Objects{view};
}

// The builder is registered during static initialization of this file; the comma expression only
// yields a value to store.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(RegisterStepController::kNibName, buildRegisterStep), true);

} // namespace

RegisterStepController::RegisterStepController() : RegisterStepController(std::string(kNibName)) {}

RegisterStepController::RegisterStepController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    // Reserves room for three fields; this is capacity only, and more fields still fit.
    m_textFieldArray.reserve(3);
}

RegisterStepController::~RegisterStepController() = default;

std::shared_ptr<RegisterStepController> RegisterStepController::self() const
{
    return std::static_pointer_cast<RegisterStepController>(sharedController());
}

void RegisterStepController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // The picker is remade on every load, before any sheet can show it.
    resetPicker();
    setNavigationTitle(zol::localize("建立账号"));
    navigationItem()->setHidesBackButton(true);
    const auto skin = Skin::selected();
    navigationItem()->setRightBarButtonItem(
        barItemWithText(zol::localize(skin ? skin->skinNaviConfirmButtonText2() : std::string()),
                        "bar_button_confirm", action(&RegisterStepController::submit)));
    ns::log("screenshot -once RegisterStepController.png");
}

unsigned long long RegisterStepController::supportedInterfaceOrientations() const
{
    return account::kPortraitOrientations;
}

bool RegisterStepController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return account::isPortrait(orientation);
}

std::vector<std::string> RegisterStepController::tips() const
{
    return account::memoryTips();
}

void RegisterStepController::dismissAllKeyboards()
{
    // Covers every field made through textFieldByFrame; in this file the list only grows, so
    // fields no longer on screen are included.
    for (const auto& field : m_textFieldArray)
        field->resignFirstResponder();
}

std::shared_ptr<ui::TextField>
RegisterStepController::textFieldByFrame(const ui::Rect& frame, ui::KeyboardType keyboardType)
{
    auto field = Utility::textFieldByFrame(frame, keyboardType);
    // Recorded so that dismissAllKeyboards can close this field's keyboard later.
    m_textFieldArray.push_back(field);
    return field;
}

void RegisterStepController::resetPicker()
{
    m_picker = std::make_shared<ui::PickerView>(ui::Rect(0, 0, kPickerWidth, kPickerHeight));
    const auto form = self();
    // The same form acts as the picker's data source and delegate.
    m_picker->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(form));
    m_picker->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(form));
    m_picker->setShowsSelectionIndicator(true);
}

std::shared_ptr<ZolToolbarPickerController>
RegisterStepController::showPickerSheet(std::string_view title)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    // The observer is removed from the previous sheet before it is replaced, so that an old sheet
    // can no longer trigger confirm.
    if (m_currentController)
        center.removeObserver(this, std::string(ZolToolbarPickerController::kFormNotification),
                              m_currentController);
    m_currentController = ZolToolbarPickerController::initIconToolBarWithContentView(m_picker);
    // Only this form's sheet answers it: the sheets of other screens (a questionnaire pushed
    // over the form) post the same notification.
    center.addObserver(self(), &RegisterStepController::confirmFromSheet,
                       ZolToolbarPickerController::kFormNotification, m_currentController);
    // The sheet's view is laid over the form's view; the returned sheet lets the caller configure
    // it further.
    view()->addSubview(m_currentController->view());
    m_currentController->setToolbarTitle(zol::localize(title));
    return m_currentController;
}

void RegisterStepController::confirmFromSheet(const ns::Notification& notification)
{
    confirm(notification);
}

std::shared_ptr<ui::TableViewCell> RegisterStepController::dequeueCell(ui::TableView& tableView,
                                                                       const ui::IndexPath&)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    // Reused cells are cleared of text and accessory, since they may carry both from an earlier
    // row.
    cell->textLabel()->setText(std::string());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    return cell;
}

int RegisterStepController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int RegisterStepController::numberOfRowsInSection(ui::TableView&, int)
{
    return 2;
}

std::shared_ptr<ui::TableViewCell>
RegisterStepController::cellForRowAtIndexPath(ui::TableView& tableView,
                                              const ui::IndexPath& indexPath)
{
    auto cell = dequeueCell(tableView, indexPath);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

int RegisterStepController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int RegisterStepController::numberOfRowsInComponent(ui::PickerView&, int)
{
    // Zero rows, so as written here the picker shows nothing to choose.
    return 0;
}
