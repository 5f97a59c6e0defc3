/*
 * Records a day's saliva pattern: three picture buttons, one per entry of kPatterns, set
 * m_spitStatus, and a save sends it as a saliva record. viewDidLoad clears the choice, then asks
 * for today's record; the reply keeps the stored value only when it names one of the three
 * patterns, and only then are the view and date picker built, so the buttons appear after the
 * reply. showChosen repaints every button from m_spitStatus.
 */
#include "ovulation/SpitViewController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "foundation/Format.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/TableView.h"

namespace {

// The order gives each button's tag and left edge, and each name makes its image names
// ("more_leaf_on", "more_leaf_off").
constexpr std::array<const char*, SpitViewController::kPatternCount> kPatterns{"leaf", "mix",
                                                                               "spot"};
// Buttons are 96 wide with 6 between them: 10 plus 96 is 106, and the next starts at 112.
constexpr std::array<double, SpitViewController::kPatternCount> kLefts{10, 112, 214};

ui::ImageRef patternImage(size_t pattern, bool chosen)
{
    return ui::Image::named(ns::format(chosen ? "more_%s_on" : "more_%s_off", kPatterns[pattern]));
}

// Maps a stored value to its button index, or to none when the value is absent or not one of the
// three names.
std::optional<size_t> patternIndex(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    auto found = std::find(kPatterns.begin(), kPatterns.end(), *value);
    if (found == kPatterns.end())
        return std::nullopt;
    return static_cast<size_t>(found - kPatterns.begin());
}

} // namespace

SpitViewController::SpitViewController() = default;

SpitViewController::~SpitViewController() = default;

std::shared_ptr<SpitViewController> SpitViewController::screen() const
{
    return std::static_pointer_cast<SpitViewController>(self());
}

void SpitViewController::viewDidLoad()
{
    OvulationSuperClassViewController::viewDidLoad();
    setOvulationViewTitle("唾液结晶");
    view()->setBackgroundColor(ovulation::screenBackgroundColor());
    m_spitStatus.reset();
    buildNewNavBar();
    getLastMessage();
    observePickerSheets();
}

void SpitViewController::buildNewNavBar()
{
    buildRecordNavBar(kCancelTag, kSaveTag);
}

void SpitViewController::getLastMessage()
{
    // Held weakly, so a reply that arrives after the screen has gone builds nothing.
    std::weak_ptr<SpitViewController> weak = screen();
    fetchToday(OvulationRecordRequest::kSalivaType, [weak](const ns::Value& reply) {
        auto saliva = weak.lock();
        if (!saliva)
            return;
        if (reply.isDictionary()) {
            const ns::Value value = reply.asDictionary().get(OvulationRecordRequest::kValueField);
            // Only one of the three patterns counts as a choice: anything else would be sent
            // back unchanged by a save without a choice.
            if (value.isString() && patternIndex(value.asString()))
                saliva->m_spitStatus = value.asString();
        }
        // Built on every reply, including one that is not a dictionary, which leaves the screen
        // with no choice.
        saliva->buildBaseView();
        saliva->buildBaseController();
    });
}

void SpitViewController::buildBaseView()
{
    auto table = buildDateTable(80);
    auto question =
        MoreFunctionsTool::buildLabelWithFrame(ui::Rect(10, rz::bottom(*table) + 16, 200, 16), 15,
                                               MoreFunctionsTool::getColorFromRed(48, 48, 48, 1));
    question->setText(zol::localize("你观察到的是那种状态："));
    view()->addSubview(question);

    const std::shared_ptr<SpitViewController> saliva = screen();
    for (size_t pattern = 0; pattern < kPatterns.size(); ++pattern) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect(kLefts[pattern], rz::bottom(*question) + 20, 96, 90), ui::ButtonType::Custom);
        button->setBackgroundImage(patternImage(pattern, false), ui::kControlStateNormal);
        // The "on" picture shows while pressed; the normal picture is set by showChosen.
        button->setBackgroundImage(patternImage(pattern, true), ui::kControlStateHighlighted);
        button->setTag(static_cast<int>(pattern));
        zol::addTarget(*button, saliva, &SpitViewController::choiceSpitView);
        view()->addSubview(button);
        m_buttons[pattern] = button;
    }
    // Repaints at once so a fetched choice shows as soon as the buttons exist.
    showChosen();
}

void SpitViewController::buildBaseController()
{
    buildDatePicker(false);
}

void SpitViewController::showChosen()
{
    const std::optional<size_t> chosen = patternIndex(m_spitStatus);
    for (size_t pattern = 0; pattern < kPatterns.size(); ++pattern) {
        // Buttons not yet built are skipped.
        if (m_buttons[pattern])
            m_buttons[pattern]->setBackgroundImage(patternImage(pattern, chosen == pattern),
                                                   ui::kControlStateNormal);
    }
}

void SpitViewController::returnBack(ui::Control& sender)
{
    // Any tag other than save leaves without saving.
    if (sender.tag() != kSaveTag) {
        leaveScreen();
        return;
    }
    // With nothing chosen the screen shows a hint and stays.
    if (!m_spitStatus) {
        showHint("请填写完所有信息");
        return;
    }
    saveRecord(OvulationRecordRequest::kSalivaType, "", *m_spitStatus);
}

void SpitViewController::confirmPicker(const ns::Notification&)
{
    takePickedDate();
}

void SpitViewController::changeDate()
{
    if (datePicker())
        openPickerSheet(datePicker(), "日期");
}

void SpitViewController::choiceSpitView(ui::Control& sender)
{
    const int tag = sender.tag();
    // Tags outside 0 to 2 do not change the choice.
    if (tag < 0 || tag >= kPatternCount)
        return;
    m_spitStatus = kPatterns[static_cast<size_t>(tag)];
    showChosen();
}
