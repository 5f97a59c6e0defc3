/*
 * The upgrade's account form. viewDidLoad asks for a location, creates a device id service when no
 * server id is stored, and queues the questionnaire push. The table has three sections filled by
 * the base class's row builders. After the account is made, the calls run as a chain:
 * deviceIdSaved uploads the settings, uploadSettingSucceed starts the shared all-data upload with
 * this form as its delegate, and allDataUploaded posts the login notification, syncs home, saves
 * the version and sets the uploaded flag. Every upload failure, and a missing network, ends in
 * failed.
 */
#include "account/SimpleCreateAccountController.h"

#include "account/AccountNotifications.h"
#include "account/SimpleRegBasicInfoController.h"
#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/VersionDetection.h"
#include "core/ZolSimpleLocation.h"
#include "dispatch/Queue.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace {

// Frames for each row's text field, handed to the base class's builders in cellForRowAtIndexPath.
const ui::Rect kUpgradeEmailFrame(70, 0, 220, 44);
const ui::Rect kUpgradePasswordFrame(70, 0, 180, 44);
const ui::Rect kUpgradePhoneFrame(80, 0, 210, 44);
// Offsets returned per field by editingOffset; any other field gets 0.
constexpr double kEmailEditingOffset = -10;
constexpr double kPasswordEditingOffset = 15;
constexpr double kPhoneEditingOffset = 80;
constexpr double kUpgradeViewTop = 20;
const ui::Size kUpgradeButtonSize{223, 49};
constexpr double kUpgradeButtonLeft = 53;
// Utility::bigScreen picks between these two tops for the upgrade button.
constexpr double kUpgradeButtonTopBig = 447;
constexpr double kUpgradeButtonTop = 382;
constexpr const char* kNetworkFailure = "联网失败，请检查网络设置";

} // namespace

SimpleCreateAccountController::SimpleCreateAccountController()
    : SimpleCreateAccountController(std::string(kNibName))
{}

SimpleCreateAccountController::SimpleCreateAccountController(std::optional<std::string> nibName)
    : CreateAccoutController(std::move(nibName))
{}

void SimpleCreateAccountController::viewDidLoad()
{
    ZolSimpleLocation::shareLocation()->requestCoordinate();
    CreateAccoutController::viewDidLoad();
    if (!zol::present(DeviceServerId::getFromSystem().value())) {
        // Asked for now, stored when it comes; the form takes the service over when the
        // questionnaire creates the account.
        auto service = std::make_shared<DeviceIdService>(std::weak_ptr<DeviceIdServiceDelegate>());
        // The service is built with an empty delegate; SimpleRegBasicInfoController::finished
        // later points it at the form once the account request is sent.
        setDeivceIdService(service);
        service->request();
    }
    ns::log("screenshot -once SimpleCreateAccountController.png");
    // Pushed once the navigation controller has put the form in place: a push while it is
    // still loading its root would be overlaid by the form's view.
    std::weak_ptr<SimpleCreateAccountController> weak =
        std::static_pointer_cast<SimpleCreateAccountController>(sharedController());
    // The weak capture makes the push a no-op if the form is released before the queued block
    // runs.
    dispatch::mainQueue()->async([weak] {
        if (auto form = weak.lock())
            form->pushQuestionnaire();
    });
}

void SimpleCreateAccountController::pushQuestionnaire()
{
    auto questionnaire = std::make_shared<SimpleRegBasicInfoController>();
    // The questionnaire keeps the form only as a weak pointer, so something else must keep the
    // form alive. The push is not animated.
    questionnaire->setRegController(
        std::static_pointer_cast<SimpleCreateAccountController>(sharedController()));
    // Without a navigation controller, nothing is pushed.
    if (auto navigation = navigationController())
        navigation->pushViewController(questionnaire, false);
}

int SimpleCreateAccountController::numberOfSectionsInTableView(ui::TableView&)
{
    return 3;
}

