/*
 * Builds the basic-info questionnaire on the period form: it adds four questions around the form's
 * own, draws a disclaimer check box and link inside the question table, and sends each table tap
 * to one picker sheet per question. Each added picker is held in its own member only while its
 * sheet is open, and resetPickers drops them all before a new sheet opens. The data-source methods
 * and confirmPicker therefore tell which question is being answered by which member is set.
 * Confirming a sheet writes the answer into values() and saves it to its setting, and next() runs
 * its checks in order before finished().
 */
#include "account/BasicInfoController.h"

#include <algorithm>

#include "account/MianZeController.h"
#include "account/TempDelegateObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/CalendarPickerView.h"
#include "framework/Skin.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/UnderLineLabel.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/AlertView.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/ScrollView.h"

namespace {

// The y of kCheckBoxTop (447) puts the 44-point box 28 points above the 475-point content height.
const ui::Rect kCheckBoxFrame(10, BasicInfoController::kCheckBoxTop, 44, 44);
const ui::Point kCheckMarkOrigin{18, 18};
constexpr double kDisclaimerFontSize = 14;
// The agreement label starts this far inside the check box's right edge.
constexpr double kAgreementOverlap = 5;
// Added to the link's measured width for both its frame and its tap button, and counted in the
// wrap test.
constexpr double kLinkPadding = 10;
// The gap under the agreement label when the link wraps to a second line.
constexpr double kLinkLineGap = 5;
// Used as the wrap limit for the link and as the box its height is measured in.
constexpr double kScreenWidth = 320;
constexpr double kRowFontSize = 25;
constexpr double kRegularityRowFontSize = 14;
constexpr double kRegularityWidth = 300;
// Margins added to the first row's label width in widthForComponent; the goal wheel gets the wider
// one.
constexpr double kGoalWidthPadding = 60;
constexpr double kWidthPadding = 40;

constexpr const char* kDisclaimerLink = "Pelloquin免责声明";
constexpr const char* kAgreeAlert = "请同意免责条款";
constexpr const char* kLateStartAlert =
    "您的月经周期长度超过了%d天，请确认您输入的是最近一次的月经开始日期";
constexpr const char* kAlertButton = "确定";

} // namespace

BasicInfoController::BasicInfoController() : BasicInfoController(std::nullopt) {}

BasicInfoController::BasicInfoController(std::optional<std::string> nibName)
    : MenstruationFormController(std::move(nibName))
{}

BasicInfoController::~BasicInfoController() = default;

// Downcast of sharedController(), used to aim button actions at this controller.
std::shared_ptr<BasicInfoController> BasicInfoController::self() const
{
    return std::static_pointer_cast<BasicInfoController>(sharedController());
}

void BasicInfoController::viewDidLoad()
{
    MenstruationFormController::viewDidLoad();
    setNavigationTitle(zol::localize("基本资料"));
    if (const auto& scroll = backgroundScroll())
        scroll->setContentSize(ui::Size{rz::width(*view()), kContentHeight});
    // The disclaimer row lies in the table, which must reach down to it to take its taps.
    if (const auto& table = tv(); table && rz::height(*table) < kContentHeight)
        rz::setHeight(*table, kContentHeight);

    navigationItem()->setHidesBackButton(true);
    const auto skin = Skin::selected();
    navigationItem()->setRightBarButtonItem(
        barItemWithText(zol::localize(skin ? skin->skinNaviConfirmButtonText2() : std::string()),
                        zol::localize("bar_button_confirm"), action(&BasicInfoController::next)));
    setupBackBarButtonItem();
    // addDisclaimerRow leaves m_agreeMianZe false and check() flips it, so the screen opens with
    // the box ticked.
    addDisclaimerRow();
    check();
    ns::log("screenshot -once BasicInfoController.png");
}

