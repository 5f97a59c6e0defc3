/*
 * Registers a builder for the interface file during static initialisation, and the confirmation
 * screen loads its view from that file. The builder makes the page, the text label and the two
 * picture buttons. When the owner is this screen, it sets the view, keeps the label weakly and
 * wires the buttons to correct and wrong. setContent loads the view first, so the label exists
 * before its text is set.
 */
#include "home/UpdateConfirmController.h"

#include <string>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/UIButton+Zol.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"

namespace {

const ui::Rect kContentFrame(20, 30, 280, 200);
const ui::Rect kCorrectFrame(29, 260, 262, 50);
const ui::Rect kWrongFrame(29, 322, 262, 50);
constexpr double kContentFontSize = 17;

// A button with the named background picture and a localized white title, used for this screen's
// two answers.
std::shared_ptr<ui::Button> answerButton(const ui::Rect& frame, const char* image,
                                         const char* title)
{
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundImage(ui::Image::named(image), ui::kControlStateNormal);
    button->setTitle(zol::localize(title), ui::kControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    return button;
}

// The interface file: the text at the top, "correct" and "wrong" under it.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    view->setBackgroundColor(ui::Color::whiteColor());
    auto content = std::make_shared<ui::Label>(kContentFrame);
    content->setFont(ui::Font::systemFont(kContentFontSize));
    content->setNumberOfLines(0);
    content->setLineBreakMode(ui::LineBreakMode::WordWrap);
    view->addSubview(content);
    auto correct = answerButton(kCorrectFrame, "update_confirm_right", "确认正确");
    auto wrong = answerButton(kWrongFrame, "update_confirm_wrong", "错误");
    view->addSubview(correct);
    view->addSubview(wrong);
    // Any other owner gets the objects unwired and without a label reference.
    if (auto screen = std::dynamic_pointer_cast<UpdateConfirmController>(owner)) {
        screen->setView(view);
        screen->setContentLabel(content);
        zol::addTarget(*correct, screen, &UpdateConfirmController::correct);
        zol::addTarget(*wrong, screen, &UpdateConfirmController::wrong);
    }
    return ui::Nib::Objects{view};
}

// The comma expression registers the builder during static initialisation, before any screen of
// kNibName loads its view.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(UpdateConfirmController::kNibName, buildInterface), true);

} // namespace

UpdateConfirmController::UpdateConfirmController() : ZolViewController(std::string(kNibName)) {}

void UpdateConfirmController::viewDidLoad()
{
    ns::log("screenshot -once UpdateConfirmController.png");
}

void UpdateConfirmController::setContent(std::string_view content)
{
    // Loading the view runs the builder, which fills the weak label; without it the label would be
    // empty and the text dropped.
    view();
    if (auto label = contentLabel())
        label->setText(std::string(content));
}

void UpdateConfirmController::correct()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(false);
    ns::NotificationCenter::defaultCenter().post(kConfirmedNotification, sharedController());
}

void UpdateConfirmController::wrong()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
