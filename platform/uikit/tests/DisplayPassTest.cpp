#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Rendering.h"
#include "uikit/TableView.h"
#include "uikit/TouchDriver.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;
namespace automation = ui::testing;

namespace {

// Turns a hand when it draws, as a clock face does: a side effect of drawRect.
class ClockFace : public View {
public:
    using View::View;
    void drawRect(const Rect&) override
    {
        ++draws;
        cg::currentContext()->setFillColor(Color::redColor());
        cg::currentContext()->fillRect(Rect(0, 0, 10, 10));
        hand->setTransform(AffineTransform::makeRotation(3.14159265358979 / 2));
    }
    int draws = 0;
    ViewRef hand = std::make_shared<View>(Rect(40, 40, 20, 4));
};

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override
    {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    }
};

// A table that does more on reload and stands between itself and its delegate, as the app's
// pull-to-refresh table does.
class CountingTable : public TableView {
public:
    using TableView::TableView;
    void reloadData() override
    {
        ++reloads;
        TableView::reloadData();
    }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) override
    {
        receiver = delegate;
        TableView::setDelegate(std::move(delegate));
    }
    int reloads = 0;
    std::weak_ptr<TableViewDelegate> receiver;
};

class DisplayPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(DisplayPassTest, drawRect_runs_on_the_next_turn_without_rendering)
{
    auto face = std::make_shared<ClockFace>(Rect(0, 0, 100, 100));
    face->addSubview(face->hand);
    window->addSubview(face);
    EXPECT_EQ(face->draws, 0) << "adding a view draws nothing yet";
    ns::testing::drainMainLoop();
    EXPECT_EQ(face->draws, 1);
    EXPECT_FALSE(face->hand->transform().isIdentity()) << "the side effect happened";

    // Stale again: drawn again on the next turn, once however often asked.
    face->hand->setTransform(AffineTransform());
    face->setNeedsDisplay();
    face->setNeedsDisplay();
    ns::testing::drainMainLoop();
    EXPECT_EQ(face->draws, 2);
    EXPECT_FALSE(face->hand->transform().isIdentity());

    // Rendering composes what the pass drew; it does not draw again.
    ASSERT_TRUE(renderToImage(*window));
    EXPECT_EQ(face->draws, 2);

    // A hidden view is drawn when it shows; describing the screen runs the pending pass.
    face->setHidden(true);
    face->setNeedsDisplay();
    ns::testing::drainMainLoop();
    EXPECT_EQ(face->draws, 2) << "hidden views are not drawn";
    face->setHidden(false);
    automation::describeScreen();
    EXPECT_EQ(face->draws, 3);

    // Outside a window nothing runs until the view is drawn some other way.
    auto loose = std::make_shared<ClockFace>(Rect(0, 0, 50, 50));
    ns::testing::drainMainLoop();
    EXPECT_EQ(loose->draws, 0);
    ASSERT_TRUE(renderToImage(*loose));
    EXPECT_EQ(loose->draws, 1);
}

TEST_F(DisplayPassTest, a_table_subclass_is_reached_through_a_table_pointer)
{
    auto rows = std::make_shared<Rows>();
    auto counting = std::make_shared<CountingTable>(Rect(0, 0, 320, 200));
    std::shared_ptr<TableView> table = counting;
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(rows));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(rows));
    window->addSubview(table);
    table->reloadData();
    EXPECT_EQ(counting->reloads, 1);
    EXPECT_EQ(counting->receiver.lock(), std::static_pointer_cast<TableViewDelegate>(rows));
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

namespace {

class Panel : public View {
    UI_CLASS(Panel)
};

class ArgumentScreen : public ViewController {
    UI_CLASS(ArgumentScreen)
    ArgumentScreen(int) {}
};

// A cell whose buttons are bound to no target: their actions go up to the list screen.
class SymptomCell : public View {
    UI_CLASS(SymptomCell)
    SymptomCell() : View(Rect(0, 0, 320, 44))
    {
        edit->addTarget(nullptr, &SymptomCell::Handler::onEditClicked, kControlEventTouchUpInside);
        addSubview(edit);
    }
    // The operation the cell's button sends; whoever handles it implements it.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void onEditClicked(Control& sender) = 0;
    };
    std::shared_ptr<Button> edit = std::make_shared<Button>(Rect(220, 0, 48, 44));
};

class SymptomList : public ViewController, public SymptomCell::Handler {
public:
    void onEditClicked(Control& sender) override { clicked.push_back(&sender); }
    std::vector<Control*> clicked;
};

} // namespace

TEST_F(DisplayPassTest, class_names_come_from_one_line_and_register_the_class)
{
    Panel panel;
    EXPECT_EQ(panel.className(), "Panel");
    auto made = ClassRegistry::make<View>("Panel");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->className(), "Panel");
    EXPECT_TRUE(ClassRegistry::classExists("ArgumentScreen")) << "known by name without a factory";
    EXPECT_FALSE(ClassRegistry::make("ArgumentScreen"));
    EXPECT_EQ(ArgumentScreen(1).className(), "ArgumentScreen");
    EXPECT_EQ(ClassRegistry::nameOf<ArgumentScreen>(), "ArgumentScreen") << "without an instance";
    EXPECT_EQ(ClassRegistry::nameOf<SymptomList>(), "") << "no line of its own, no name";
}

TEST_F(DisplayPassTest, a_nil_target_action_goes_up_the_responder_chain)
{
    auto list = std::make_shared<SymptomList>();
    window->setRootViewController(list);
    auto cell = std::make_shared<SymptomCell>();
    auto holder = std::make_shared<View>(Rect(0, 100, 320, 44));
    holder->addSubview(cell);
    list->view()->addSubview(holder);

    ASSERT_TRUE(automation::tap(cell->edit));
    ASSERT_EQ(list->clicked.size(), 1u) << "the controller of the view holding the cell";
    EXPECT_EQ(list->clicked.front(), cell->edit.get());

    // Out of the screen, nobody handles it and nothing is sent.
    holder->removeFromSuperview();
    cell->edit->sendActionsForControlEvents(kControlEventTouchUpInside);
    EXPECT_EQ(list->clicked.size(), 1u);
}