void BasicInfoController::addDisclaimerRow()
{
    // Views from an earlier load are removed and the tick state reset first, so building the row
    // again after a view reload does not stack duplicates.
    for (const auto& part : m_disclaimerViews)
        part->removeFromSuperview();
    m_disclaimerViews.clear();
    m_checkMark.reset();
    m_agreeMianZe = false;
    const auto& table = tv();
    if (!table)
        return;

    m_checkBox = std::make_shared<ui::Button>(kCheckBoxFrame, ui::ButtonType::Custom);
    m_checkBox->setImage(ui::Image::named("check_box"), ui::kControlStateNormal);
    m_checkBox->addTarget(self(), &BasicInfoController::check, ui::kControlEventTouchUpInside);

    const ui::Font font = ui::Font::systemFont(kDisclaimerFontSize);
    // The label starts at the box's right edge less the overlap: 10 + 44 - 5 = 49 points, at y
    // 460.
    auto agreement =
        Utility::simpleLabel(zol::localize("我已阅读并同意"),
                             static_cast<int32_t>(rz::right(*m_checkBox) - kAgreementOverlap),
                             static_cast<int32_t>(kDisclaimerTop), font);
    agreement->setBackgroundColor(ui::Color::clearColor());

    const std::string linkText = zol::localize(kDisclaimerLink);
    auto link = std::make_shared<UnderLineLabel>();
    link->setShouldUnderline(true);
    link->setFont(font);
    link->setBackgroundColor(ui::Color::clearColor());
    link->setText(linkText);
    const double textWidth = Utility::getStringWidth(linkText, font);
    const double textHeight = link->sizeThatFits(ui::Size{kScreenWidth, kScreenWidth}).height;
    ui::Point linkOrigin{rz::right(*agreement), kDisclaimerTop};
    // The link follows the agreement label on the same line unless it would run past 320 points.
    // Example: label right 180, link text 140 wide gives 180 + 140 + 10 = 330 > 320, so the link
    // moves under the label, at its left edge and 5 points below its bottom.
    if (rz::right(*agreement) + textWidth + kLinkPadding > kScreenWidth)
        linkOrigin = ui::Point{rz::left(*agreement), rz::bottom(*agreement) + kLinkLineGap};
    link->setFrame(ui::Rect(linkOrigin, ui::Size{textWidth + kLinkPadding, textHeight}));

    // An invisible button over the link's frame takes the taps, since the label itself has no
    // action.
    auto linkButton = std::make_shared<ui::Button>(link->frame(), ui::ButtonType::Custom);
    linkButton->setBackgroundColor(ui::Color::clearColor());
    linkButton->addTarget(self(), &BasicInfoController::showMianZe, ui::kControlEventTouchUpInside);

    // Kept so the next call can remove them; they are added to the table so they scroll with the
    // questions.
    m_disclaimerViews = {m_checkBox, agreement, link, linkButton};
    for (const auto& part : m_disclaimerViews)
        table->addSubview(part);
}

void BasicInfoController::viewDidUnload()
{
    setTv(nullptr);
    MenstruationFormController::viewDidUnload();
}

std::vector<std::vector<std::string>> BasicInfoController::subjects() const
{
    // The period form's first section supplies four questions placed between the goal and
    // regularity questions; it must offer at least four, and any beyond the fourth are left out.
    const std::vector<std::string> period = MenstruationFormController::subjects().front();
    return {{zol::localize(kGoalQuestion), period[0], period[1], period[2], period[3],
             zol::localize(kRegularityQuestion)}};
}

void BasicInfoController::check()
{
    // The flag flips first, whatever the box; only the mark needs the box. Unticking removes the
    // mark but keeps the pointer, and the next tick makes a new mark.
    m_agreeMianZe = !m_agreeMianZe;
    if (!m_checkBox)
        return;
    if (m_agreeMianZe) {
        m_checkMark = std::make_shared<ui::ImageView>(ui::Image::named("check_mark"));
        rz::setOrigin(*m_checkMark, kCheckMarkOrigin);
        m_checkBox->addSubview(m_checkMark);
    } else if (m_checkMark) {
        m_checkMark->removeFromSuperview();
    }
}

void BasicInfoController::showMianZe()
{
    if (auto navigation = navigationController())
        navigation->pushViewController(controllerInstance<MianZeController>(), true);
}

void BasicInfoController::backToPreScreen()
{
    if (auto navigation = navigationController())
        navigation->popToRootViewControllerAnimated(false);
}

// Confirming.

void BasicInfoController::next()
{
    // Only one alert shows per tap: unanswered questions win over a late start date, which wins
    // over the unticked disclaimer.
    if (!haveFilledAll()) {
        alertInput();
        return;
    }
    if (!passStartDateVerify()) {
        alertCorrectDate();
        return;
    }
    if (!m_agreeMianZe) {
        alertWithMsg(zol::localize(kAgreeAlert));
        return;
    }
    finished();
}

bool BasicInfoController::haveFilledAll() const
{
    // An extra entry fails as surely as a missing one; subclasses change the expected count by
    // overriding answerCount.
    return static_cast<int>(values().size()) == answerCount();
}

void BasicInfoController::alertInput()
{
    alertInputByQuestionNum(questionCount());
}