int SimpleCreateAccountController::numberOfRowsInSection(ui::TableView&, int section)
{
    // Only the phone section has two rows, row 0 for the area and row 1 for the phone. The other
    // two sections have one row each.
    return section == kPhoneSection ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell>
SimpleCreateAccountController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath)
{
    auto cell = dequeueCell(tableView, indexPath);
    // Any section other than e-mail and password is treated as the phone section. For example,
    // section kPhoneSection row 1 reaches buildPhoneRow.
    if (indexPath.section == kEmailSection)
        buildEmailRow(*cell, kUpgradeEmailFrame);
    else if (indexPath.section == kPasswordSection)
        buildPasswordRow(*cell, kUpgradePasswordFrame, ui::Color::grayColor());
    else if (indexPath.row == 0)
        buildAreaRow(*cell);
    else
        buildPhoneRow(*cell, kUpgradePhoneFrame);
    // Common styling is applied after the row's own content, and it depends on the row and
    // section.
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

double SimpleCreateAccountController::editingOffset(const ui::TextField& field) const
{
    // Fields are matched by address, not by content.
    if (&field == emailField().get())
        return kEmailEditingOffset;
    if (&field == passwordTextField().get())
        return kPasswordEditingOffset;
    if (&field == phoneTextfield().get())
        return kPhoneEditingOffset;
    return 0;
}

void SimpleCreateAccountController::allTestPassed()
{
    dismissHud();
    // Each call pushes a new questionnaire instance.
    pushQuestionnaire();
}

void SimpleCreateAccountController::deviceIdSaved()
{
    // The settings upload uses the service provided by the base class. Its answers come back
    // through uploadSettingSucceed or the UploadSettingService failure overload.
    uploadSettingSerivce()->upload();
}

void SimpleCreateAccountController::uploadSettingSucceed()
{
    // Without a network the legacy upload would not start and would never answer, leaving the
    // spinner up for good.
    if (!Utility::networkReachable()) {
        failed();
        return;
    }
    const auto& upload = UploadAllDataService::sharedService();
    // The delegate must be set before the upload starts so the upload's answers reach this form.
    // The service is a shared instance.
    upload->setC(std::dynamic_pointer_cast<UploadAllDataServiceDelegate>(sharedController()));
    upload->uploadDataIfNecessary();
}

void SimpleCreateAccountController::allDataUploaded()
{
    dismissHud();
    // The notification's object is this form.
    ns::NotificationCenter::defaultCenter().post(account::kLoginFinishedNotification,
                                                 sharedController());
    // The home sync is skipped when there are no app services or no home controller.
    if (auto services = AppDelegateServices::current()) {
        if (auto home = services->homeViewController())
            home->synchronzieWithServer();
    }
    VersionDetection::saveCurrentVersion();
    // The key is localized before the flag is set to 1.
    Utility::setUD(zol::localize(kAllDataUploadedKey), 1);
}

void SimpleCreateAccountController::uploadService(UploadSettingService*, const ns::Error&)
{
    failed();
}

// The error is ignored, even when one is present; every failure ends the same way.
void SimpleCreateAccountController::uploadService(UploadAllDataService*,
                                                  const std::optional<ns::Error>&)
{
    failed();
}

void SimpleCreateAccountController::failed()
{
    dismissHud();
    // failed hides the spinner first, so the alert never appears over it.
    alertWithMsg(zol::localize(kNetworkFailure));
}

void SimpleCreateAccountController::buildUpgradeView()
{
    // A rebuild first takes any earlier upgrade picture off screen.
    if (m_upgradeView)
        m_upgradeView->removeFromSuperview();
    m_upgradeView =
        std::make_shared<ui::ImageView>(zol::zolImageNamed(zol::localize("upgrade_bg")));
    // The image view takes its size from the image; only its top is moved to 20.
    ui::Rect frame = m_upgradeView->frame();
    frame.origin.y = kUpgradeViewTop;
    m_upgradeView->setFrame(frame);
    // User interaction is enabled so the button inside the image view can receive touches.
    m_upgradeView->setUserInteractionEnabled(true);
    // The button is 223 × 49, at x 53. Its top is 447 on a big screen and 382 otherwise.
    m_upgradeButton = std::make_shared<ui::Button>(
        ui::Rect(ui::Point{kUpgradeButtonLeft,
                           Utility::bigScreen() ? kUpgradeButtonTopBig : kUpgradeButtonTop},
                 kUpgradeButtonSize),
        ui::ButtonType::Custom);
    m_upgradeButton->setBackgroundImage(ui::Image::named("upgrade_button"),
                                        ui::kControlStateNormal);
    m_upgradeButton->addTarget(
        std::static_pointer_cast<SimpleCreateAccountController>(sharedController()),
        &SimpleCreateAccountController::onUpgradeButtonClick, ui::kControlEventTouchUpInside);
    m_upgradeView->addSubview(m_upgradeButton);
    auto navigation = navigationController();
    (navigation ? navigation->view() : view())->addSubview(m_upgradeView);
}

void SimpleCreateAccountController::onUpgradeButtonClick()
{
    // The picture is only detached; the member still holds it until the next buildUpgradeView.
    if (m_upgradeView)
        m_upgradeView->removeFromSuperview();
}
