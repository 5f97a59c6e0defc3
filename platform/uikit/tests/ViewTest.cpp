/*
 * Checks view geometry and view-tree behaviour: frame, bounds, centre and transform arithmetic,
 * layer anchor points, point conversion between views, subview and sublayer order, autoresizing,
 * deferred layout, window-move notices, tag lookup, the responder chain and keyed archiving. Each
 * test resets the toolkit first and builds its own views, so no state carries over between tests.
 * RecordingView logs layout passes and window moves into a list that tests compare with the exact
 * expected sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coregraphics/Context.h"
#include "foundation/Data.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Testing.h"
#include "foundation/Value.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/View.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::resetToolkit(); }
};

// Records the layout passes and window moves a view goes through.
class RecordingView : public View {
public:
    using View::View;
    // Logs each layout pass without calling the base, so the view does no layout of its own.
    void layoutSubviews() override { calls.push_back("layout"); }
    // Leaving a window is announced with a null window and recorded as "willLeaveWindow", to tell
    // it apart from an arrival.
    void willMoveToWindow(Window* window) override
    {
        calls.push_back(window ? "willMoveToWindow" : "willLeaveWindow");
    }
    // Logged the same way for arrivals and departures; tests tell them apart by the will-entry
    // before it.
    void didMoveToWindow() override { calls.push_back("didMoveToWindow"); }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(ViewTest, frame_bounds_and_center_stay_consistent)
{
    auto view = std::make_shared<View>(Rect(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));
    // The centre is the origin plus half the size: (10 + 50, 20 + 25).
    EXPECT_EQ(view->center(), (Point{60, 45}));

    view->setCenter(Point{100, 100});
    // Moving the centre to (100, 100) puts the origin at (100 − 50, 100 − 25).
    EXPECT_EQ(view->frame(), Rect(50, 75, 100, 50));

    view->setBounds(Rect(0, 0, 40, 40));
    // The centre stays at (100, 100), so a 40 × 40 bounds gives the origin (80, 80).
    EXPECT_EQ(view->frame(), Rect(80, 80, 40, 40)) << "bounds grow about the centre";

    view->setTransform(AffineTransform::makeScale(2, 2));
    // Scaling by 2 about the centre gives an 80 × 80 frame at (100 − 40, 100 − 40), while the
    // bounds keep the untransformed size.
    EXPECT_EQ(view->frame(), Rect(60, 60, 80, 80));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 40, 40));
}

TEST_F(ViewTest, a_layer_places_its_bounds_by_anchor_point_and_position)
{
    auto layer = Layer::layer();
    layer->setFrame(Rect(10, 20, 40, 30));
    // The anchor starts in the middle, so the position is the frame's centre: (10 + 20, 20 + 15).
    EXPECT_EQ(layer->position(), (Point{30, 35}));
    layer->setAnchorPoint(Point{0, 0});
    EXPECT_EQ(layer->frame(), Rect(30, 35, 40, 30)) << "the position stays, the frame moves";
    // A quarter turn about the anchor corner (30, 35) swaps width and height, so the 40 × 30 box
    // becomes 30 wide and 40 tall and spans x from 0 to 30; near-checks allow for rounding in the
    // rotation.
    layer->setAffineTransform(AffineTransform::makeRotation(M_PI / 2));
    Rect turned = layer->frame();
    EXPECT_NEAR(turned.origin.x, 0, 1e-9);
    EXPECT_NEAR(turned.size.width, 30, 1e-9);
    EXPECT_NEAR(turned.size.height, 40, 1e-9);
}

TEST_F(ViewTest, converts_points_through_offsets_bounds_origins_and_transforms)
{
    auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
    auto scroller = std::make_shared<View>(Rect(20, 30, 200, 200));
    scroller->setBounds(Rect(0, 100, 200, 200)); // scrolled down by 100
    auto child = std::make_shared<View>(Rect(10, 110, 50, 50));
    root->addSubview(scroller);
    scroller->addSubview(child);

    // The child's origin (10, 110) less the scroll offset of 100 is (10, 10) in the scroller's
    // view, plus the scroller's origin (20, 30) gives (30, 40) in root.
    EXPECT_EQ(child->convertPoint(Point{0, 0}, root.get()), (Point{30, 40}));
    EXPECT_EQ(root->convertPoint(Point{30, 40}, child.get()), (Point{0, 0}));
    // With no target view the point goes to the top of the tree, here root: (5, 5) + (30, 40).
    EXPECT_EQ(child->convertPoint(Point{5, 5}, nullptr), (Point{35, 45}));
    // Converting into the scroller itself leaves the rect at the child's frame origin (10, 110),
    // since the scroll offset is part of the scroller's own coordinates.
    EXPECT_EQ(child->convertRect(Rect(0, 0, 10, 10), scroller.get()), Rect(10, 110, 10, 10));

    child->setTransform(AffineTransform::makeScale(2, 2)); // about its centre (35, 135)
    // The child's bounds centre (25, 25) maps to its centre, which the scaling does not move.
    EXPECT_EQ(child->convertPoint(Point{25, 25}, scroller.get()), (Point{35, 135}));
    // The corner lies 25 from the centre on each axis, doubled to 50: (35 − 50, 135 − 50).
    EXPECT_EQ(child->convertPoint(Point{0, 0}, scroller.get()), (Point{-15, 85}));
}

TEST_F(ViewTest, subviews_keep_their_order_in_the_layer_tree_too)
{
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto c = std::make_shared<View>();
    auto gradient = Layer::layer();
    parent->addSubview(a);
    parent->layer()->addSublayer(gradient); // a standalone sublayer between the views
    parent->addSubview(b);
    // Inserting at index 0 puts c below a.
    parent->insertSubview(c, 0);
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{c, a, b}));

    // c goes to the front, then b to the back, giving b, a, c.
    parent->bringSubviewToFront(c.get());
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{b, a, c}));
    // The sublayers read b, a, gradient, c: the view layers are reordered while the layer added
    // directly keeps its place between a and c.
    const auto& layers = parent->layer()->sublayers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0], b->layer());
    EXPECT_EQ(layers[1], a->layer());
    EXPECT_EQ(layers[2], gradient);
    EXPECT_EQ(layers[3], c->layer());

    auto other = std::make_shared<View>();
    other->addSubview(a); // moving a view takes it from its old superview
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{b, c}));
    EXPECT_EQ(a->superview(), other);
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    // Removing a view also detaches its layer.
    EXPECT_EQ(a->layer()->superlayer(), nullptr);

    // A view never becomes its own ancestor.
    b->addSubview(parent);
    // The call does not add parent, so parent still has no superview.
    EXPECT_EQ(parent->superview(), nullptr);
}

TEST_F(ViewTest, a_superview_that_goes_away_leaves_its_subviews_without_a_superview)
{
    auto child = std::make_shared<View>();
    {
        auto parent = std::make_shared<View>();
        parent->addSubview(child);
        EXPECT_TRUE(child->superview());
    }
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTest, autoresizing_masks_share_out_the_size_change)
{
    // Worked cases: flexible width alone takes all 100 of the width growth (30 to 130); left and
    // right margins together share the 100 in proportion to 10 and 60, so x gains 100 × 10 / 70;
    // top margin and height share the 60 of height growth by 20 and 40, so y gains 20 and the
    // height 40; with nothing flexible the frame stays.
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // A 100 × 100 superview grows to 200 × 160; the subview starts at (10, 20, 30, 40): its
    // right margin is 60 and its bottom margin 40.
    const Case cases[] = {
        {kAutoresizingNone, Rect(10, 20, 30, 40)},
        {kAutoresizingFlexibleWidth, Rect(10, 20, 130, 40)},
        {kAutoresizingFlexibleLeftMargin, Rect(110, 20, 30, 40)},
        {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin,
         Rect(10 + 100.0 * 10 / 70, 20, 30, 40)},
        {kAutoresizingFlexibleHeight | kAutoresizingFlexibleTopMargin,
         Rect(10, 20 + 60.0 * 20 / 60, 30, 40 + 60.0 * 40 / 60)},
        {kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight, Rect(10, 20, 130, 100)},
    };
    for (const Case& c : cases) {
        // A fresh parent and child for each case, so the masks do not affect one another.
        auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
        auto child = std::make_shared<View>(Rect(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect(0, 0, 200, 160));
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }

    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    // With autoresizing of subviews turned off, even a flexible width ignores the parent's growth.
    parent->setAutoresizesSubviews(false);
    auto child = std::make_shared<View>(Rect(10, 20, 30, 40));
    child->setAutoresizingMask(kAutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 200, 100));
    EXPECT_EQ(child->frame(), Rect(10, 20, 30, 40));
}

TEST_F(ViewTest, layout_runs_once_when_needed_top_down)
{
    auto parent = std::make_shared<RecordingView>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<RecordingView>(Rect(0, 0, 10, 10));
    parent->addSubview(child);
    // The first pass lays out the parent and then its child, one pass each.
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->calls, (std::vector<std::string>{"layout"}));
    EXPECT_EQ(child->calls, (std::vector<std::string>{"layout"}));

    parent->layoutIfNeeded();
    EXPECT_EQ(parent->calls.size(), 1u) << "nothing marked, nothing laid out";

    parent->setFrame(Rect(0, 0, 120, 100)); // a size change marks the view
    child->setFrame(Rect(5, 0, 10, 10));    // a move alone does not
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->calls.size(), 2u);
    // The child's move did not mark it, so it is not laid out again.
    EXPECT_EQ(child->calls.size(), 1u);
}

TEST_F(ViewTest, views_in_a_window_are_laid_out_on_the_next_turn_of_the_main_loop)
{
    auto window = std::make_shared<Window>();
    auto inWindow = std::make_shared<RecordingView>();
    auto alone = std::make_shared<RecordingView>();
    window->addSubview(inWindow);
    inWindow->setNeedsLayout();
    alone->setNeedsLayout();
    // The two entries are the window-move notices from addSubview; setNeedsLayout only marks the
    // view.
    EXPECT_EQ(inWindow->calls.size(), 2u) << "no layout inside the call";
    ns::testing::drainMainLoop();
    EXPECT_EQ(inWindow->calls,
              (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow", "layout"}));
    EXPECT_TRUE(alone->calls.empty()) << "outside a window only layoutIfNeeded lays out";
    inWindow->setNeedsLayout();
    inWindow->setNeedsLayout();
    ns::testing::drainMainLoop();
    // Two requests before the drain add one layout entry, four entries in all.
    EXPECT_EQ(inWindow->calls.size(), 4u) << "one pass for many requests";
}

TEST_F(ViewTest, tags_find_the_first_match_depth_first)
{
    auto root = std::make_shared<View>();
    auto first = std::make_shared<View>();
    auto nested = std::make_shared<View>();
    auto second = std::make_shared<View>();
    nested->setTag(7);
    second->setTag(7);
    first->addSubview(nested);
    root->addSubview(first);
    root->addSubview(second);
    // The search goes depth first, so the nested view under first is found before second, even
    // though second is a direct child.
    EXPECT_EQ(root->viewWithTag(7), nested);
    EXPECT_EQ(root->viewWithTag(8), nullptr);
    // root was given no tag and matches 0, so the receiver is checked before its subviews.
    EXPECT_EQ(root->viewWithTag(0), root);
}

TEST_F(ViewTest, moving_into_and_out_of_a_window_is_announced_to_the_whole_subtree)
{
    auto window = std::make_shared<Window>();
    auto parent = std::make_shared<RecordingView>();
    auto child = std::make_shared<RecordingView>();
    parent->addSubview(child);
    EXPECT_TRUE(child->calls.empty()) << "no window involved yet";

    window->addSubview(parent);
    // Adding to the window notifies the subview too, will before did.
    EXPECT_EQ(child->calls, (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"}));
    EXPECT_EQ(child->window(), window);

    parent->removeFromSuperview();
    // On removal the child logs "willLeaveWindow" and then "didMoveToWindow", after its two
    // arrival entries.
    EXPECT_EQ(child->calls.back(), "didMoveToWindow");
    EXPECT_EQ(child->calls[2], "willLeaveWindow");
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTest, the_next_responder_is_the_owner_then_the_superview)
{
    // An owner that is not a view but is a responder; ownerResponder gives the view a responder to
    // hand events to.
    struct Owner : ViewOwner, Responder {
        std::shared_ptr<Responder> ownerResponder() override { return shared_from_this(); }
        void viewDidLayoutSubviews() override { ++layouts; }
        int layouts = 0;
    };
    auto parent = std::make_shared<View>();
    auto view = std::make_shared<View>();
    parent->addSubview(view);
    EXPECT_EQ(view->nextResponder(), parent);

    auto owner = std::make_shared<Owner>();
    view->setOwner(owner);
    // Once owned, the view's next responder is the owner, ahead of the superview.
    EXPECT_EQ(view->nextResponder(), owner);
    view->layoutIfNeeded();
    // A layout pass of an owned view calls the owner's viewDidLayoutSubviews.
    EXPECT_EQ(owner->layouts, 1);

    owner.reset();
    EXPECT_EQ(view->nextResponder(), parent) << "an owner that is gone is skipped";
}

TEST_F(ViewTest, size_to_fit_and_description)
{
    auto view = std::make_shared<View>(Rect(1, 2, 3, 4));
    view->setTag(5);
    // The description gives the frame's origin, then its size, then the tag.
    EXPECT_EQ(view->description(), "<UIView: frame = (1 2; 3 4); tag = 5>");
    view->sizeToFit();
    EXPECT_EQ(view->frame(), Rect(1, 2, 3, 4)) << "a plain view fits its own size";
}

TEST_F(ViewTest, a_view_tree_comes_back_whole_from_a_keyed_archive)
{
    // A 4 × 2 red bitmap serves as the pattern colour, the image view's picture and the button's
    // background.
    auto context = cg::Context::imageContext(Size{4, 2}, false, 1);
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, 4, 2));
    ImageRef red = cg::Image::withBitmap(context->makeBitmap());

    auto root = std::make_shared<View>(Rect(5, 6, 200, 100));
    root->setTag(7);
    root->setBackgroundColor(Color::pattern(red));
    root->setAlpha(0.5);
    auto label = std::make_shared<Label>(Rect(1, 2, 80, 20));
    label->setText("知道了");
    label->setFont(Font::boldSystemFont(12));
    label->setTextColor(Color::rgb(0.25, 0.5, 0.75));
    label->setNumberOfLines(0);
    auto picture = std::make_shared<ImageView>(red);
    picture->setHidden(true);
    auto button = std::make_shared<Button>(Rect(10, 40, 60, 30));
    button->setTitle("OK", kControlStateNormal);
    button->setTitleColor(Color::blackColor(), kControlStateHighlighted);
    button->setBackgroundImage(red, kControlStateNormal);
    button->setEnabled(false);
    auto inner = std::make_shared<View>(Rect(0, 0, 5, 5));
    button->addSubview(inner);
    root->addSubview(label);
    root->addSubview(picture);
    root->addSubview(button);

    // The root is wrapped in an ns::Value for archiving; unarchiving asks for a View back.
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(root));
    auto copy = ns::KeyedUnarchiver::unarchivedObjectOfClass<View>(archive);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->frame(), root->frame());
    EXPECT_EQ(copy->tag(), 7);
    EXPECT_DOUBLE_EQ(copy->alpha(), 0.5);
    ASSERT_TRUE(copy->backgroundColor() && copy->backgroundColor()->patternImage());
    EXPECT_EQ(copy->backgroundColor()->patternImage()->size(), (Size{4, 2}));
    // Subviews come back in the order they were added: label, image view, button.
    ASSERT_EQ(copy->subviews().size(), 3u);

    auto labelCopy = std::dynamic_pointer_cast<Label>(copy->subviews()[0]);
    ASSERT_TRUE(labelCopy);
    EXPECT_EQ(labelCopy->text(), "知道了");
    EXPECT_EQ(labelCopy->font(), Font::boldSystemFont(12));
    EXPECT_EQ(labelCopy->textColor(), Color::rgb(0.25, 0.5, 0.75));
    EXPECT_EQ(labelCopy->numberOfLines(), 0);
    EXPECT_EQ(labelCopy->frame(), label->frame());

    auto pictureCopy = std::dynamic_pointer_cast<ImageView>(copy->subviews()[1]);
    ASSERT_TRUE(pictureCopy && pictureCopy->image());
    EXPECT_TRUE(pictureCopy->isHidden());

    auto buttonCopy = std::dynamic_pointer_cast<Button>(copy->subviews()[2]);
    ASSERT_TRUE(buttonCopy);
    EXPECT_EQ(buttonCopy->titleForState(kControlStateNormal), "OK");
    EXPECT_EQ(buttonCopy->titleColorForState(kControlStateHighlighted), Color::blackColor());
    EXPECT_TRUE(buttonCopy->backgroundImageForState(kControlStateNormal));
    EXPECT_FALSE(buttonCopy->isEnabled());
    EXPECT_EQ(buttonCopy->subviews().size(), button->subviews().size())
        << "the button's own parts are made again, not copied beside the new ones";
    // The last subview of the copy is the restored inner view, with its frame.
    EXPECT_EQ(buttonCopy->subviews().back()->frame(), inner->frame());
}
