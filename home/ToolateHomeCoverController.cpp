/*
 * Builds the late-period cover in code: a word-wrapped calming text near the top and one answer
 * button near the bottom. Tapping the button has the home screen present the interview.
 * viewDidLoad runs the base set-up first, then initUI, which can run again since it drops the
 * label and button it made before.
 */
#include "home/ToolateHomeCoverController.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "home/HomeViewController.h"
#include "home/TooLateButtons.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"

namespace {

constexpr const char* kCoverText =
    "月经还没来吗？你的月经周期有波动，请多休息。如果你觉得有其他原因，请尽快找医师问诊。";
const ui::Rect kLabelFrame(20, 40, 280, 80);
constexpr double kLabelFontSize = 19;
const ui::Rect kButtonFrame(20, 0, 280, 44);
const ui::Color kBackground = ui::Color::rgb(248 / 255.0, 248 / 255.0, 248 / 255.0);

} // namespace

ToolateHomeCoverController::ToolateHomeCoverController() = default;

void ToolateHomeCoverController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    initUI();
}

void ToolateHomeCoverController::initUI()
{
    // Earlier subviews are removed before new ones are made, so a second run replaces the panel
    // instead of stacking another on it.
    if (m_label)
        m_label->removeFromSuperview();
    if (m_yesButton)
        m_yesButton->removeFromSuperview();
    m_label.reset();
    m_yesButton.reset();

    const ui::ViewRef page = view();
    m_label = std::make_shared<ui::Label>(kLabelFrame);
    m_label->setFont(ui::Font::systemFont(kLabelFontSize));
    m_label->setTextColor(ui::Color::blackColor());
    m_label->setBackgroundColor(ui::Color::clearColor());
    m_label->setNumberOfLines(0);
    m_label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_label->setText(zol::localize(kCoverText));
    page->addSubview(m_label);
    page->setBackgroundColor(kBackground);

    m_yesButton = toolate::answerButton(kButtonFrame, toolate::ButtonLook::Came, "月经来了");
    // Only the button's bottom follows the screen: with a view height of 480 it ends at 383, so
    // its 44-point plate spans 339 to 383.
    rz::setBottom(*m_yesButton, Utility::viewHeight() - kButtonBottomMargin);
    zol::addTarget(*m_yesButton,
                   std::static_pointer_cast<ToolateHomeCoverController>(sharedController()),
                   &ToolateHomeCoverController::onYesClicked);
    page->addSubview(m_yesButton);
}

void ToolateHomeCoverController::onYesClicked()
{
    auto home = HomeViewController::shared();
    auto interview = ui::ClassRegistry::make<ui::ViewController>(kInterviewClass);
    // Nothing opens unless both the home screen and the interview exist; the interview is
    // presented by the home screen, not by the cover.
    if (!home || !interview)
        return;
    home->presentViewController(std::make_shared<ui::NavigationController>(interview), true);
}
