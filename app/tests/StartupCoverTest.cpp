// The start-up cover: its labels by language and screen, and its animated opening.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/StartupCover.h"
#include "foundation/UserDefaults.h"
#include "support/AppTesting.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace {

using apptest::LaunchTest;

// The cover's labels in the order they were added: the name, the motto, then the address.
std::vector<std::shared_ptr<ui::Label>> labelsOf(const ui::View& cover)
{
    std::vector<std::shared_ptr<ui::Label>> labels;
    for (const auto& view : cover.subviews()) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view))
            labels.push_back(label);
    }
    return labels;
}

} // namespace

TEST_F(LaunchTest, the_cover_places_its_labels_by_language_and_screen)
{
    struct Case {
        const char* language;
        ui::Size screen;
        double nameTop;
        double imageHeight;
        bool address;
    };
    const Case cases[] = {
        {"en", ui::Screen::kShortScreenSize, 259, 480, false},
        {"en", ui::Screen::kTallScreenSize, 280, 568, false},
        {"zh-Hans", ui::Screen::kShortScreenSize, 225, 480, true},
        {"zh-Hant", ui::Screen::kTallScreenSize, 272, 568, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << ", height " << c.screen.height);
        ui::Screen::mainScreen()->setSize(c.screen);
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{std::string(c.language)},
                                                            "AppleLanguages");
        delegate = std::make_shared<AppDelegate>();
        ui::Application::sharedApplication()->setDelegate(delegate);
        delegate->didFinishLaunchingWithOptions(*ui::Application::sharedApplication(), {});
        settle();
        delegate->showFakeSplashScreen();
        auto cover = delegate->fakeSplash();
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->superview().get(), delegate->window().get());
        EXPECT_EQ(cover->frame().origin.y, 0);
        EXPECT_EQ(cover->frame().size.height, c.imageHeight);
        const auto labels = labelsOf(*cover);
        ASSERT_EQ(labels.size(), c.address ? 3u : 2u);
        auto name = labels[0];
        auto motto = labels[1];
        auto address = c.address ? labels[2] : nullptr;
        EXPECT_EQ(name->text(), StartupCover::kProductName);
        EXPECT_EQ(name->frame().origin.y, c.nameTop);
        EXPECT_DOUBLE_EQ(name->center().x, StartupCover::kCentreX);
        if (address) {
            EXPECT_EQ(address->text(), StartupCover::kWebAddress);
        }
        // The motto comes last: below the address in Chinese, below the name otherwise.
        const double above = address ? address->frame().origin.y + address->frame().size.height
                                     : name->frame().origin.y + name->frame().size.height;
        EXPECT_EQ(motto->frame().origin.y, above + (address ? 20 : 16));

        delegate->closeFakeSplashScreen();
        EXPECT_FALSE(delegate->fakeSplash());
        EXPECT_FALSE(cover->superview());
        delegate->window()->setHidden(true);
    }
    ui::Screen::mainScreen()->reset();
}

TEST_F(LaunchTest, the_animated_close_parts_the_halves_then_grows_the_app_and_goes)
{
    launch();
    delegate->showFakeSplashScreen();
    auto cover = delegate->fakeSplash();
    ASSERT_TRUE(cover);
    ui::testing::setInstantAnimations(false);
    delegate->closeFakeSplashScreenWithAnimation();
    // A black stage over the cover: the snapshot of the app, then the launch image's halves.
    ASSERT_EQ(cover->subviews().empty(), false);
    auto stage = cover->subviews().back();
    ASSERT_EQ(stage->subviews().size(), 3u);
    auto snapshot = std::dynamic_pointer_cast<ui::ImageView>(stage->subviews()[0]);
    auto upper = stage->subviews()[1];
    auto lower = stage->subviews()[2];
    ASSERT_TRUE(snapshot && snapshot->image());
    // Where the animations end: the halves out of the way, the snapshot full and opaque.
    const double half = upper->frame().size.height;
    EXPECT_EQ(half, 568 / 2.0);
    EXPECT_EQ(upper->frame().origin.y, -half);
    EXPECT_EQ(lower->frame().origin.y, 2 * half);
    EXPECT_EQ(snapshot->frame(), ui::Rect(0, 0, 320, 568));
    EXPECT_EQ(snapshot->alpha(), 1);

    // The growth ends 0.5 + 0.3 s in, after the halves' 0.7 s; only then the cover goes.
    clock.advance(StartupCover::kGrowDelay + StartupCover::kGrowDuration - 0.05);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(delegate->fakeSplash());
    EXPECT_TRUE(stage->superview());
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(delegate->fakeSplash());
    EXPECT_FALSE(cover->superview());
    EXPECT_FALSE(stage->superview());
    ui::testing::setInstantAnimations(true);
}
