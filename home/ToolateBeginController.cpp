/*
 * Builds the late-period prompt page in code and handles its three answers. initUI reads the
 * stored menstruation record and today's date into the question. It then stacks the label, the two
 * answer buttons and the heart-and-link group from top to bottom, each placed from the bottom of
 * the one above. viewDidLoad runs the base set-up and initUI before it creates the upload service,
 * which later sends the preferences after a pregnancy answer. Each answer either presents the
 * interview from this prompt, or changes saved state, posts a notification and has the home screen
 * dismiss the prompt.
 */
#include "home/ToolateBeginController.h"

#include <string>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/NotificationCenter.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "framework/UnderlineUILabel.h"
#include "home/HomeViewController.h"
#include "home/TooLateButtons.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"

namespace {

// Two string slots for the last start and today, both in kDateFormat, and an integer slot for the
// days between them; filled in initUI.
constexpr const char* kQuestion = "你上次经期是%@，今天是%@，相隔%d日，你在这期间来过月经吗？";
constexpr const char* kDateFormat = "yyyy年MM月dd日";
constexpr const char* kPregnantLink = "已经怀孕了";

// Layout, in points.
const ui::Rect kPromptFrame(20, 20, 280, 150);
constexpr double kPromptWidth = 280;
constexpr double kPromptFontSize = 17;
constexpr double kButtonLeft = 20;
constexpr double kButtonWidth = 280;
constexpr double kButtonHeight = 44;
constexpr double kYesGap = 28;
constexpr double kNoGap = 12;
constexpr double kHeartGap = 18;
constexpr double kLinkWidth = 200;
const ui::Rect kLinkFrame(0, 0, 100, 17);
constexpr double kCentre = 160;
constexpr double kHeartToLink = 15;
constexpr double kLinkRaise = 3;

const ui::Color kBackground = ui::Color::rgb(248 / 255.0, 248 / 255.0, 248 / 255.0);
const ui::Color kLinkColor = ui::Color::rgb(115 / 255.0, 115 / 255.0, 115 / 255.0);

// The home screen presents the prompt, so the home screen dismisses it; without a shared home
// screen nothing happens.
void dismissFromHome()
{
    if (auto home = HomeViewController::shared())
        home->dismissViewControllerAnimated(true);
}

} // namespace

ToolateBeginController::ToolateBeginController() = default;

void ToolateBeginController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    initUI();
    // Created last, with the prompt itself as delegate; the delegate callbacks do nothing, so the
    // upload runs without any feedback on this screen.
    m_settingService = std::make_shared<UploadSettingService>(
        std::static_pointer_cast<ToolateBeginController>(sharedController()));
}

