#include "support/InterviewTesting.h"

#include "core/MenstruationObject.h"
#include "core/Utility.h"
#include "framework/CalendarPickerView.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeViewController.h"
#include "home/ToolateBeginController.h"
#include "home/ToolateHomeCoverController.h"
#include "home/UpdateTooLateFormController.h"
#include "support/FormTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/ClassRegistry.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"

namespace hometest {

void InterviewFixture::SetUp()
{
    HomeScreenFixture::SetUp();
    ui::ClassRegistry::registerClass<ToolateBeginController>("ToolateBeginController");
    ui::ClassRegistry::registerClass<ToolateHomeCoverController>("ToolateHomeCoverController");
}

void InterviewFixture::storeOverdue(ns::Date start, int64_t period, int64_t state)
{
    auto record = std::make_shared<MenstruationObject>();
    record->setStartDate(start);
    record->setBloodDuration(period);
    record->setCycle(28);
    record->setState(state);
    record->setStatus(21002);
    record->setClockData(ns::Array{5, 4, 10, 9});
    record->setCurrentIndex(-1);
    record->persistence();
}

std::shared_ptr<UpdateTooLateFormController> InterviewFixture::presentInterview()
{
    // The unstable-cover flag is written before show() builds the home screen.
    Utility::setUD(HomeViewController::kUnstableCoverKey, 1);
    show();
    auto form = ui::ClassRegistry::make<UpdateTooLateFormController>("UpdateTooLateFormController");
    // The form is presented without animation, wrapped in a navigation controller, and returned so
    // tests can drive it.
    home->presentViewController(std::make_shared<ui::NavigationController>(form), false);
    ui::testing::waitForIdle();
    return form;
}

void InterviewFixture::tapBarConfirm(ui::ViewController& screen)
{
    const auto& items = screen.navigationItem()->rightBarButtonItems();
    ASSERT_FALSE(items.empty());
    // The last right bar item is taken as the confirm button and tapped through its custom view.
    ASSERT_TRUE(ui::testing::tap(items.back()->customView()));
    ui::testing::waitForIdle();
}

void InterviewFixture::answerWheel(MenstruationFormController& form, int row,
                                   std::optional<int> pick)
{
    // Selecting the row must leave the form with a current sheet, which is asserted next;
    // static_pointer_cast takes tv() to be a TableView.
    ASSERT_TRUE(ui::testing::selectRow(std::static_pointer_cast<ui::TableView>(form.tv()),
                                       ui::IndexPath::forRow(row, 0)));
    ui::testing::waitForIdle();
    auto sheet = form.currentController();
    ASSERT_TRUE(sheet);
    // When no pick is given, the wheel keeps the row it opened on.
    if (pick) {
        ASSERT_TRUE(ui::testing::pickRow(
            std::dynamic_pointer_cast<ui::PickerView>(sheet->contentView()), *pick));
    }
    ASSERT_TRUE(tapSheetOK(*sheet));
    ui::testing::waitForIdle();
}

void InterviewFixture::answerStart(MenstruationFormController& form, int row, ns::Date day)
{
    ASSERT_TRUE(ui::testing::selectRow(std::static_pointer_cast<ui::TableView>(form.tv()),
                                       ui::IndexPath::forRow(row, 0)));
    ui::testing::waitForIdle();
    auto sheet = form.currentController();
    // describeScreen() is added to the failure message, so a missing sheet or calendar is reported
    // along with what the screen shows.
    ASSERT_TRUE(sheet && form.monthView()) << ui::testing::describeScreen();
    ASSERT_TRUE(tapDay(*form.monthView(), day));
    ASSERT_TRUE(tapSheetOK(*sheet));
    ui::testing::waitForIdle();
}

std::vector<devserver::LoggedRequest> InterviewFixture::requests(std::string_view path)
{
    return pointed.server().requests(path);
}

// A separate overload from the optional-date localDay in FormTesting; it takes three ints and
// forwards them to ns::testing::localDate.
ns::Date localDay(int year, int month, int day)
{
    return ns::testing::localDate(year, month, day);
}

} // namespace hometest