namespace {

// Calendar days from the start day to today: a daylight-saving change in between does not
// make a day more or less.
int daysSinceStart(const std::optional<ns::Date>& start)
{
    // With no start date the count is 0.
    return start ? zol::daysBetweenDate_Zol(*start, zol::todayMidnight()) : 0;
}

} // namespace

bool BasicInfoController::passStartDateVerify() const
{
    // A missing date or cycle passes here. Example: a 28-day cycle with the start 30 days ago
    // fails (30 > 28); 28 days ago passes.
    if (!recentStartDate() || !recentCycle())
        return true;
    return daysSinceStart(recentStartDate()) <= *recentCycle();
}

void BasicInfoController::alertCorrectDate()
{
    // The message's %d is filled with the days since the start day, not the cycle length; with no
    // delegate, the button only closes the alert.
    auto alert = std::make_shared<ui::AlertView>(
        "", ns::format(zol::localize(kLateStartAlert), daysSinceStart(recentStartDate())),
        std::weak_ptr<ui::AlertViewDelegate>(), zol::localize(kAlertButton));
    alert->show();
}

// Pickers.

void BasicInfoController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath)
{
    // Every tap first drops all open pickers, so at most one picker member is set when the sheet's
    // callbacks arrive.
    resetPickers();
    const auto sections = subjects();
    // A section or row outside the subjects returns before any sheet is opened.
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections.size()))
        return;
    const auto& questions = sections[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(questions.size()))
        return;
    const std::string& question = questions[static_cast<size_t>(indexPath.row)];
    // Rows are matched by localized text, not position, so subclasses that reorder subjects()
    // still reach the right picker; a text matching none opens nothing.
    auto is = [&question](const char* text) { return question == zol::localize(text); };
    if (is(kGoalQuestion))
        showGoalPicker();
    else if (is(kCycleQuestion))
        showCyclePicker();
    else if (is(kRegularityQuestion))
        showGuiLvPicker();
    else if (is(kLastStartQuestion) || is(kCurrentStartQuestion))
        showDatePickerIfNeed();
    else if (is(kPeriodQuestion))
        showPeriodPicker();
    else if (is(kInMenstruationQuestion))
        showInMenstruationPicker();
    else if (is(kGenderQuestion))
        showGenderPicker();
    else if (is(kBirthdayQuestion))
        showBirthPicker();
    tableView.deselectRowAtIndexPath(indexPath, false);
}

// Each wheel is kept before its row is selected: the form tells its row count by which wheel
// asks.

void BasicInfoController::showGoalPicker()
{
    m_goalPicker = makeWheel();
    // The goal wheel opens on row 1, the contraception answer; the regularity and gender wheels
    // open on row 0.
    m_goalPicker->selectRow(1, 0, false);
    showPickerSheet(m_goalPicker, kGoalQuestion);
}

void BasicInfoController::showGuiLvPicker()
{
    m_guilvPicker = makeWheel();
    m_delegateObject = std::make_shared<TempDelegateObject>();
    m_guilvPicker->selectRow(0, 0, false);
    showPickerSheet(m_guilvPicker, kRegularityQuestion);
}

void BasicInfoController::showGenderPicker()
{
    m_genderPicker = makeWheel();
    m_genderPicker->selectRow(0, 0, false);
    showPickerSheet(m_genderPicker, kGenderQuestion);
}

void BasicInfoController::showBirthPicker()
{
    m_birthPicker = std::make_shared<ui::DatePicker>();
    m_birthPicker->setDatePickerMode(ui::DatePickerMode::Date);
    m_birthPicker->setBackgroundColor(Utility::pickerBackgroundColor());
    // The birthday sheet opens 7300 days before now.
    m_birthPicker->setDate(zol::dateByAddingDay(ns::Date::now(), -kBirthdayDaysBack));
    showPickerSheet(m_birthPicker, kBirthdayQuestion);
}

void BasicInfoController::resetPickers()
{
    MenstruationFormController::resetPickers();
    m_goalPicker.reset();
    m_guilvPicker.reset();
    m_genderPicker.reset();
    m_birthPicker.reset();
}

int BasicInfoController::numberOfRowsInComponent(ui::PickerView& picker, int component)
{
    // A nonzero count from the base means the wheel is one of the period form's; a zero falls
    // through to this screen's wheels, and an unknown wheel gets 0 rows.
    if (const int rows = MenstruationFormController::numberOfRowsInComponent(picker, component))
        return rows;
    if (&picker == m_goalPicker.get() || &picker == m_genderPicker.get())
        return 2;
    if (&picker == m_guilvPicker.get())
        return static_cast<int>(TempDelegateObject::kRegularityTexts.size());
    return 0;
}

