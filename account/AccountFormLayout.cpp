#include "account/AccountFormLayout.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Timer.h"
#include "framework/UIColor+Zol.h"
#include "framework/ZolViewController.h"
#include "uikit/NavigationController.h"
#include "uikit/TextField.h"

namespace account {

namespace {

constexpr double kLabelFontSize = 18;
constexpr double kFieldAfterLabel = 23;
constexpr double kFieldWidth = 200;
constexpr double kFieldHeight = 44;
constexpr double kClosingSeconds = 2;

} // namespace

double fieldLeftAfterLabel(const std::string& label)
{
    return Utility::getStringWidth(label, ui::Font::systemFont(kLabelFontSize)) + kFieldAfterLabel;
}

std::shared_ptr<ui::TextField> changeField(const std::string& label, std::string_view placeholder,
                                           bool secure,
                                           const std::weak_ptr<ui::TextFieldDelegate>& delegate)
{
    auto field = Utility::textFieldByFrame(
        ui::Rect(fieldLeftAfterLabel(label), 0, kFieldWidth, kFieldHeight),
        ui::KeyboardType::NumbersAndPunctuation);
    field->setSecureTextEntry(secure);
    field->setDelegate(delegate);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setTextColor(zol::systemBlueColor());
    field->setPlaceholder(zol::localize(placeholder));
    return field;
}

void closeAfterChange(const std::shared_ptr<ZolViewController>& screen)
{
    screen->showMessage(zol::localize("修改成功"), kClosingSeconds);
    std::weak_ptr<ui::ViewController> weak = screen;
    ns::Timer::scheduledTimerWithTimeInterval(
        kClosingSeconds, ns::Timer::Repeats::No, [weak](ns::Timer&) {
            auto shown = weak.lock();
            auto navigation = shown ? shown->navigationController() : nullptr;
            // Gone back already: nothing else to close.
            if (navigation && navigation->topViewController() == shown)
                navigation->popViewControllerAnimated(true);
        });
}

} // namespace account
