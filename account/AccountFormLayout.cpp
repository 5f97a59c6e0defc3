/*
 * Builds the shared parts of the account change screens. A field is placed just after its label's
 * measured width and then put into a reused value-1 row. A change is posted through send() with
 * callbacks that hold the screen only weakly, so a reply or failure for a screen already released
 * does nothing. After a success, closeAfterChange shows the message and starts a one-shot timer of
 * the same two seconds, which pops the screen only if it is still on top.
 */
#include "account/AccountFormLayout.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Timer.h"
#include "framework/Skin.h"
#include "framework/UIColor+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/ZolTableViewController.h"
#include "uikit/BarButtonItem.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace account {

namespace {

constexpr double kLabelFontSize = 18;
constexpr double kFieldAfterLabel = 23;
constexpr double kFieldWidth = 200;
constexpr double kFieldHeight = 44;
constexpr double kClosingSeconds = 2;

} // namespace

// Example: a label 60 points wide in the 18-point font puts the field's left edge at 83.
double fieldLeftAfterLabel(const std::string& label)
{
    return Utility::getStringWidth(label, ui::Font::systemFont(kLabelFontSize)) + kFieldAfterLabel;
}

std::shared_ptr<ui::TextField> changeField(const std::string& label, std::string_view placeholder,
                                           bool secure,
                                           const std::weak_ptr<ui::TextFieldDelegate>& delegate)
{
    // The field sits at the top of the row (y 0), and its x comes from the label, so the typed
    // text starts after the title rather than over it.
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

std::shared_ptr<ui::TableViewCell> fieldRow(ui::TableView& tableView,
                                            const ui::IndexPath& indexPath,
                                            const std::string& title,
                                            const std::shared_ptr<ui::TextField>& field)
{
    auto cell =
        tableView.dequeueReusableCellWithIdentifier(ZolTableViewController::kCellIdentifier);
    // With no cell to reuse, a new value-1 cell is made under the same identifier so later
    // dequeues can find it.
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1,
                                                   ZolTableViewController::kCellIdentifier);
    cell->textLabel()->setText(title);
    cell->contentView()->addSubview(field);
    // Applied last, once the title and field are in, with the row and section of the index path.
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void addFinishItem(ZolViewController& screen, ZolViewController::Action save)
{
    // With no selected skin the finish text is the localized empty string, so the item shows only
    // the confirm background.
    const auto skin = Skin::selected();
    additions::addRightBarButtonItem(
        *screen.navigationItem(),
        screen.barItemWithText(
            zol::localize(skin ? skin->skinNaviFinishButtonText() : std::string()),
            zol::localize("bar_button_confirm"), std::move(save)));
}

void sendChange(const std::shared_ptr<ZolViewController>& screen, const Request& request,
                std::function<void(ZolViewController& screen, const ns::Value& body)> replied)
{
    // Only a weak reference enters the callbacks, so a request in flight does not keep a closed
    // screen alive, and its reply or failure is dropped once the screen is gone.
    std::weak_ptr<ZolViewController> weak = screen;
    send(
        request,
        [weak, replied = std::move(replied)](const ns::Value& body) {
            if (auto shown = weak.lock())
                replied(*shown, body);
        },
        [weak](const ns::Error&) {
            // The failure path closes the spinner itself; on a reply, closing it is up to
            // `replied`.
            if (auto shown = weak.lock()) {
                shown->dismissHud();
                shown->alertWithMsg(zol::localize("联网失败，请检查网络设置"));
            }
        });
}

void closeAfterChange(const std::shared_ptr<ZolViewController>& screen)
{
    // The message lasts kClosingSeconds, the same delay as the timer below, so the pop comes as
    // the message ends.
    screen->showMessage(zol::localize("修改成功"), kClosingSeconds);
    std::weak_ptr<ui::ViewController> weak = screen;
    ns::Timer::scheduledTimerWithTimeInterval(
        kClosingSeconds, ns::Timer::Repeats::No, [weak](ns::Timer&) {
            auto shown = weak.lock();
            // A released screen, or one outside any navigation stack, gives no navigation
            // controller, and nothing pops.
            auto navigation = shown ? shown->navigationController() : nullptr;
            // Gone back already: nothing else to close.
            if (navigation && navigation->topViewController() == shown)
                navigation->popViewControllerAnimated(true);
        });
}

} // namespace account