std::string BasicInfoController::rowText(ui::PickerView& picker, int row)
{
    // The base's title for component 0 is used when it has one. An out-of-range regularity row, or
    // an unknown wheel, gives an empty text.
    if (auto title = MenstruationFormController::titleForRow(picker, row, 0))
        return *title;
    if (&picker == m_goalPicker.get())
        return zol::localize(row == 0 ? kConceiveAnswer : kContraceptionAnswer);
    if (&picker == m_genderPicker.get())
        return zol::localize(row == 0 ? kFemaleAnswer : kMaleAnswer);
    if (&picker == m_guilvPicker.get() && row >= 0 &&
        row < static_cast<int>(TempDelegateObject::kRegularityTexts.size()))
        return zol::localize(TempDelegateObject::kRegularityTexts[static_cast<size_t>(row)]);
    return {};
}

ui::ViewRef BasicInfoController::viewForRow(ui::PickerView& picker, int row, int, ui::ViewRef)
{
    auto label = std::make_shared<ui::Label>();
    // The regularity wheel's rows are 14-point, the others 25-point.
    label->setFont(ui::Font::systemFont(&picker == m_guilvPicker.get() ? kRegularityRowFontSize
                                                                       : kRowFontSize));
    label->setBackgroundColor(Utility::pickerBackgroundColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(rowText(picker, row));
    return label;
}

std::optional<double> BasicInfoController::widthForComponent(ui::PickerView& picker, int component)
{
    if (&picker == m_guilvPicker.get())
        return kRegularityWidth;
    // The width comes from row 0's label only, truncated to whole points before padding. Example:
    // a label 87.6 wide gives 87 + 60 = 147 on the goal wheel and 87 + 40 = 127 on the gender
    // wheel; the regularity wheel skips this with a fixed 300.
    auto label = std::dynamic_pointer_cast<ui::Label>(viewForRow(picker, 0, component, nullptr));
    const double width =
        label ? static_cast<int>(Utility::makeLabelAdaptiveSize(label.get()).width) : 0;
    return width + (&picker == m_goalPicker.get() ? kGoalWidthPadding : kWidthPadding);
}

void BasicInfoController::confirmPicker(const ns::Notification& notification)
{
    // Works on a copy of the answers and writes it back once with setValues.
    ns::Dictionary answers = values();
    // Only the first set picker is handled; since resetPickers leaves at most one set, this picks
    // the open sheet.
    if (m_goalPicker) {
        const int row = m_goalPicker->selectedRowInComponent(0);
        answers.set(zol::localize(kGoalQuestion),
                    zol::localize(row == 0 ? kConceiveAnswer : kContraceptionAnswer));
        UserGoal goal = UserGoal::getFromSystem();
        goal.setValue(row);
        goal.saveToSystem();
        // Choosing either goal also marks the user not pregnant in the pregnancy setting.
        UserPregnancy pregnancy = UserPregnancy::getFromSystem();
        pregnancy.setNotPregnant();
        pregnancy.saveToSystem();
    } else if (m_guilvPicker) {
        // The row is clamped to 0–2 before indexing the texts, so any row past the third maps to
        // the third.
        const int row = std::clamp(m_guilvPicker->selectedRowInComponent(0), 0, 2);
        answers.set(zol::localize(kRegularityQuestion),
                    zol::localize(TempDelegateObject::kRegularityTexts[static_cast<size_t>(row)]));
        MenstruationGuiLv level = MenstruationGuiLv::getFromSystem();
        level.setValue(row);
        level.saveToSystem();
    } else if (m_genderPicker) {
        const std::string gender = zol::localize(
            m_genderPicker->selectedRowInComponent(0) == 0 ? kFemaleAnswer : kMaleAnswer);
        answers.set(zol::localize(kGenderQuestion), gender);
        // Gender is stored as its localized text, not as a row number.
        GenderSave::getFromSystem().setValueAndSave(gender);
    } else if (m_birthPicker) {
        const ns::Date birthday = m_birthPicker->date();
        answers.set(zol::localize(kBirthdayQuestion), birthday);
        BirthdaySave saved = BirthdaySave::getFromSystem();
        saved.setValue(birthday);
        saved.saveToSystem();
    }
    // The answers are stored before the period form confirms its own picker.
    setValues(answers);
    MenstruationFormController::confirmPicker(notification);
}

std::string BasicInfoController::answerText(const char* question) const
{
    // Looks up by the localized question, the same key confirmPicker writes under.
    return values().get(zol::localize(question)).stringValue();
}
