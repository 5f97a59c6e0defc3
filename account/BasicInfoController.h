#pragma once

// The questionnaire's base: the period form (MenstruationFormController) with the goal, cycle
// regularity, gender and birthday questions added, every picker row drawn as a label, a
// disclaimer check box under the questions and the confirm button, which checks that every
// question is answered, that the start date lies within one cycle of today and that the
// disclaimer is agreed to before it calls finished. Each answer of the added questions is stored
// at once in its one-value setting (UserGoal with UserPregnancy, MenstruationGuiLv, GenderSave,
// BirthdaySave). Alone it asks six questions and finishes with nothing; the new user's
// questionnaire and the upgrade questionnaires build on it. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/MenstruationFormController.h"

class TempDelegateObject;

namespace ui {
class Button;
class DatePicker;
class ImageView;
} // namespace ui

class BasicInfoController : public MenstruationFormController {
    UI_CLASS(BasicInfoController)

    /// The added questions and answers, before localize.
    static constexpr const char* kGoalQuestion = "目标";
    static constexpr const char* kGenderQuestion = "性别";
    static constexpr const char* kBirthdayQuestion = "生日";
    static constexpr const char* kRegularityQuestion = "月经是否规律";
    static constexpr const char* kConceiveAnswer = "怀孕";
    static constexpr const char* kContraceptionAnswer = "避孕";
    static constexpr const char* kFemaleAnswer = "女";
    static constexpr const char* kMaleAnswer = "男";
    /// The content height of the scroll view, and the disclaimer row's places.
    static constexpr double kContentHeight = 475;
    static constexpr double kCheckBoxTop = 447;
    static constexpr double kDisclaimerTop = 460;
    /// The birthday a sheet opens on: this many 86,400-second days before now.
    static constexpr int kBirthdayDaysBack = 7300;

    BasicInfoController();
    explicit BasicInfoController(std::optional<std::string> nibName);
    ~BasicInfoController() override;

    /// The period form's set-up, then the title, the confirm and back items and the ticked
    /// disclaimer box.
    void viewDidLoad() override;
    /// Drops the question table.
    void viewDidUnload() override;
    /// Six questions in one section.
    std::vector<std::vector<std::string>> subjects() const override;

    /// Ticks or unticks the disclaimer box.
    void check();
    /// Pushes the disclaimer page.
    void showMianZe();
    /// Pops to the navigation root, without animation.
    void backToPreScreen() override;

    /// The confirm item: every check in order, then finished.
    virtual void next();
    /// The answers hold exactly answerCount() entries.
    bool haveFilledAll() const override;
    /// The unanswered-questions alert with questionCount().
    void alertInput();
    /// The start day lies no more than the cycle length in calendar days before today.
    bool passStartDateVerify() const;
    /// The alert naming the days from the start day to today.
    void alertCorrectDate();
    /// What the confirmed answers lead to; nothing here.
    virtual void finished() {}

    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void showGoalPicker();
    void showGuiLvPicker();
    void showGenderPicker();
    void showBirthPicker();
    /// Forgets the period form's pickers and this screen's.
    void resetPickers() override;

    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    ui::ViewRef viewForRow(ui::PickerView& picker, int row, int component,
                           ui::ViewRef reusingView) override;
    std::optional<double> widthForComponent(ui::PickerView& picker, int component) override;
    /// The answer of this screen's picker in use (stored with its setting), then the period
    /// form's.
    void confirmPicker(const ns::Notification& notification) override;

    // Fields.
    const std::shared_ptr<ui::PickerView>& goalPicker() const { return m_goalPicker; }
    const std::shared_ptr<ui::PickerView>& guilvPicker() const { return m_guilvPicker; }
    const std::shared_ptr<ui::PickerView>& genderPicker() const { return m_genderPicker; }
    const std::shared_ptr<ui::DatePicker>& birthPicker() const { return m_birthPicker; }
    bool agreeMianZe() const { return m_agreeMianZe; }
    const std::shared_ptr<ui::ImageView>& checkMark() const { return m_checkMark; }
    const std::shared_ptr<ui::Button>& checkBox() const { return m_checkBox; }
    const std::shared_ptr<TempDelegateObject>& delegateObject() const { return m_delegateObject; }

protected:
    /// The number of questions (six here), and of answer entries once all are answered (a
    /// start date counts twice: seven here).
    virtual int questionCount() const { return 6; }
    virtual int answerCount() const { return 7; }
    /// The answer recorded for the question, "" when none.
    std::string answerText(const char* question) const;

private:
    std::shared_ptr<BasicInfoController> self() const;
    void addDisclaimerRow();
    /// The row's text of this screen's pickers and the period form's.
    std::string rowText(ui::PickerView& picker, int row);

    std::shared_ptr<ui::PickerView> m_goalPicker;
    std::shared_ptr<ui::PickerView> m_guilvPicker;
    std::shared_ptr<ui::PickerView> m_genderPicker;
    std::shared_ptr<ui::DatePicker> m_birthPicker;
    bool m_agreeMianZe = false;
    std::shared_ptr<ui::ImageView> m_checkMark;
    std::shared_ptr<ui::Button> m_checkBox;
    std::shared_ptr<TempDelegateObject> m_delegateObject;
    std::vector<ui::ViewRef> m_disclaimerViews;
};