void ToolateBeginController::initUI()
{
    const ui::ViewRef page = view();
    m_promptLabel = std::make_shared<ui::Label>(kPromptFrame);
    page->setBackgroundColor(kBackground);

    std::string question;
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // Without a record or a start date the question stays empty and the label gets no text, but
    // the buttons below are still laid out from its bottom.
    if (record && record->startDate()) {
        const std::string format = zol::localize(kDateFormat);
        const ns::Date now = ns::Date::now();
        question = ns::format(zol::localize(kQuestion), zol::formatTo(*record->startDate(), format),
                              zol::formatTo(now, format),
                              zol::daysBetweenDate_Zol(*record->startDate(), now));
    }
    m_promptLabel->setText(question);
    m_promptLabel->setFont(ui::Font::systemFont(kPromptFontSize));
    m_promptLabel->setTextColor(ui::Color::blackColor());
    // Resizes the label to fit its text within 280 points, so its bottom, not the 150-point height
    // of kPromptFrame, decides where the buttons go.
    Utility::makeLabelAdaptiveSizeEx(m_promptLabel.get(), static_cast<int32_t>(kPromptWidth));
    page->addSubview(m_promptLabel);

    const auto self = std::static_pointer_cast<ToolateBeginController>(sharedController());
    // Each button's top is the bottom of what lies above plus a gap: with the label ending at 100,
    // "来 过" spans 128 to 172 and "没 有" spans 184 to 228.
    m_yesButton = toolate::answerButton(
        ui::Rect(kButtonLeft, rz::bottom(*m_promptLabel) + kYesGap, kButtonWidth, kButtonHeight),
        toolate::ButtonLook::Came, "来 过");
    zol::addTarget(*m_yesButton, self, &ToolateBeginController::onYesClicked);
    page->addSubview(m_yesButton);
    m_noButton = toolate::answerButton(
        ui::Rect(kButtonLeft, rz::bottom(*m_yesButton) + kNoGap, kButtonWidth, kButtonHeight),
        toolate::ButtonLook::NotYet, "没 有");
    zol::addTarget(*m_noButton, self, &ToolateBeginController::onNoClicked);
    page->addSubview(m_noButton);

    auto heart = std::make_shared<ui::ImageView>(ui::Image::named("toolate_heart"));
    // The heart and the link start on the same top, 18 points under "没 有"; their left edges are
    // set only after both are sized.
    rz::setTop(*heart, rz::bottom(*m_noButton) + kHeartGap);
    page->addSubview(heart);
    auto link = std::make_shared<UnderlineUILabel>(
        ui::Rect(kLinkFrame.origin.x, rz::bottom(*m_noButton) + kHeartGap, kLinkFrame.size.width,
                 kLinkFrame.size.height));
    link->setText(zol::localize(kPregnantLink));
    link->setTextColor(kLinkColor);
    // The link is sized to its text within 200 points before its width is used to centre the
    // group.
    Utility::makeLabelAdaptiveSizeEx(link.get(), static_cast<int32_t>(kLinkWidth));
    page->addSubview(link);

    // The heart and the link are centred as one group.
    rz::setLeft(*heart, kCentre - (rz::width(*heart) + kHeartToLink + rz::width(*link)) / 2);
    rz::setLeft(*link, rz::left(*heart) + kHeartToLink);
    // The link is lifted 3 points above the heart's top.
    rz::setTop(*link, rz::top(*heart) - kLinkRaise);

    // An untitled custom button over the group, from the heart's left to the link's right and as
    // tall as the link, so a tap on either lands on it.
    m_pregButton = std::make_shared<ui::Button>(ui::Rect(rz::left(*heart), rz::top(*heart),
                                                         rz::right(*link) - rz::left(*heart),
                                                         rz::height(*link)),
                                                ui::ButtonType::Custom);
    zol::addTarget(*m_pregButton, self, &ToolateBeginController::onAlreadyPregClicked);
    page->addSubview(m_pregButton);
}

void ToolateBeginController::onYesClicked()
{
    // The interview is made by its class name; if the registry cannot make it, the answer does
    // nothing and the prompt stays.
    auto interview = ui::ClassRegistry::make<ui::ViewController>(kInterviewClass);
    if (!interview)
        return;
    // Presented from the prompt, on top of it, rather than from the home screen.
    presentViewController(std::make_shared<ui::NavigationController>(interview), true);
}

void ToolateBeginController::onNoClicked()
{
    // Stored before the refresh is posted, so the home screen sees 1 when it rebuilds and lays the
    // late-period cover.
    Utility::setUD(kUnstableCoverKey, 1);
    ns::NotificationCenter::defaultCenter().post(kRefreshHomeScreenNotification,
                                                 sharedController());
    dismissFromHome();
}

void ToolateBeginController::onAlreadyPregClicked()
{
    // The pregnancy is saved on the device before any upload, so it is kept whatever the upload's
    // outcome.
    auto pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setPregnant();
    pregnancy.saveToSystem();
    if (m_settingService)
        m_settingService->upload();
    // Posted with no object, unlike the refresh in onNoClicked.
    ns::NotificationCenter::defaultCenter().post(kPregnancyNotification);
    dismissFromHome();
}
