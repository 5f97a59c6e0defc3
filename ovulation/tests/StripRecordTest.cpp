/*
 * Drives the LH strip record screen from its hub button with UI automation against the loopback
 * servers, and checks the brand field, the strip buttons and the save. Each test opens the screen
 * through the fixture's open(). It then taps, types and picks rows, waiting for idle between steps
 * so that transitions and sheets have settled before the next check. The brand list lives in user
 * defaults: with an empty list, tapping the field pushes the brand list screen; with a filled one,
 * it shows a picker sheet. Saves are checked in the server's request log and record store, and
 * refusals through expectSaveRefused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "devserver/Server.h"
#include "framework/ZolToolbarPickerController.h"
#include "ovulation/AddBrandViewController.h"
#include "ovulation/BrandTableViewCell.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/ProgesteroneViewController.h"
#include "support/OvulationTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using Screen = ProgesteroneViewController;

namespace {

// Fixture over the hub-on-tab bench; it keeps the opened screen so each test can reach its views.
class StripRecordTest : public ovutest::RecordScreenTest {
protected:
    // Method 2 is the strip screen's button on the hub; a failed assertion returns from this
    // helper only and leaves screen null.
    void open() { ASSERT_TRUE(screen = RecordScreenTest::open<Screen>(2)); }

    // The strips whose normal picture is their "_on" one.
    std::vector<int> chosenStrips() const
    {
        std::vector<int> chosen;
        for (int tag = 0; tag < Screen::kStripCount; ++tag) {
            // Tag t is compared against picture number t + 1 with a leading zero, so tag 4 checks
            // z_05_on.
            const std::string on = "z_0" + std::to_string(tag + 1) + "_on";
            if (screen->paperButton(tag)->backgroundImageForState(ui::kControlStateNormal) ==
                ui::Image::named(on))
                chosen.push_back(tag);
        }
        return chosen;
    }

    std::shared_ptr<Screen> screen;
};

} // namespace

TEST_F(StripRecordTest, an_empty_brand_list_opens_the_list_and_its_brands_come_back_in_the_sheet)
{
    open();
    EXPECT_TRUE(servers.server().requests(devserver::kOvulationFetchPath).empty())
        << "the strip screen fetches nothing";
    // No strip starts chosen.
    EXPECT_TRUE(chosenStrips().empty());
    EXPECT_EQ(screen->brandFiled()->placeholder(), "排卵试纸品牌");
    // Every localized string the screen asked for was found.
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
    ovutest::render("record-lh");

    // With no stored brands, the tap pushes the brand list instead of a sheet, and the field does
    // not become first responder.
    ASSERT_TRUE(automation::tap(screen->brandFiled()));
    ASSERT_TRUE(automation::waitForIdle());
    auto list = std::dynamic_pointer_cast<AddBrandViewController>(tab->top());
    ASSERT_TRUE(list) << "the brand list instead of a sheet";
    EXPECT_FALSE(screen->brandFiled()->isFirstResponder());

    // Two brands typed and saved there come back to the screen.
    auto field = [&](int row) {
        // Each row of the list's table holds one brand field; rows 0 and 1 take the two brands.
        return std::dynamic_pointer_cast<BrandTableViewCell>(
                   list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)))
            ->brandField();
    };
    ASSERT_TRUE(automation::tap(field(0)));
    ASSERT_TRUE(automation::typeText("好孕"));
    ASSERT_TRUE(automation::tap(field(1)));
    ASSERT_TRUE(automation::typeText("金秀儿"));
    // The list's right bar button saves the typed brands and pops back to the strip screen.
    ASSERT_TRUE(automation::tap(list->navigationItem()->rightBarButtonItem()->customView()));
    ASSERT_TRUE(automation::waitForIdle());
    ASSERT_EQ(tab->top(), screen);
    EXPECT_EQ(screen->brandNameArr(), (std::vector<std::string>{"好孕", "金秀儿"}));

    // The first tap turns the sheet to the first brand; cancel leaves the field empty.
    ASSERT_TRUE(automation::tap(screen->brandFiled()));
    ASSERT_TRUE(automation::waitForIdle());
    // Now that brands exist, the tap opens the picker sheet tagged as the brand sheet, resting on
    // row 0.
    ASSERT_TRUE(screen->currentPickerController());
    EXPECT_EQ(screen->currentPickerController()->tag(), Screen::kBrandSheetTag);
    EXPECT_EQ(screen->pView()->selectedRowInComponent(0), 0);
    EXPECT_FALSE(screen->brandFiled()->isFirstResponder()) << "the field never edits";
    // Cancel discards the row the sheet showed, so the text stays empty.
    ovutest::closeSheet(*screen, false);
    EXPECT_EQ(screen->brandFiled()->text(), "");

    ASSERT_TRUE(automation::tap(screen->brandFiled()));
    ASSERT_TRUE(automation::waitForIdle());
    // Row 1 is the second brand saved above; OK copies it into the field.
    ASSERT_TRUE(automation::pickRow(screen->pView(), 1));
    ovutest::render("record-lh-brand");
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(screen->brandFiled()->text(), "金秀儿");
}

TEST_F(StripRecordTest, a_save_needs_a_brand_and_a_strip_and_sends_both)
{
    // Brands go straight into user defaults, so tapping the field opens the sheet without the
    // list.
    ovutest::storeBrands({"好孕", "金秀儿"});
    open();
    // Choosing strip 4 after strip 2 leaves only 4 chosen, so the strips act as a single choice.
    ASSERT_TRUE(automation::tap(screen->paperButton(2)));
    ASSERT_TRUE(automation::tap(screen->paperButton(4)));
    EXPECT_EQ(chosenStrips(), std::vector<int>{4}) << "only z_05_on shows";
    // Strip 4 sets the screen's status string, which the save later sends as value.
    EXPECT_EQ(screen->textPaper_Status(), "I1");
    expectSaveRefused(*screen); // no brand yet

    ASSERT_TRUE(automation::tap(screen->brandFiled()));
    ASSERT_TRUE(automation::waitForIdle());
    // OK without picking takes row 0, the first brand.
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(screen->brandFiled()->text(), "好孕");

    // The brand leaves the list; the field keeps it, and it is what the save sends.
    ovutest::storeBrands({"金秀儿"});
    ovutest::tapSave(*screen, servers);
    const auto save = ovutest::lastSave(servers);
    EXPECT_EQ(save.formField("type"), "hormone");
    EXPECT_EQ(save.formField("brands"), "好孕");
    EXPECT_EQ(save.formField("value"), "I1");
    // The record date is the request's own formatting of today, in the fixture's time zone.
    EXPECT_EQ(save.formField("record_date"), OvulationRecordRequest::recordDate(ns::Date::now()));
    // Exactly one record landed in the demo user's store.
    EXPECT_EQ(servers.records.records(devserver::kDemoToken).size(), 1u);
}

TEST_F(StripRecordTest, a_strip_alone_is_not_enough)
{
    // One brand and OK give a brand but no strip.
    ovutest::storeBrands({"好孕"});
    open();
    ASSERT_TRUE(automation::tap(screen->brandFiled()));
    ASSERT_TRUE(automation::waitForIdle());
    ovutest::closeSheet(*screen, true);
    expectSaveRefused(*screen); // no strip yet
}

TEST_F(StripRecordTest, the_strip_pictures_show_their_lines_level_with_the_labels)
{
    open();
    auto control = automation::findByText("对照线(C)");
    auto test = automation::findByText("检测线(T)");
    ASSERT_TRUE(control && test);
    const auto strip = screen->paperButton(0);
    // The labels must share the strip button's superview so that their frames and the strip's
    // frame use the same coordinates.
    ASSERT_EQ(control->superview(), strip->superview());
    // "P1" shows both lines; find the middle of each red band down the strip's middle.
    const ui::ImageRef picture = ui::Image::named("z_01_off");
    ASSERT_TRUE(picture);
    std::vector<double> bands;
    double bandTop = -1;
    const double height = picture->size().height;
    // Samples every half point down the centre column; y == height is one step past the picture
    // and counts as not red, so a band touching the bottom still closes.
    for (double y = 0; y <= height; y += 0.5) {
        const cg::Pixel pixel = uitest::pixelAt(picture, picture->size().width / 2, y);
        // Red means a high red channel with low green and blue.
        const bool red = y < height && pixel.red > 150 && pixel.green < 120 && pixel.blue < 150;
        if (red && bandTop < 0)
            bandTop = y;
        if (!red && bandTop >= 0) {
            // A band's centre is the mean of its first red y and its first non-red y: red from 10
            // through 13.5 ends at 14, giving 12.
            bands.push_back((bandTop + y) / 2);
            bandTop = -1;
        }
    }
    // Exactly two bands: the control line first, then the test line below it.
    ASSERT_EQ(bands.size(), 2u);
    const double stripTop = strip->frame().minY();
    // Image y is taken as an offset from the strip's top; each band must sit within 2 points of
    // its label's middle.
    EXPECT_NEAR(stripTop + bands[0], control->frame().midY(), 2) << "the control line";
    EXPECT_NEAR(stripTop + bands[1], test->frame().midY(), 2) << "the test line";
}
