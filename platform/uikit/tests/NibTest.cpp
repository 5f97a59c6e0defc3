/*
 * Tests loading views from registered interface builders and making objects by class name.
 * Nib::registerBuilder stores a function that builds a view tree and, given an owner, connects
 * outlets, actions and the owner's view. A ViewController made with that name runs the builder
 * when its view is first asked for; viewDidLoad and awakeFromNib then observe the result. The
 * tests also check the exception for a missing or view-less file, and that ClassRegistry gives a
 * new instance of the requested class only.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

// A label that notes when its interface file has finished loading.
class AwakeLabel : public Label, public NibAwakable {
public:
    // True only when the label already has its text when awoken, showing the builder set the text
    // before awakeFromNib ran.
    void awakeFromNib() override { awoken = !text().empty(); }
    bool awoken = false;
};

// A screen whose view, label and button come from the interface file "GreetingController".
class GreetingController : public ViewController {
public:
    GreetingController() : ViewController(std::string("GreetingController")) {}
    // Records the label text when the view loads; "(no outlet)" would mean the outlet was still
    // unset.
    void viewDidLoad() override { titleAtLoad = greeting ? greeting->text() : "(no outlet)"; }
    void sayHello() { greeting->setText("Hello"); }
    std::shared_ptr<AwakeLabel> greeting;
    std::shared_ptr<Button> button;
    std::string titleAtLoad;
};

void registerGreeting()
{
    // The owner is the loading controller, or empty when the file is loaded alone. Only a
    // GreetingController owner gets its outlets, the button action and its view set.
    Nib::registerBuilder("GreetingController", [](const std::shared_ptr<ns::Object>& owner) {
        auto view = std::make_shared<View>(Rect(0, 0, 320, 568));
        auto label = std::make_shared<AwakeLabel>();
        label->setFrame(Rect(20, 100, 280, 30));
        label->setText("Welcome");
        auto button = std::make_shared<Button>(Rect(20, 200, 120, 44));
        button->setTitle("Say hello", kControlStateNormal);
        view->addSubview(label);
        view->addSubview(button);
        if (auto controller = std::dynamic_pointer_cast<GreetingController>(owner)) {
            controller->greeting = label;
            controller->button = button;
            // Touching up inside the button calls sayHello on the controller, which the tapText
            // step relies on.
            button->addTarget(controller, &GreetingController::sayHello,
                              kControlEventTouchUpInside);
            controller->setView(view);
        }
        // The view is the single top-level object, with or without an owner.
        return Nib::Objects{view};
    });
}

class NibTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::resetToolkit(); }
};

} // namespace

TEST_F(NibTest, a_controller_loads_its_interface_file_with_outlets_and_actions_connected)
{
    registerGreeting();
    EXPECT_TRUE(Nib::exists("GreetingController"));
    EXPECT_FALSE(Nib::exists("NoSuchController"));

    auto controller = std::make_shared<GreetingController>();
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    // Setting the root controller of a visible window loads the controller's view, which runs the
    // builder.
    window->setRootViewController(controller);
    EXPECT_EQ(controller->titleAtLoad, "Welcome") << "outlets are set before viewDidLoad";
    EXPECT_TRUE(controller->greeting->awoken) << "awakeFromNib comes after the file is built";
    ASSERT_TRUE(ui::testing::tapText("Say hello"));
    EXPECT_EQ(controller->greeting->text(), "Hello");

    // Loading the file alone, with no owner, answers its top-level objects.
    auto view = Nib::firstObjectOfClass<View>("GreetingController");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->subviews().size(), 2u);
}

TEST_F(NibTest, a_missing_file_or_a_file_without_the_view_raises)
{
    auto missing = std::make_shared<ViewController>(std::string("NoSuchController"));
    try {
        missing->view();
        ADD_FAILURE() << "no exception for a missing interface file";
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), Nib::kMissingNibException);
        EXPECT_NE(e.reason().find("NoSuchController"), std::string::npos) << e.reason();
    }
    Nib::registerBuilder("ViewlessController", [](const std::shared_ptr<ns::Object>&) {
        // Returns only a label and never calls setView, so the controller ends up with no view.
        return Nib::Objects{std::make_shared<Label>()};
    });
    auto viewless = std::make_shared<ViewController>(std::string("ViewlessController"));
    EXPECT_THROW(viewless->view(), ns::Exception);
    // The failed load leaves no view behind.
    EXPECT_FALSE(viewless->isViewLoaded());
}

TEST_F(NibTest, the_class_registry_makes_instances_by_name)
{
    // Registers by type, so each make builds a fresh AwakeLabel.
    ClassRegistry::registerClass<AwakeLabel>("CosmeticsClockView");
    // Registers a factory instead; its label starts with the text "classic".
    ClassRegistry::registerClass("ClockView", [] {
        auto label = std::make_shared<Label>();
        label->setText("classic");
        return std::static_pointer_cast<ns::Object>(label);
    });
    EXPECT_TRUE(ClassRegistry::classExists("ClockView"));
    EXPECT_FALSE(ClassRegistry::classExists("NoSuchView"));
    auto made = ClassRegistry::make<View>("CosmeticsClockView");
    EXPECT_TRUE(std::dynamic_pointer_cast<AwakeLabel>(made));
    EXPECT_NE(made, ClassRegistry::make<View>("CosmeticsClockView")) << "a new instance each time";
    auto classic = ClassRegistry::make<Label>("ClockView");
    ASSERT_TRUE(classic);
    EXPECT_EQ(classic->text(), "classic");
    EXPECT_FALSE(ClassRegistry::make("NoSuchView"));
    // ClockView makes a Label, which is no Button, so the typed make returns nothing rather than a
    // wrong type.
    EXPECT_FALSE(ClassRegistry::make<Button>("ClockView")) << "an instance of another class";
}
